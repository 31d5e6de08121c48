/*
 * Keeps a bounded list of application activations, fed by the notifier's callback between start
 * and stop, or directly through record. Both paths end in append, which must run with the
 * history's lock held, and snapshot copies the list under that same lock.
 */
#include "assistants/AppActivationTracker.h"

namespace tarvo {

namespace {

void append(std::vector<AppActivation>& storage, AppActivation activation) {
  storage.push_back(std::move(activation));
  // With 51 entries and a capacity of 50, just the first goes.
  if (storage.size() > AppActivationTracker::kCapacity) {
    storage.erase(storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(
                                                         storage.size() - AppActivationTracker::kCapacity));
  }
}

}  // namespace

AppActivationTracker::AppActivationTracker(std::shared_ptr<AppActivationNotifier> notifier,
                                           const Clock& clock)
    : notifier_(std::move(notifier)), clock_(clock) {}

AppActivationTracker::~AppActivationTracker() {
  stop();
}

void AppActivationTracker::start() {
  // With no notifier, observer_ stays empty, so stop returns before it would use the null pointer.
  if (observer_ || !notifier_) return;
  std::weak_ptr<History> weak = history_;
  const Clock* clock = &clock_;
  observer_ = notifier_->addActivationObserver([weak, clock](const RunningApplication& app) {
    if (app.bundleID.empty()) return;
    // Taken before the clock is read: once the history is gone, the handler leaves without using
    // the clock pointer.
    auto history = weak.lock();
    if (!history) return;
    AppActivation activation{app.bundleID, static_cast<std::int32_t>(app.pid), clock->now()};
    std::lock_guard lock(history->lock);
    append(history->storage, std::move(activation));
  });
}

void AppActivationTracker::stop() {
  if (!observer_) return;
  notifier_->removeActivationObserver(*observer_);
  observer_.reset();
}

void AppActivationTracker::record(AppActivation activation) {
  std::lock_guard lock(history_->lock);
  append(history_->storage, std::move(activation));
}

std::vector<AppActivation> AppActivationTracker::snapshot() const {
  std::lock_guard lock(history_->lock);
  return history_->storage;
}

}  // namespace tarvo
