#pragma once
// Warms the connection to the relay ahead of need with one HEAD "healthz" over the shared
// transport: only when the preference "warmRelayConnection" is "head", a session is stored and
// 30 s (wall clock) have passed since the last warm. Best effort and silent.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/workspace/WakeNotifier.h"
#include "relay/RelayTransport.h"
#include "support/Types.h"
#include "support/Url.h"

namespace tarvo {

class PreferenceDomain;
class SessionManager;

class RelayWarmer : public std::enable_shared_from_this<RelayWarmer> {
 public:
  enum class Mode { off, head };

  struct Claim {
    Date at;
    std::optional<Date> before;  // the last warm time this claim replaced
    friend bool operator==(const Claim&, const Claim&) = default;
  };

  struct Dependencies {
    std::function<Mode()> mode;
    std::function<std::optional<Url>()> baseURL;
    std::function<bool()> isSignedIn;  // blocking; runs on the background task
    std::shared_ptr<RelayTransport> transport;
    std::function<Date()> now;
    // Starts a warm off the caller's thread; by default a detached worker thread.
    std::function<void(std::function<void()>)> runInBackground;
  };

  static constexpr double kWindowSeconds = 30;
  static constexpr double kRequestTimeoutSeconds = 10;

  static std::shared_ptr<RelayWarmer> make(Dependencies dependencies);
  // The production warmer: the mode from "warmRelayConnection" in `preferences`, the session of
  // `sessions`. Never freed (the wake handler and background warms hold it weakly); the
  // composition root makes one per process.
  static RelayWarmer& live(PreferenceDomain& preferences, std::shared_ptr<SessionManager> sessions);

  // "head" gives head; anything else, or nothing, gives off.
  static Mode modeFrom(const std::optional<std::string>& preference);

  // Starts a warm in the background unless warming is off; true when one was started.
  // Callable from any thread.
  bool warmSoon();
  // Each wake then calls warmSoon. A second call replaces the first observation.
  void startObservingWake(std::shared_ptr<WakeNotifier> notifier);
  void stopObservingWake();

  // The body of a background warm (blocking).
  void warm(Mode mode);
  // None when a warm was claimed less than 30 s ago (a clock set back claims at once).
  std::optional<Claim> claim();
  // Gives the window back unless a newer claim was made since.
  void release(const Claim& claim);

  ~RelayWarmer();

 private:
  explicit RelayWarmer(Dependencies dependencies) : deps_(std::move(dependencies)) {}

  Dependencies deps_;
  std::mutex lock_;
  std::optional<Date> lastWarm_;
  std::mutex observerLock_;
  std::shared_ptr<WakeNotifier> wakeNotifier_;
  std::optional<WakeNotifier::Token> wakeToken_;
};

}  // namespace tarvo
