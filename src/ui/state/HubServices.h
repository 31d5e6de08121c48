#pragma once
// What the Hub's pages reach outside their window: built once by the composition root
// (app/LiveWindowServices.h) and, in the tests, from fakes (ui/testing/FakeHubServices.h). References
// only, with nothing defaulted: a page handed less does not compile, and nothing falls back to a
// live object behind a test's back. Every reference outlives the Hub and any work still running.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/RelayCause.h"
#include "core/SessionStores.h"
#include "history/CaptureStore.h"
#include "ui/shared/DesktopPermissions.h"
#include "ui/state/BackgroundWork.h"
#include "ui/state/PermissionCard.h"

class QWidget;

namespace tarvo {

class Clock;
class FileEvents;
struct HubServices;
class HubWindowEvents;
class MainExecutor;
class NotificationCenter;
class PreferenceDomain;
class Scheduler;
class SheetOverlay;
class ShortcutControls;
class UpdateChecking;
struct SignInEnvironment;
namespace loginitem {
class LoginItem;
}
namespace pasteboard {
class Pasteboard;
}

// Shows a permission card as a sheet over `host`'s window; `onClose` is the card's own way out,
// run after the sheet removed itself. Null: no sheet.
class PermissionCards {
 public:
  virtual ~PermissionCards() = default;
  virtual SheetOverlay* present(QWidget* host, PermissionCard card, std::function<void()> onClose) = 0;
};

// What only the home page reads.
class HomeSources {
 public:
  virtual ~HomeSources() = default;
  // Read in the background at every refresh (one read at a time); never prompts.
  virtual SessionLoad sessionLoad() = 0;
  // Blocking; run in the background at every start, refreshes at most once per process.
  virtual void launchRefresh() = 0;
  virtual bool imageReadingEnabled() = 0;
  // The capture and paste-last shortcuts' display texts; none when no shortcut is stored.
  virtual std::optional<std::string> captureShortcut() = 0;
  virtual std::optional<std::string> pasteShortcut() = 0;
  virtual std::optional<CaptureStore::PruneNotice> pruneNotice() = 0;
  // The capture pipeline's last framing failure.
  virtual std::optional<RelayCause> lastPressCause() = 0;
  // The system's IANA zone.
  virtual std::string timeZoneId() = 0;
  // Where the presses' timings log and the saved captures are.
  virtual std::filesystem::path timingsLog() = 0;
  virtual std::filesystem::path capturesFolder() = 0;
};

// What only the settings page reads.
class SettingsSources {
 public:
  virtual ~SettingsSources() = default;
  virtual std::filesystem::path timingsLog() = 0;
  virtual std::optional<std::int64_t> p90() = 0;
  virtual std::string versionLabel() = 0;
  // The Assistants section's page, made from the services the settings page was handed; null: the
  // section stays empty.
  virtual QWidget* makeAssistants(const HubServices& services) = 0;
};

// What only the help page reads and does.
class HelpSources {
 public:
  virtual ~HelpSources() = default;
  // The bundled guide as UTF-8 text; none when it is missing.
  virtual std::optional<std::string> guideText() = 0;
  // The diagnostics report. Blocks on the keyring (bounded): run it in the background.
  virtual std::string collectDiagnostics() = 0;
  // The application's ordinary quit, so its termination steps run.
  virtual void quit() = 0;
};

struct HubServices {
  Scheduler& scheduler;
  MainExecutor& main;
  const Clock& clock;
  PreferenceDomain& preferences;
  NotificationCenter& notifications;
  // The Hub window's show and close.
  HubWindowEvents& hubWindow;
  pasteboard::Pasteboard& pasteboard;
  FileEvents& fileEvents;
  UpdateChecking& updater;
  ShortcutControls& shortcuts;
  loginitem::LoginItem& loginItem;
  const SignInEnvironment& signIn;
  BackgroundWork& background;
  DesktopPermissions& permissions;
  PermissionCards& cards;
  HomeSources& home;
  SettingsSources& settings;
  HelpSources& help;
};

}  // namespace tarvo
