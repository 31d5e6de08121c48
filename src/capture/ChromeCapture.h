#pragma once
// The Chrome reader: runs our page script in Chrome's active tab through the script runner and
// turns its JSON answer into a Capture. The run blocks, so it happens on a thread of its own raced
// against the budget. Leaves three process-wide diagnostics of its last run (the capture gate lets
// one capture run at a time; a small lock keeps each value whole for readers on other threads).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/Capture.h"
#include "core/ChromeReadinessState.h"
#include "platform/chrome/ScriptRunner.h"
#include "platform/workspace/Workspace.h"

namespace tarvo {

inline constexpr std::string_view kChromeBundleID = "com.google.Chrome";

// Why Chrome refused or failed the script.
struct ChromeScriptFailure {
  enum class Kind { other, jsDisabled, automationRefused, notRunning };
  Kind kind = Kind::other;
  std::int64_t number = 0;   // `other` only
  std::string errorMessage;  // `other` only, as received

  static ChromeScriptFailure other(std::int64_t number, std::string message) {
    return {Kind::other, number, std::move(message)};
  }
  static ChromeScriptFailure jsDisabled() { return {Kind::jsDisabled, 0, {}}; }
  static ChromeScriptFailure automationRefused() { return {Kind::automationRefused, 0, {}}; }
  static ChromeScriptFailure notRunning() { return {Kind::notRunning, 0, {}}; }

  // Short, stable code for the timings status ("other-1728", "jsDisabled", ...).
  std::string code() const;
  // Guidance for the user.
  std::string message() const;

  static ChromeScriptFailure from(const chrome::ScriptError& error);

  bool operator==(const ChromeScriptFailure& o) const {
    return kind == o.kind && (kind != Kind::other || (number == o.number && errorMessage == o.errorMessage));
  }
};

// Result of the JavaScript-access check.
struct ChromeJSCheckResult {
  enum class Kind { automationRefused, unavailable, allowed, notAllowed, notRunning };
  Kind kind = Kind::unavailable;
  std::string text;  // automationRefused: the guidance; unavailable: a diagnostic

  static ChromeJSCheckResult allowed() { return {Kind::allowed, {}}; }
  static ChromeJSCheckResult notAllowed() { return {Kind::notAllowed, {}}; }
  static ChromeJSCheckResult notRunning() { return {Kind::notRunning, {}}; }
  static ChromeJSCheckResult automationRefused(std::string m) {
    return {Kind::automationRefused, std::move(m)};
  }
  static ChromeJSCheckResult unavailable(std::string m) { return {Kind::unavailable, std::move(m)}; }
  bool operator==(const ChromeJSCheckResult&) const = default;
};

struct ChromeCheckOutcome {
  std::optional<ChromeReadinessState> readiness;  // none: the stored state stays
  std::optional<std::string> message;
  bool closesSheet = false;
  bool showsOpenSystemSettings = false;
  bool operator==(const ChromeCheckOutcome&) const = default;
};

ChromeCheckOutcome chromeCheckOutcome(const ChromeJSCheckResult& result);

class ChromeCapture final : public CaptureSource {
 public:
  struct AppleScriptResult {
    std::optional<Capture> capture;
    std::optional<std::string> error;
    std::int64_t layer = 0;
    std::optional<ChromeScriptFailure> failure;
    bool operator==(const AppleScriptResult&) const = default;
  };
  struct TimedOut {
    bool operator==(const TimedOut&) const = default;
  };
  using AppleScriptOutcome = std::variant<AppleScriptResult, TimedOut>;

  static constexpr std::string_view kMissingResourceNote =
      "chrome-extract.js resource missing from the app bundle";
  // How long the access check waits for Chrome before answering `unavailable`.
  static constexpr double kCheckBound = 5.0;

  // Reads the page script from the bundle resource "chrome-extract" of type "js".
  ChromeCapture(std::shared_ptr<chrome::ScriptRunner> runner, Workspace& workspace);
  ChromeCapture(std::shared_ptr<chrome::ScriptRunner> runner, Workspace& workspace,
                std::optional<std::string> scriptSource);

  // From now on reads Chrome's process `pid`, in its front-most window, whether or not it is in
  // front, instead of the frontmost application's focused window.
  void aimAt(int pid) { target_ = pid; }

  std::optional<Capture> capture(Seconds timeout) override;

  const std::optional<std::string>& scriptSource() const { return scriptSource_; }

  // Diagnostics of the last run.
  static std::int64_t lastLayer();
  static std::optional<ChromeScriptFailure> lastFailure();
  static std::optional<std::string> lastNote();
  static void resetDiagnosticsForTests();

  // Steps of a run, public for tests.
  static std::string escapeForAppleScript(std::string_view script);
  static std::string wrapperSource(std::string_view script);
  static AppleScriptResult runAppleScript(chrome::ScriptRunner& runner, std::string_view script,
                                          Seconds bound, std::optional<int> frontWindowOwner = std::nullopt);
  static AppleScriptResult parseResult(std::string_view reply, std::optional<std::string> url,
                                       std::string title);

  // Whether Chrome runs JavaScript for us. Blocks for at most about kCheckBound seconds; never
  // launches Chrome. Call it off the main thread.
  static ChromeJSCheckResult checkJavaScriptAccess(std::shared_ptr<chrome::ScriptRunner> runner,
                                                   Workspace& workspace,
                                                   Seconds bound = Seconds(kCheckBound));
  static constexpr std::string_view kCheckSource =
      "tell application \"Google Chrome\"\n    return execute front window's active tab "
      "javascript \"1+1\"\nend tell";

 private:
  std::shared_ptr<chrome::ScriptRunner> runner_;
  Workspace& workspace_;
  std::optional<std::string> scriptSource_;
  std::optional<int> target_;
};

}  // namespace tarvo
