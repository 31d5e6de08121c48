/*
 * Turns the status text of an assistant's row into a sentence for the activity feed. A status is
 * first split at fixed markers into word, assistant and tool; the word then decides the outcome,
 * and the tool or the refusal reason decides the wording. A status that does not split gives no
 * text, so callers can pass any row. Nothing is stored: the parts are views into the caller's
 * status and are copied into strings for the answer.
 */
#include "history/MCPActivity.h"

namespace tarvo {
namespace {

constexpr std::string_view kSource = ";source=mcp:";
constexpr std::string_view kTool = ";tool=";
constexpr std::string_view kRefused = "refused:";
constexpr std::string_view kError = "error:";
// The name a refusal row carries when no approved assistant made the call.
constexpr std::string_view kNoName = "unknown";

// An assistant row's parts: the word before ";source=mcp:" (the first one), then the assistant and,
// except in a refusal, the tool after the last ";tool=". Empty names give none.
struct Parts {
  std::string_view word, assistant, tool;
};

std::optional<Parts> parts(std::string_view status) {
  // Splitting at the first source marker and the last tool marker lets an assistant's name contain
  // ";tool=": "ok;source=mcp:A;tool=B;tool=tarvo_status" gives assistant "A;tool=B" and tool
  // "tarvo_status".
  const std::size_t source = status.find(kSource);
  if (source == std::string_view::npos) return std::nullopt;
  Parts p{status.substr(0, source), status.substr(source + kSource.size()), {}};
  if (!p.word.starts_with(kRefused)) {
    const std::size_t tool = p.assistant.rfind(kTool);
    if (tool == std::string_view::npos) return std::nullopt;
    // The tool is taken before the assistant is shortened, because the shortened view no longer
    // reaches it.
    p.tool = p.assistant.substr(tool + kTool.size());
    p.assistant = p.assistant.substr(0, tool);
    if (p.tool.empty()) return std::nullopt;
  }
  if (p.assistant.empty()) return std::nullopt;
  return p;
}

struct ToolWords {
  std::string_view tool, done, failed;
};

// `done` empty: "called <tool>"; `failed` empty: "couldn't use <tool>".
constexpr ToolWords kToolWords[] = {
    {"initialize", "connected", "couldn't connect"},
    {"tools/list", "listed Tarvo's tools", "couldn't list Tarvo's tools"},
    {"tarvo_capture", "read the screen", "couldn't read the screen"},
    {"tarvo_recent", "read recent captures", "couldn't read recent captures"},
    {"tarvo_status", "checked Tarvo's status", "couldn't check Tarvo's status"},
    {"tarvo_window_image", "got a picture of a window", "couldn't get a picture of a window"},
    {"tools/call", "", "asked for a tool Tarvo doesn't offer"},
};

ToolWords toolWords(std::string_view tool) {
  for (const ToolWords& w : kToolWords)
    if (w.tool == tool) return w;
  // An unlisted tool keeps its own name with both phrases empty, which makes toolText use its
  // general wording.
  return {tool, {}, {}};
}

// What the assistant did with the tool, or could not do.
std::string toolText(const Parts& p, bool done) {
  const ToolWords w = toolWords(p.tool);
  const std::string_view words = done ? w.done : w.failed;
  if (!words.empty()) return std::string(p.assistant) + " " + std::string(words);
  return std::string(p.assistant) + (done ? " called " : " couldn't use ") + std::string(p.tool);
}

std::string refusedText(const Parts& p) {
  struct Reason {
    std::string_view reason, why;
  };
  static constexpr Reason kReasons[] = {
      {"unapproved", " \u2014 it isn't approved"},
      {"disabled", " \u2014 assistants are off in Settings"},
      {"keychain-unavailable", " \u2014 couldn't check the keyring"},
      {"burst", " \u2014 too many refusals within a minute"},
  };
  std::string text =
      "Refused " + (p.assistant == kNoName ? std::string("an assistant") : std::string(p.assistant));
  // A reason missing from the table still gives the sentence, just without an explanation.
  const std::string_view reason = p.word.substr(kRefused.size());
  for (const Reason& r : kReasons)
    if (r.reason == reason) return text + std::string(r.why);
  return text;
}

}  // namespace

std::optional<std::string> MCPActivity::windowPictureText(std::string_view status, std::string_view app) {
  const std::optional<Parts> p = parts(status);
  // Only the exact word "ok" counts, so a failed or refused picture is not reported as sent.
  if (!p || p->word != "ok" || p->tool != "tarvo_window_image") return std::nullopt;
  return "Sent a picture of " + std::string(app) + " to " + std::string(p->assistant);
}

std::optional<MCPActivity::Line> MCPActivity::line(std::string_view status) {
  const std::optional<Parts> p = parts(status);
  if (!p) return std::nullopt;
  if (p->word == "ok") return Line{Outcome::answered, toolText(*p, true)};
  if (p->word == "busy")
    return Line{Outcome::busy, toolText(*p, false) + " \u2014 Tarvo was busy with another capture"};
  // Must come before the general "error:" test, which also matches a timeout and would drop the
  // "in time".
  if (p->word == "error:timeout") return Line{Outcome::failed, toolText(*p, false) + " in time"};
  if (p->word.starts_with(kError)) return Line{Outcome::failed, toolText(*p, false)};
  if (p->word.starts_with(kRefused)) return Line{Outcome::refused, refusedText(*p)};
  return std::nullopt;
}

}  // namespace tarvo
