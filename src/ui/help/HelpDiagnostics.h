#pragma once
// What "Copy diagnostics" reads, each through a replaceable source, and the report built from it.
// The reads touch the keyring, the preferences and the timings log: collect() runs off the GUI
// thread.
#include <functional>
#include <optional>
#include <string>

#include "core/ChromeReadinessState.h"
#include "core/SessionStores.h"
#include "ui/state/DiagnosticsReport.h"

namespace tarvo {

struct HelpDiagnosticsSources {
  std::function<bool()> accessibilityTrusted;
  std::function<ChromeReadinessState()> chromeReadiness;
  std::function<SessionLoad()> session;
  // The capture shortcut's display text; none when it has no shortcut.
  std::function<std::optional<std::string>()> captureShortcut;
  // The timings log's text; none when it cannot be read.
  std::function<std::optional<std::string>()> timingsLog;
  std::function<std::string()> appVersion;
  std::function<std::string()> osVersion;
  std::function<std::string()> buildCommit;

  // The report from the sources of the moment. Blocks on the keyring (bounded).
  std::string collect() const;
};

// The status lines' texts.
StatusTileStates statusTileStates(bool accessibilityTrusted, ChromeReadinessState chrome,
                                  const SessionLoad& session,
                                  const std::optional<std::string>& captureShortcut);

}  // namespace tarvo
