#pragma once
// What the set-up window reaches outside itself: built once by the composition root
// (app/LiveWindowServices.h) and, in the tests, from fakes (ui/testing/OnboardingTestEnvironment.h).
// References only, with nothing defaulted. Every reference outlives the window and any read it
// left running.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/hotkeys/Hotkeys.h"
#include "ui/shared/DesktopPermissions.h"
#include "ui/signin/MailApp.h"
#include "ui/state/BackgroundWork.h"

namespace tarvo {

class PreferenceDomain;
class Scheduler;
class SignInModel;

// What the steps read beyond the permissions.
class OnboardingSources {
 public:
  virtual ~OnboardingSources() = default;
  // Where the presses' timings log is; read on a worker only (a heavy user's is tens of megabytes).
  virtual std::filesystem::path timingsLog() = 0;
  // Whether captures stay in Tarvo instead of going to the clipboard ("After a capture:").
  virtual bool keepsCapturesOnly() = 0;
  // The clipboard's text, none when it holds none.
  virtual std::optional<std::string> clipboardText() = 0;
  // The block of the capture Tarvo kept last, none when there is none.
  virtual std::optional<std::string> keptCaptureText() = 0;
  // A new model for the sign-in step.
  virtual std::unique_ptr<SignInModel> makeSignIn() = 0;
  virtual const MailApp& mailApp() = 0;
  // The application's stored shortcut for `name`.
  virtual std::optional<hotkeys::Shortcut> shortcut(hotkeys::HotkeyName name) = 0;
};

struct OnboardingServices {
  Scheduler& scheduler;
  MainExecutor& main;
  PreferenceDomain& preferences;
  DesktopPermissions& permissions;
  OnboardingSources& sources;
  // The timings log's reads.
  BackgroundWork& background;
};

}  // namespace tarvo
