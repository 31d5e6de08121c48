/*
 * Keeps the shots in a function-local static, so registrations from other files' static
 * initialisers find it constructed.
 */
#include "Shots.h"

namespace tarvo::shots {
namespace {

std::vector<Shot>& registry() {
  static std::vector<Shot> shots;
  return shots;
}

}  // namespace

Register::Register(std::vector<Shot> shots) {
  for (auto& shot : shots) registry().push_back(std::move(shot));
}

const std::vector<Shot>& all() {
  return registry();
}

}  // namespace tarvo::shots
