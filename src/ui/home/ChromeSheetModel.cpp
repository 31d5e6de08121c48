/*
 * Drives one Chrome check from click to stored answer. check() clears the last outcome and hands
 * the blocking call to a worker, which posts the result back to the main executor, where finish()
 * stores it and tells listeners. The three published values change only on that thread, and each
 * change is followed by changed(). The close callback runs last on every path, because it may
 * destroy the model.
 */
#include "ui/home/ChromeSheetModel.h"

#include <nlohmann/json.hpp>

#include "core/ChromeReadinessState.h"
#include "platform/prefs/Preferences.h"
#include "support/MainExecutor.h"

namespace tarvo {

ChromeCardState buildChromeCardState(bool checkInFlight, const std::optional<std::string>& checkMessage,
                                     bool showsOpenSystemSettings, bool canOpenSettings) {
  // The settings button needs both an outcome that asks for it and a place to open.
  return {.checkShowsSpinner = checkInFlight,
          .checkEnabled = !checkInFlight,
          .pill = checkMessage,
          .showsOpenSettings = showsOpenSystemSettings && canOpenSettings};
}

ChromeSheetModel::ChromeSheetModel(Services services, std::function<void()> onClose, QObject* parent)
    : QObject(parent), services_(std::move(services)), onClose_(std::move(onClose)) {}

ChromeCardState ChromeSheetModel::state() const {
  return buildChromeCardState(checkInFlight_, checkMessage_, showsOpenSystemSettings_,
                              bool(services_.openAutomationPane));
}

void ChromeSheetModel::check() {
  // A second call during a check is dropped, so results can't overtake each other.
  if (checkInFlight_) return;
  checkInFlight_ = true;
  checkMessage_.reset();
  showsOpenSystemSettings_ = false;
  emit changed();
  // The job copies runCheck and takes the executor's own address, so the worker never reads the
  // model, which may be destroyed meanwhile. `this` is used only back on the main executor, after
  // the weak pointer shows the model still exists.
  services_.spawn(
      [run = services_.runCheck, main = &services_.main, alive = std::weak_ptr<int>(alive_), this] {
        const ChromeJSCheckResult result = run ? run() : ChromeJSCheckResult::unavailable("");
        main->post([alive, this, result] {
          if (alive.expired()) return;  // the sheet has gone
          finish(result);
        });
      });
}

void ChromeSheetModel::finish(const ChromeJSCheckResult& result) {
  const ChromeCheckOutcome outcome = chromeCheckOutcome(result);
  checkInFlight_ = false;
  if (outcome.readiness) saveChromeReadinessState(services_.preferences, *outcome.readiness);
  checkMessage_ = outcome.message;
  showsOpenSystemSettings_ = outcome.showsOpenSystemSettings;
  // An outcome that only points to the settings also counts as answered, though no readiness is
  // saved. One with neither leaves the card unanswered.
  if (outcome.readiness || outcome.showsOpenSystemSettings)
    services_.preferences.set(kChromeCardAnsweredKey, true);
  emit changed();
  if (outcome.closesSheet && onClose_) onClose_();  // last: closing may destroy the model
}

// Marks the card answered but leaves the saved readiness as it was.
void ChromeSheetModel::notNow() {
  services_.preferences.set(kChromeCardAnsweredKey, true);
  if (onClose_) onClose_();
}

void ChromeSheetModel::openAutomationPane() {
  if (services_.openAutomationPane) services_.openAutomationPane();
}

}  // namespace tarvo
