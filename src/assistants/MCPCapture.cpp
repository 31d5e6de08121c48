/*
 * Picks the application used before the assistant, reads its window and splits the framed reading
 * into a header and a text. `run` enters the gate with two callables: `capture`, which does the
 * reading and framing, and `copyToPasteboard`, which takes its result. Inside `capture`, the
 * target comes from `chooseTarget`, each reading passes through `TargetVerifiedSource`, and what
 * is left goes to the framer. A step that fails ends the run with an error value in the result, so
 * callers check the result before using it.
 */
#include "assistants/MCPCapture.h"

#include <chrono>
#include <variant>

#include "capture/ChromeCapture.h"
#include "support/Text.h"

namespace tarvo {

// The check follows the read, since the reading itself says which application it came from. A
// mismatch looks the same to the caller as no reading at all.
std::optional<Capture> TargetVerifiedSource::capture(Seconds timeout) {
  auto capture = inner_.capture(timeout);
  if (!capture || capture->bundleID != expectedBundleID_) return std::nullopt;
  return capture;
}

// Walks the history from its back, so entries must be ordered oldest first. With Terminal,
// TextEditor, this application and the assistant in front, it passes the last two and returns
// TextEditor.
std::optional<AppActivation> MCPCapture::chooseTarget(const std::vector<AppActivation>& history,
                                                      const std::optional<std::string>& frontmostBundleID,
                                                      const std::string& ownBundleID) {
  const std::string frontmost = frontmostBundleID.value_or(std::string());
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (it->bundleID == frontmost || it->bundleID == ownBundleID) continue;
    return *it;
  }
  return std::nullopt;
}

MCPCaptureResult MCPCapture::capture(const MCPCaptureEnvironment& environment,
                                     const std::vector<AppActivation>& history,
                                     const std::optional<std::string>& frontmostBundleID,
                                     const std::string& ownBundleID) {
  const auto target = chooseTarget(history, frontmostBundleID, ownBundleID);
  if (!target) return std::unexpected(MCPCaptureError::of(MCPCaptureError::Kind::noTarget));
  // With no factory all the readers are null, and the run ends below as `captureUnavailable`.
  const MCPCaptureReaders readers =
      environment.makeReaders ? environment.makeReaders(*target) : MCPCaptureReaders{};
  // Taken after the readers are built, so `totalMs` covers reading and framing but not their
  // construction.
  const auto start = environment.clock->monotonic();

  const bool chrome = target->bundleID == kChromeBundleID;
  // One text reader is tried per run. When Chrome's reader fails, the accessibility reader is not
  // asked; the screenshot is the sole fallback.
  CaptureSource* first = chrome ? readers.chrome.get() : readers.accessibility.get();
  std::optional<Capture> kept;
  if (first) {
    kept = TargetVerifiedSource(*first, target->bundleID)
               .capture(Seconds(chrome ? kChromeBudget : kAccessibilityBudget));
  }
  // No reading, a reading without text and 79 graphemes are all thin; 80 are not.
  const bool thin =
      !kept || !kept->text || text::graphemeCountUpTo(*kept->text, kThinTextCharacters) < kThinTextCharacters;
  if (readers.imageReadingEnabled && thin && readers.screenshot) {
    if (auto shot =
            TargetVerifiedSource(*readers.screenshot, target->bundleID).capture(Seconds(kScreenshotBudget))) {
      // Replaces the thin reading only once a verified screenshot has arrived. If none does, the
      // short text stays in `kept` and is framed.
      kept = std::move(shot);
    }
  }
  if (!kept) return std::unexpected(MCPCaptureError::of(MCPCaptureError::Kind::captureUnavailable));
  if (!readers.framer)
    return std::unexpected(MCPCaptureError::framing(FramingError::of(FramingError::Kind::shape)));

  const FramingOutcome framed = readers.framer->frame(*kept);
  if (!framed) {
    // The framer's error is a variant. Alternatives other than `FramingError` are reported as the
    // `shape` kind.
    if (const auto* error = std::get_if<FramingError>(&framed.error())) {
      return std::unexpected(MCPCaptureError::framing(*error));
    }
    return std::unexpected(MCPCaptureError::framing(FramingError::of(FramingError::Kind::shape)));
  }

  const std::string& whole = framed->text;
  MCPCaptureBlock block;
  block.header = Framer::splitHeader(whole).first;
  // Cuts by the header's length, which relies on the header being the exact start of `whole`. "#
  // Header\n\nBody" leaves "\n\nBody", and dropping one line feed gives "\nBody", so a blank line
  // after the header survives.
  std::string_view rest = std::string_view(whole).substr(block.header.size());
  if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  block.text = std::string(rest);
  const auto elapsed =
      std::chrono::duration<double, std::milli>(environment.clock->monotonic() - start).count();
  // The cast drops the fraction: 12.9 ms is stored as 12.
  block.totalMs = static_cast<std::int64_t>(elapsed);
  block.path = std::string(rawValue(kept->path));
  block.appName = kept->appName;
  return block;
}

// Puts back the line feed that `capture` removed, so the clipboard holds the framed text again.
// With an empty text nothing follows the header, not even a line feed.
void MCPCapture::copyToPasteboard(const MCPCaptureEnvironment& environment, const MCPCaptureResult& result,
                                  bool copy) {
  if (!copy || !result || !environment.writePasteboard) return;
  std::string text = result->header;
  if (!result->text.empty()) text += "\n" + result->text;
  environment.writePasteboard(text);
}

MCPCaptureResult MCPCapture::run(const MCPCaptureEnvironment& environment,
                                 const std::vector<AppActivation>& history,
                                 const std::optional<std::string>& frontmostBundleID,
                                 const std::string& ownBundleID, bool copy) {
  CaptureGate& gate = environment.gate ? *environment.gate : CaptureGate::shared();
  // The worker may outlive this call after a time-out, so it owns copies of everything it reads.
  auto env = std::make_shared<MCPCaptureEnvironment>(environment);
  // Copying is a callable of its own so that the gate can withhold it: after a time-out `capture`
  // may still finish on the worker, but its late result is not copied.
  auto outcome = gate.runExclusive<MCPCaptureResult>(
      [env, history, frontmostBundleID, ownBundleID] {
        return capture(*env, history, frontmostBundleID, ownBundleID);
      },
      [env, copy](const MCPCaptureResult& result) { copyToPasteboard(*env, result, copy); });
  switch (outcome.kind()) {
    case CaptureGate::Exclusive<MCPCaptureResult>::Kind::finished:
      return outcome.value();
    case CaptureGate::Exclusive<MCPCaptureResult>::Kind::busy:
      return std::unexpected(MCPCaptureError::of(MCPCaptureError::Kind::busy));
    // Leaves the switch for the final return, which gives the function a value on every path.
    case CaptureGate::Exclusive<MCPCaptureResult>::Kind::timedOut:
      break;
  }
  return std::unexpected(MCPCaptureError::of(MCPCaptureError::Kind::holdTimedOut));
}

}  // namespace tarvo
