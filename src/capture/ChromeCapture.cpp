/*
 * Reads the page in Chrome's active tab by running an extraction script through AppleScript, and
 * checks whether Chrome lets such scripts run. A capture wraps and escapes the script, runs it on
 * the far side of a race against the caller's budget, then turns the JSON reply into a Capture.
 * Details of the latest read go into one process-wide record under a mutex, written only by the
 * capturing call and not by the raced run. Both paths sort script errors through
 * ChromeScriptFailure::from, so an error means the same thing in a capture and in the access
 * check.
 */
#include "capture/ChromeCapture.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/bundle/Bundle.h"
#include "support/PlatformTexts.h"
#include "support/RaceBox.h"
#include "support/Text.h"

namespace tarvo {

namespace {

constexpr std::string_view kCompileFailed = "failed to compile the Chrome AppleScript wrapper";
constexpr std::string_view kNoUsableResult = "chrome-extract.js returned no usable result";
// Beyond the budget, so a slow run still ends on its own after the capture gave up on it.
constexpr double kRunBoundMargin = 2.0;

// The mutex covers all three values. A capture clears layer and failure when it starts but leaves
// note, so a note can be older than the latest attempt.
struct Diagnostics {
  std::mutex mutex;
  std::int64_t layer = 0;
  std::optional<ChromeScriptFailure> failure;
  std::optional<std::string> note;
};

// A function-local static is built on first use, and C++ makes that initialisation thread-safe.
Diagnostics& diagnostics() {
  static Diagnostics d;
  return d;
}

// Fills only the error text. A structured failure is set solely for errors that the script run
// itself reported.
ChromeCapture::AppleScriptResult failed(std::string error) {
  ChromeCapture::AppleScriptResult r;
  r.error = std::move(error);
  return r;
}

}  // namespace

// ---- failures ----

std::string ChromeScriptFailure::code() const {
  // Short form for logs. Only the other kind carries its number, so number 5 gives "other5" and
  // -50 gives "other-50".
  switch (kind) {
    case Kind::other:
      return "other" + std::to_string(number);
    case Kind::jsDisabled:
      return "jsDisabled";
    case Kind::automationRefused:
      return "automationRefused";
    case Kind::notRunning:
      return "notRunning";
  }
  // Reached only if kind holds a value outside the enumeration.
  return "other";
}

std::string ChromeScriptFailure::message() const {
  switch (kind) {
    case Kind::other:
      return "Chrome AppleScript error (" + std::to_string(number) + "): " + errorMessage;
    case Kind::jsDisabled:
      return std::string(platformtexts::kChromeEnableJavaScript);
    case Kind::automationRefused:
      return std::string(platformtexts::kChromeAutomationRefusedGuidance);
    case Kind::notRunning:
      return "Chrome isn't running";
  }
  return {};
}

// Known numbers decide first and the message is searched only when none matches. A missing number
// counts as 0, so it goes on to the text search, and an error with neither number nor message
// becomes other with 0.
ChromeScriptFailure ChromeScriptFailure::from(const chrome::ScriptError& error) {
  const std::int64_t number = error.number.value_or(0);
  const std::string message =
      error.message ? text::sanitizeUtf8(*error.message) : std::string("unknown AppleScript error");
  if (number == 12) return jsDisabled();
  if (number == -600) return notRunning();
  if (number == -1743) return automationRefused();
  const std::string lower = text::lowercased(message);
  auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
  // Lower-casing makes the search ignore case. "JavaScript" alone is too weak a sign, so it also
  // needs "turned off": "Executing JavaScript is turned off" matches even without a number.
  if (has("not allow") || has("javascript from apple events") || (has("javascript") && has("turned off"))) {
    return jsDisabled();
  }
  return other(number, message);
}

// ---- check outcome ----

ChromeCheckOutcome chromeCheckOutcome(const ChromeJSCheckResult& result) {
  using Kind = ChromeJSCheckResult::Kind;
  // Only allowed and notAllowed yield a readiness state. The other results leave it empty, because
  // a Chrome that gave no usable answer says nothing about the setting.
  switch (result.kind) {
    case Kind::allowed:
      return {ChromeReadinessState::ready, std::nullopt, true, false};
    case Kind::notAllowed:
      return {ChromeReadinessState::notSetUp, "Not yet — the setting is still off", false, false};
    case Kind::notRunning:
      return {std::nullopt, "Open Chrome first", false, false};
    case Kind::automationRefused:
      return {std::nullopt, result.text, false, true};
    case Kind::unavailable:
      return {std::nullopt, result.text, false, false};
  }
  return {};
}

// ---- diagnostics ----

std::int64_t ChromeCapture::lastLayer() {
  // Returns a copy taken under the lock. Layer, failure and note are read by separate calls, so a
  // capture on another thread can fall between two of them.
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  return d.layer;
}

std::optional<ChromeScriptFailure> ChromeCapture::lastFailure() {
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  return d.failure;
}

std::optional<std::string> ChromeCapture::lastNote() {
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  return d.note;
}

// Clears the note too, which the start of a capture does not.
void ChromeCapture::resetDiagnosticsForTests() {
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  d.layer = 0;
  d.failure.reset();
  d.note.reset();
}

// ---- the reader ----

ChromeCapture::ChromeCapture(std::shared_ptr<chrome::ScriptRunner> runner, Workspace& workspace)
    : ChromeCapture(std::move(runner), workspace, bundle::resourceText("chrome-extract", "js")) {}

// Takes the script text directly, so a test can supply its own. An absent text is accepted here
// and reported as a note at the first capture that needs it.
ChromeCapture::ChromeCapture(std::shared_ptr<chrome::ScriptRunner> runner, Workspace& workspace,
                             std::optional<std::string> scriptSource)
    : runner_(std::move(runner)), workspace_(workspace), scriptSource_(std::move(scriptSource)) {}

std::optional<Capture> ChromeCapture::capture(Seconds timeout) {
  {
    // Cleared before any early return, so a press that finds another application in front, or
    // times out, does not report the previous read's layer or failure.
    auto& d = diagnostics();
    std::lock_guard lock(d.mutex);
    d.layer = 0;
    d.failure.reset();
  }
  // An explicit target is looked up by itself; without one the frontmost application is used.
  // Either way, anything but Chrome ends the read with no note.
  auto app = target_ ? workspace_.runningApplication(*target_) : workspace_.frontmostApplication();
  if (!app || app->bundleID != kChromeBundleID) return std::nullopt;
  if (!scriptSource_ || !runner_) {
    auto& d = diagnostics();
    std::lock_guard lock(d.mutex);
    d.note = std::string(kMissingResourceNote);
    return std::nullopt;
  }

  // Negative and NaN timeouts both fail the comparison and become 0.
  const double budget = timeout.count() > 0 ? timeout.count() : 0;
  // The run gets the budget plus the margin, so a budget of 1.0 s gives a bound of 3.0 s. The cap
  // keeps a huge timeout from producing an unbounded run.
  const Seconds bound(std::min(budget, 86400.0) + kRunBoundMargin);
  auto outcome = raceBlockingRun<AppleScriptOutcome>(
      [runner = runner_, script = *scriptSource_, bound, owner = target_]() -> AppleScriptOutcome {
        return runAppleScript(*runner, script, bound, owner);
      },
      Seconds(budget), TimedOut{});

  auto* result = std::get_if<AppleScriptResult>(&outcome);
  // A lost race leaves the diagnostics as cleared above. A late result is never written to them,
  // so it cannot overwrite a newer press's values.
  if (!result) return std::nullopt;
  {
    auto& d = diagnostics();
    std::lock_guard lock(d.mutex);
    // Replaces the note even when there is no error, so a successful read removes an old one.
    d.note = result->error;
    d.layer = result->layer;
    d.failure = result->failure;
  }
  return std::move(result->capture);
}

// Makes the script fit inside an AppleScript string literal. The four characters "\n", quotes
// included, become the seven characters \"\\n\", which AppleScript reads back as the original
// four. Line breaks pass through unchanged.
std::string ChromeCapture::escapeForAppleScript(std::string_view script) {
  std::string out;
  out.reserve(script.size() + script.size() / 8);
  // Backslashes first, so the ones added before quotes are not doubled.
  for (char c : script) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

// The script returns result, URL and title in that order, and runAppleScript picks them by
// position, so the two must change together. The page script sits between double quotes and must
// therefore be escaped.
std::string ChromeCapture::wrapperSource(std::string_view script) {
  std::string source =
      "tell application \"Google Chrome\"\n    set jsResult to execute front window's active tab "
      "javascript \"";
  source += escapeForAppleScript(script);
  source +=
      "\"\n    set tabURL to URL of active tab of front window\n    set tabTitle to title of "
      "active tab of front window\n    return {jsResult, tabURL, tabTitle}\nend tell";
  return source;
}

// Runs on the raced side, so it hands its failure back in the result and leaves the shared
// diagnostics alone.
ChromeCapture::AppleScriptResult ChromeCapture::runAppleScript(chrome::ScriptRunner& runner,
                                                               std::string_view script, Seconds bound,
                                                               std::optional<int> frontWindowOwner) {
  auto result = runner.run(wrapperSource(script), bound, frontWindowOwner);
  if (std::holds_alternative<chrome::CompileFailure>(result)) {
    return failed(std::string(kCompileFailed));
  }
  if (auto* error = std::get_if<chrome::ScriptError>(&result)) {
    AppleScriptResult r;
    r.failure = ChromeScriptFailure::from(*error);
    r.error = r.failure->message();
    return r;
  }
  const auto& items = std::get<chrome::ScriptReply>(result);
  // Only the first item is required. A missing URL stays absent and a missing title becomes an
  // empty string.
  if (items.empty() || !items[0]) return failed(std::string(kNoUsableResult));
  std::optional<std::string> url;
  if (items.size() > 1 && items[1]) url = text::sanitizeUtf8(*items[1]);
  std::string title;
  if (items.size() > 2 && items[2]) title = text::sanitizeUtf8(*items[2]);
  return parseResult(*items[0], std::move(url), std::move(title));
}

ChromeCapture::AppleScriptResult ChromeCapture::parseResult(std::string_view reply,
                                                            std::optional<std::string> url,
                                                            std::string title) {
  // Page text is untrusted: invalid UTF-8 is replaced rather than refused.
  const std::string clean = text::sanitizeUtf8(reply);
  // With exceptions off, a parse error comes back as a discarded value.
  auto json = nlohmann::json::parse(clean, nullptr, /*allow_exceptions=*/false);
  // Unparsable text and a JSON null both give an empty result, with neither capture nor error.
  if (json.is_discarded() || json.is_null()) return {};

  const nlohmann::json* textMember = nullptr;
  if (json.is_object()) {
    auto it = json.find("text");
    if (it != json.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      // Points into json, so json must stay alive and unmodified until the text is copied into the
      // capture.
      textMember = &*it;
    }
  }
  if (!textMember) {
    // Reports only the reply's length, which keeps page content out of the note.
    return failed("chrome-extract.js returned malformed JSON (" + std::to_string(text::graphemeCount(clean)) +
                  " chars)");
  }

  bool selectionOnly = false;
  if (auto it = json.find("selectionOnly"); it != json.end() && it->is_boolean()) {
    selectionOnly = it->get<bool>();
  }
  std::int64_t layer = 0;
  if (auto it = json.find("layer"); it != json.end()) {
    // The unsigned test has to come first, because is_number_integer is also true for unsigned
    // values. A number above INT64_MAX, a fraction such as 3.0 or a non-number leaves the layer at
    // 0.
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(INT64_MAX)) layer = static_cast<std::int64_t>(v);
    } else if (it->is_number_integer()) {
      layer = it->get<std::int64_t>();
    }
  }

  Capture capture;
  // The name is fixed rather than taken from the running application.
  capture.appName = "Google Chrome";
  capture.bundleID = std::string(kChromeBundleID);
  capture.windowTitle = std::move(title);
  capture.url = std::move(url);
  capture.path = CapturePath::chrome;
  capture.selectionOnly = selectionOnly;
  capture.text = textMember->get<std::string>();
  AppleScriptResult r;
  r.capture = std::move(capture);
  r.layer = layer;
  return r;
}

// ---- access check ----

ChromeJSCheckResult ChromeCapture::checkJavaScriptAccess(std::shared_ptr<chrome::ScriptRunner> runner,
                                                         Workspace& workspace, Seconds bound) {
  // Looks for Chrome before running any script, since AppleScript can launch an application that
  // it addresses.
  bool running = false;
  for (const auto& app : workspace.runningApplications()) {
    if (app.bundleID == kChromeBundleID) {
      running = true;
      break;
    }
  }
  if (!running) return ChromeJSCheckResult::notRunning();
  if (!runner) return ChromeJSCheckResult::unavailable(std::string(kCompileFailed));

  using Outcome = std::optional<chrome::ScriptResult>;
  const Seconds runBound(raceBudget(bound.count()));
  // The empty optional marks a lost race, so it stays distinct from each result the runner can
  // return. The runner and bound are captured by value because the run may outlast this call.
  auto outcome = raceBlockingRun<Outcome>(
      [runner, runBound]() -> Outcome { return runner->run(kCheckSource, runBound); }, bound, std::nullopt);
  if (!outcome) {
    std::ostringstream s;
    s << "no answer from Chrome within " << bound.count() << " s";
    return ChromeJSCheckResult::unavailable(s.str());
  }
  if (std::holds_alternative<chrome::CompileFailure>(*outcome)) {
    return ChromeJSCheckResult::unavailable(std::string(kCompileFailed));
  }
  if (auto* error = std::get_if<chrome::ScriptError>(&*outcome)) {
    auto failure = ChromeScriptFailure::from(*error);
    // Refused automation keeps its guidance text, and a Chrome that quit after the check above
    // still ends as notRunning.
    switch (failure.kind) {
      case ChromeScriptFailure::Kind::notRunning:
        return ChromeJSCheckResult::notRunning();
      case ChromeScriptFailure::Kind::automationRefused:
        return ChromeJSCheckResult::automationRefused(failure.message());
      case ChromeScriptFailure::Kind::jsDisabled:
        return ChromeJSCheckResult::notAllowed();
      case ChromeScriptFailure::Kind::other:
        return ChromeJSCheckResult::unavailable(failure.message());
    }
  }
  const auto& items = std::get<chrome::ScriptReply>(*outcome);
  if (items.empty() || !items[0]) {
    return ChromeJSCheckResult::unavailable("chrome returned no usable result");
  }
  // The comparison is on the exact text: "2" means allowed, while "2.0" would be reported as
  // unexpected.
  if (*items[0] == "2") return ChromeJSCheckResult::allowed();
  return ChromeJSCheckResult::unavailable("unexpected result: " + text::sanitizeUtf8(*items[0]));
}

}  // namespace tarvo
