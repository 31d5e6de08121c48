#pragma once
// Test support: turns the chosen log categories on and keeps what they write, for as long as it lives.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/Log.h"

namespace tarvo::testing {

class LogCapture {
 public:
  explicit LogCapture(log::Mask categories) {
    // Shared with the sink: a thread still inside a write may outlive this object.
    log::setSink([kept = kept_](log::Category c, std::string_view message) {
      std::lock_guard lock(kept->mutex);
      kept->lines.push_back(std::string(log::nameOf(c)) + ": " + std::string(message));
    });
    log::setEnabledCategories(categories);
  }
  ~LogCapture() {
    log::setEnabledCategories(0);
    log::setSink({});
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // "tarvo.relay: message", in the order written.
  std::vector<std::string> lines() const {
    std::lock_guard lock(kept_->mutex);
    return kept_->lines;
  }
  // Every line joined, for looking for what must not be there.
  std::string all() const {
    std::string out;
    for (const auto& line : lines()) out += line + "\n";
    return out;
  }

 private:
  struct Kept {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
};

}  // namespace tarvo::testing
