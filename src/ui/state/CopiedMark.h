#pragma once
// What was copied a moment ago, for the "Copied" a copy button shows: set by each copy and cleared
// one second after the latest, so a second copy within that second, of the same thing or another,
// shows for a full second of its own. GUI thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvo {

class Scheduler;
class TimerHandle;

class CopiedMark {
 public:
  static constexpr double kSeconds = 1.0;

  // `changed` runs after each change of what is marked.
  CopiedMark(Scheduler& scheduler, std::function<void()> changed);
  ~CopiedMark();
  CopiedMark(const CopiedMark&) = delete;
  CopiedMark& operator=(const CopiedMark&) = delete;

  void mark(std::string copied);
  const std::optional<std::string>& marked() const { return marked_; }

 private:
  void set(std::optional<std::string> value);

  Scheduler& scheduler_;
  std::function<void()> changed_;
  std::optional<std::string> marked_;
  std::shared_ptr<TimerHandle> revert_;
};

}  // namespace tarvo
