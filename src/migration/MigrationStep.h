#pragma once
// The outcome of one step of the one-time move from the former product's places.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tarvo {

class MigrationStep {
 public:
  enum class Case { failed, nothingToDo, migrated, destinationExists };

  // The old data stays where it was; `reason` says why.
  static MigrationStep failed(std::string reason) { return MigrationStep(Case::failed, std::move(reason)); }
  static MigrationStep nothingToDo() { return MigrationStep(Case::nothingToDo, {}); }
  // Moved, verified, and the old copy removed.
  static MigrationStep migrated() { return MigrationStep(Case::migrated, {}); }
  // The data already stands at the new place; nothing was copied and the old data stays.
  static MigrationStep destinationExists() { return MigrationStep(Case::destinationExists, {}); }

  Case which() const { return case_; }
  bool isFailed() const { return case_ == Case::failed; }
  // The failure's reason (failed case only; empty otherwise).
  const std::string& reason() const { return reason_; }

  bool operator==(const MigrationStep&) const = default;

 private:
  MigrationStep(Case c, std::string reason) : case_(c), reason_(std::move(reason)) {}
  Case case_;
  std::string reason_;
};

inline std::ostream& operator<<(std::ostream& os, const MigrationStep& step) {
  switch (step.which()) {
    case MigrationStep::Case::failed:
      return os << "failed(" << step.reason() << ")";
    case MigrationStep::Case::nothingToDo:
      return os << "nothingToDo";
    case MigrationStep::Case::migrated:
      return os << "migrated";
    case MigrationStep::Case::destinationExists:
      return os << "destinationExists";
  }
  return os;
}

}  // namespace tarvo

template <>
struct std::hash<tarvo::MigrationStep> {
  std::size_t operator()(const tarvo::MigrationStep& step) const noexcept {
    return std::hash<std::string>{}(step.reason()) * 31 + static_cast<std::size_t>(step.which());
  }
};
