#pragma once
// Where one window picture's time went, step by step, so that a picture its budget cut can be read
// in the log on a machine slower than the developer's. The worker notes its steps and its end; the
// waiter notes when it stopped waiting; the one line is written when both have happened and the
// waiter gave up first.
#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "support/Types.h"

namespace tarvo {

class PictureSteps {
 public:
  enum class Step { start, frontWindow, windowList, pixels, conversion, jpeg };
  static constexpr std::size_t kSteps = 6;

  PictureSteps() : begun_(std::chrono::steady_clock::now()) {}
  std::chrono::steady_clock::time_point begun() const { return begun_; }

  void note(Step step, double ms);
  // Notes `step` as the time from `since` to now.
  void noteSince(Step step, std::chrono::steady_clock::time_point since);
  // The waiter stopped waiting after `budget`, with the work still running or not.
  void waited(Seconds budget);
  // The work ended (with a picture or without).
  void finished();
  // "start 2 ms, front window 3 ms, window list 475 ms, ..." for the steps reached.
  std::string describe() const;

 private:
  void logWhenCut(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  const std::chrono::steady_clock::time_point begun_;
  std::array<std::optional<double>, kSteps> ms_{};
  std::optional<Seconds> budget_;  // set when the waiter gave up before the work ended
  bool waited_ = false;
  bool finished_ = false;
  double workMs_ = 0;
};

}  // namespace tarvo
