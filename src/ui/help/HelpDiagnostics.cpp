/*
 * Gathers the facts of a diagnostics report through a set of replaceable functions and formats
 * them as one text. live() binds those functions to the real readers without calling them;
 * collect() then calls them one after another on the calling thread. Four of the answers pass
 * through statusTileStates(), which turns them into display words, before diagnosticsReport()
 * joins them with the rest.
 */
#include "ui/help/HelpDiagnostics.h"

#include "core/TimingRow.h"
#include "core/VersionTexts.h"
#include "platform/bundle/Bundle.h"
#include "platform/hotkeys/Hotkeys.h"
#include "platform/prefs/Preferences.h"
#include "ui/state/AccountState.h"

namespace tarvo {

StatusTileStates statusTileStates(bool accessibilityTrusted, ChromeReadinessState chrome,
                                  const SessionLoad& session,
                                  const std::optional<std::string>& captureShortcut) {
  StatusTileStates states;
  states.accessibility = accessibilityTrusted ? "Granted" : "Not granted";
  switch (chrome) {
    case ChromeReadinessState::notChecked:
      states.chrome = "Not checked";
      break;
    case ChromeReadinessState::notSetUp:
      states.chrome = "Not set up";
      break;
    case ChromeReadinessState::ready:
      states.chrome = "Ready";
      break;
  }
  switch (session.which()) {
    case SessionLoad::Case::signedIn:
      states.account = "Signed in";
      break;
    case SessionLoad::Case::unreadable:
      states.account = "Couldn't check";
      break;
    case SessionLoad::Case::signedOut:
      states.account = "Signed out";
      break;
  }
  states.hotkey = captureShortcut.value_or("Not set");
  return states;
}

HelpDiagnosticsSources HelpDiagnosticsSources::live(std::function<bool()> accessibilityTrusted) {
  HelpDiagnosticsSources s;
  s.accessibilityTrusted = std::move(accessibilityTrusted);
  s.chromeReadiness = [] { return loadChromeReadinessState(); };
  s.session = [] { return homeSessionLoad(); };
  // Looked up anew at each call, so a shortcut changed after live() is still reported correctly;
  // none becomes "Not set" in statusTileStates().
  s.captureShortcut = []() -> std::optional<std::string> {
    auto shortcut = hotkeys::currentShortcut(hotkeys::HotkeyName::capture, Preferences::standard());
    return shortcut ? std::optional(shortcut->displayText()) : std::nullopt;
  };
  s.timingsLog = [] { return timingsLogText(); };
  s.appVersion = [] { return appVersionString(); };
  s.osVersion = [] { return osVersionString(); };
  // The tarvo:: prefix is needed: inside this struct the bare name finds the member buildCommit,
  // not the free function.
  s.buildCommit = [] { return tarvo::buildCommit(bundle::info()); };
  return s;
}

std::string HelpDiagnosticsSources::collect() const {
  // An unset accessibilityTrusted counts as not granted. The other sources must be set, because
  // calling an empty std::function throws.
  const StatusTileStates states = statusTileStates(accessibilityTrusted && accessibilityTrusted(),
                                                   chromeReadiness(), session(), captureShortcut());
  // Read once, so the home rows and the timingsP90 figure come from the same text.
  const std::optional<std::string> log = timingsLog();
  return diagnosticsReport(states, appVersion(), osVersion(), TimingRow::homeRows(log.value_or(""), 10),
                           buildCommit(), timingsP90(log));
}

}  // namespace tarvo
