#pragma once
// A set-up window's outside world for tests and the screenshot gallery: a manual clock, a scripted
// Accessibility switch, timings log, clipboard and kept capture, stored shortcuts, and sign-in
// models that stay checking until the test says otherwise. Header-only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ManualExecutor.h"
#include "support/NotificationCenter.h"
#include "support/Scheduler.h"
#include "ui/onboarding/OnboardingRootView.h"
#include "ui/signin/SignInModel.h"

namespace tarvo::testing {

struct OnboardingTestEnvironment {
  ManualScheduler scheduler;
  ManualExecutor main;
  NotificationCenter center;
  bool granted = false;
  bool keepOnly = false;
  std::optional<std::string> log;
  std::optional<std::string> clipboard;
  std::optional<std::string> kept;
  std::map<hotkeys::HotkeyName, hotkeys::Shortcut> shortcuts = {
      {hotkeys::HotkeyName::capture, hotkeys::defaultShortcut(hotkeys::HotkeyName::capture)},
      {hotkeys::HotkeyName::pasteLast, hotkeys::defaultShortcut(hotkeys::HotkeyName::pasteLast)}};
  std::vector<std::string> events;  // "request", "pane"
  int signInsMade = 0;
  SignInModel* lastSignIn = nullptr;  // the newest sign-in model (owned by its card)

  // The preferences are the standard domain (install FakePreferences first).
  OnboardingRootView::Environment environment() {
    OnboardingRootView::Environment e;
    e.model.accessibilityGranted = [this] { return granted; };
    e.model.requestAccessibility = [this] { events.emplace_back("request"); };
    e.model.openAccessibilityPane = [this] { events.emplace_back("pane"); };
    e.model.readTimings = [this] { return log; };
    e.model.keepOnly = [this] { return keepOnly; };
    e.model.clipboardText = [this] { return clipboard; };
    e.model.keptCaptureText = [this] { return kept; };
    e.model.scheduler = &scheduler;
    e.makeSignIn = [this] {
      SignInModel::Dependencies d;
      d.mode = SignInModel::Mode::create;
      d.showsStoredSessionFirst = false;
      d.runInBackground = [](std::function<void()>) {};  // the account check never answers
      d.main = &main;
      d.scheduler = &scheduler;
      d.notifications = &center;
      auto model = std::make_unique<SignInModel>(std::move(d));
      ++signInsMade;
      lastSignIn = model.get();
      return model;
    };
    e.lookup = [this](hotkeys::HotkeyName name) -> std::optional<hotkeys::Shortcut> {
      auto it = shortcuts.find(name);
      if (it == shortcuts.end()) return std::nullopt;
      return it->second;
    };
    return e;
  }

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
