#pragma once
// The recent history of which application became frontmost, so that an assistant's capture can
// pick what the user was looking at before switching to the assistant.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/workspace/Workspace.h"
#include "support/Clock.h"
#include "support/Types.h"

namespace tarvo {

struct AppActivation {
  std::string bundleID;
  std::int32_t pid = 0;
  Date at;

  bool operator==(const AppActivation&) const = default;
};

// "An application became frontmost" (on X11: the active window changed owner). Observers run on
// the GUI thread.
class AppActivationNotifier {
 public:
  using Token = std::uint64_t;
  virtual ~AppActivationNotifier() = default;
  virtual Token addActivationObserver(std::function<void(const RunningApplication&)> handler) = 0;
  // Unknown or already removed tokens are ignored.
  virtual void removeActivationObserver(Token token) = 0;
};

class AppActivationTracker {
 public:
  static constexpr std::size_t kCapacity = 50;

  explicit AppActivationTracker(std::shared_ptr<AppActivationNotifier> notifier,
                                const Clock& clock = Clock::system());
  ~AppActivationTracker();
  AppActivationTracker(const AppActivationTracker&) = delete;
  AppActivationTracker& operator=(const AppActivationTracker&) = delete;

  // GUI thread only. A second start while started does nothing; stop keeps the history.
  void start();
  void stop();

  // Appends, dropping the oldest entries beyond the capacity. Any thread.
  void record(AppActivation activation);
  // A copy of the history, oldest first. Any thread.
  std::vector<AppActivation> snapshot() const;

 private:
  struct History {
    mutable std::mutex lock;
    std::vector<AppActivation> storage;
  };

  std::shared_ptr<AppActivationNotifier> notifier_;
  const Clock& clock_;
  // Observers hold the history weakly, so a late notification after destruction does nothing.
  std::shared_ptr<History> history_ = std::make_shared<History>();
  std::optional<AppActivationNotifier::Token> observer_;
};

}  // namespace tarvo
