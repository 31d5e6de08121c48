#pragma once
// A set-up window's services for tests and the screenshot gallery: a manual clock, a scripted
// Accessibility switch, a timings log in a folder of its own whose reads wait in a queue until the
// test runs them, clipboard and kept capture, stored shortcuts, and sign-in models that stay
// checking until the test says otherwise; the test hands in the preferences. Header-only.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ManualExecutor.h"
#include "support/NotificationCenter.h"
#include "support/Scheduler.h"
#include "support/testing/TempDir.h"
#include "ui/onboarding/OnboardingServices.h"
#include "ui/signin/SignInModel.h"
#include "ui/testing/BackgroundQueue.h"
#include "ui/testing/FakeBackgroundWork.h"

namespace tarvo::testing {

// The accessibility switch answers `granted` and records its requests in `events`.
struct OnboardingTestEnvironment final : OnboardingSources, DesktopPermissions {
  ManualScheduler scheduler;
  ManualExecutor main;
  NotificationCenter center;
  DroppedBackgroundWork unanswered;  // the sign-in models' account check never answers
  BackgroundQueue logReads{main};
  TempDir logFolder{"tarvo-onboarding"};
  bool granted = false;
  bool keepOnly = false;
  std::optional<std::string> clipboard;
  std::optional<std::string> kept;
  std::map<hotkeys::HotkeyName, hotkeys::Shortcut> shortcuts = {
      {hotkeys::HotkeyName::capture, hotkeys::defaultShortcut(hotkeys::HotkeyName::capture)},
      {hotkeys::HotkeyName::pasteLast, hotkeys::defaultShortcut(hotkeys::HotkeyName::pasteLast)}};
  std::vector<std::string> events;  // "request", "pane"
  int signInsMade = 0;
  SignInModel* lastSignIn = nullptr;  // the newest sign-in model (owned by its card)
  // None: sign-in models whose account check never answers.
  std::function<std::unique_ptr<SignInModel>()> signIn;
  MailApp mail;

  OnboardingServices services(PreferenceDomain& preferences) {
    return OnboardingServices{.scheduler = scheduler,
                              .main = main,
                              .preferences = preferences,
                              .permissions = *this,
                              .sources = *this,
                              .background = logReads};
  }

  // The log holds `text` from now on; none: there is no log.
  void writeLog(const std::optional<std::string>& text) {
    if (text)
      std::ofstream(timingsLog(), std::ios::binary | std::ios::trunc) << *text;
    else
      std::filesystem::remove(timingsLog());
  }

  std::filesystem::path timingsLog() override { return logFolder.path() / "timings.csv"; }
  bool keepsCapturesOnly() override { return keepOnly; }
  std::optional<std::string> clipboardText() override { return clipboard; }
  std::optional<std::string> keptCaptureText() override { return kept; }
  std::unique_ptr<SignInModel> makeSignIn() override {
    if (signIn) return signIn();
    auto model = std::make_unique<SignInModel>(SignInModel::Dependencies{
        .runtime = {main, scheduler, center, unanswered},
        .mode = SignInModel::Mode::create,
        .showsStoredSessionFirst = false,
    });
    ++signInsMade;
    lastSignIn = model.get();
    return model;
  }
  const MailApp& mailApp() override { return mail; }
  std::optional<hotkeys::Shortcut> shortcut(hotkeys::HotkeyName name) override {
    auto it = shortcuts.find(name);
    if (it == shortcuts.end()) return std::nullopt;
    return it->second;
  }

  bool accessibilityTrusted() override { return granted; }
  void requestAccessibility() override { events.emplace_back("request"); }
  void openAccessibilityPane() override { events.emplace_back("pane"); }
  bool screenRecordingGranted() override { return true; }
  void requestScreenRecording() override {}
  bool hasScreenRecordingPane() override { return false; }
  void openScreenRecordingPane() override {}
  bool hasAutomationPane() override { return false; }
  void openAutomationPane() override {}
  ChromeJSCheckResult checkChrome() override { return ChromeJSCheckResult::allowed(); }

  // One timings log row per status, a second apart.
  static std::string logWith(const std::vector<std::string>& statuses) {
    std::string text = "ts,app,path,captureMs,frameMs,totalMs,textChars,selectionOnly,layer,status\n";
    int second = 10;
    for (const auto& status : statuses)
      text +=
          "2026-12-16T07:51:" + std::to_string(second++) + "Z,Mail,ax,1,2,300,10,false,0," + status + "\n";
    return text;
  }
};

}  // namespace tarvo::testing
