/*
 * Sends a HEAD request to the relay off the caller's thread, spaced by a time window. Control runs
 * from warmSoon, called directly or by the wake observer, to warm on the background task, where
 * claim takes the window before the request and release hands it back if nobody is signed in. Two
 * locks guard separate state: lock_ the last warm time, observerLock_ the notifier and its token.
 */
#include "account/RelayWarmer.h"

#include <thread>

#include "account/SessionManager.h"
#include "migration/MigrationPlan.h"
#include "platform/prefs/Preferences.h"
#include "support/Clock.h"
#include "support/Log.h"

namespace tarvo {

std::shared_ptr<RelayWarmer> RelayWarmer::make(Dependencies dependencies) {
  if (!dependencies.runInBackground) {
    dependencies.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  }
  return std::shared_ptr<RelayWarmer>(new RelayWarmer(std::move(dependencies)));
}

RelayWarmer& RelayWarmer::live(PreferenceDomain& preferences, std::shared_ptr<SessionManager> sessions) {
  Dependencies d;
  d.mode = [&preferences] {
    MigrationPlan::runOnce();
    return modeFrom(preferences.string("warmRelayConnection"));
  };
  d.baseURL = [] { return relayBaseURL(); };
  d.isSignedIn = [sessions = std::move(sessions)] { return sessions->load().isSignedIn(); };
  d.transport = std::make_shared<URLSessionRelayTransport>(true);
  d.now = [] { return Clock::system().now(); };
  // Kept alive for the process: the wake handler and background warms hold it weakly.
  auto* holder = new std::shared_ptr<RelayWarmer>(make(std::move(d)));
  return **holder;
}

RelayWarmer::Mode RelayWarmer::modeFrom(const std::optional<std::string>& preference) {
  return preference && *preference == "head" ? Mode::head : Mode::off;
}

RelayWarmer::~RelayWarmer() {
  stopObservingWake();
}

bool RelayWarmer::warmSoon() {
  const Mode mode = deps_.mode ? deps_.mode() : Mode::off;
  if (mode == Mode::off) return false;
  // Held weakly, so a queued warm does not keep the warmer alive; if it is gone by then, the task
  // does nothing.
  std::weak_ptr<RelayWarmer> weak = weak_from_this();
  deps_.runInBackground([weak, mode] {
    auto self = weak.lock();
    if (!self) return;
    try {
      self->warm(mode);
    } catch (...) {
      // Best effort: nothing of a warm may escape its thread.
      TARVO_LOG(relay, "warm-up threw ", log::currentExceptionType());
    }
  });
  return true;
}

void RelayWarmer::warm(Mode mode) {
  if (mode != Mode::head) return;
  std::optional<Url> base = deps_.baseURL ? deps_.baseURL() : std::nullopt;
  if (!base) return;
  std::optional<Claim> granted = claim();
  if (!granted) return;
  // The claim comes before this blocking check, so of several warms started together only one
  // loads the session.
  if (!deps_.isSignedIn || !deps_.isSignedIn()) {
    release(*granted);
    return;
  }
  RelayRequest request;
  request.method = "HEAD";
  request.url = base->appendingPath("healthz");
  request.timeout = Seconds(kRequestTimeoutSeconds);
  // The answer and any failure are ignored; the claim stands either way.
  if (deps_.transport) (void)deps_.transport->send(request);
}

std::optional<RelayWarmer::Claim> RelayWarmer::claim() {
  std::lock_guard guard(lock_);
  const Date now = deps_.now ? deps_.now() : Clock::system().now();
  if (lastWarm_) {
    const auto elapsed = std::chrono::duration_cast<Seconds>(now - *lastWarm_);
    // With a last warm 12 s ago the claim is refused, at 30 s it is granted. A negative gap is
    // granted too, or a clock set back would block warming until it caught up.
    if (elapsed.count() >= 0 && elapsed.count() < kWindowSeconds) return std::nullopt;
  }
  Claim c{now, lastWarm_};
  lastWarm_ = now;
  return c;
}

void RelayWarmer::release(const Claim& claim) {
  std::lock_guard guard(lock_);
  // Only the claim still in force is undone: one that replaced 9:50 puts 9:50 back, but if a later
  // claim has moved the time on, that one stays.
  if (lastWarm_ && *lastWarm_ == claim.at) lastWarm_ = claim.before;
}

void RelayWarmer::startObservingWake(std::shared_ptr<WakeNotifier> notifier) {
  stopObservingWake();
  if (!notifier) return;
  std::weak_ptr<RelayWarmer> weak = weak_from_this();
  WakeNotifier::Token token = notifier->addWakeObserver([weak] {
    if (auto self = weak.lock()) self->warmSoon();
  });
  std::lock_guard guard(observerLock_);
  wakeNotifier_ = std::move(notifier);
  wakeToken_ = token;
}

void RelayWarmer::stopObservingWake() {
  std::shared_ptr<WakeNotifier> notifier;
  std::optional<WakeNotifier::Token> token;
  {
    // Takes both values out under the lock and calls the notifier after letting it go, so foreign
    // code never runs with observerLock_ held. A second call finds nothing and does nothing.
    std::lock_guard guard(observerLock_);
    notifier = std::move(wakeNotifier_);
    token = wakeToken_;
    wakeNotifier_.reset();
    wakeToken_.reset();
  }
  if (notifier && token) notifier->removeWakeObserver(*token);
}

}  // namespace tarvo
