#pragma once
// An assistant's capture: on the shared capture gate, choose the application the user was in
// before the assistant, read its window with the hotkey's readers aimed at it (it is not in front:
// the assistant is), keep only readings of that application, frame it through the relay and split
// the framed text into header and text.
// Writes no capture file, no footer and no last-capture text; the tool writes the row and flashes.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assistants/MCPRequestContext.h"
#include "capture/CaptureGate.h"
#include "core/Capture.h"
#include "relay/Framer.h"
#include "support/Clock.h"

namespace tarvo {

// Passes the inner reader's capture on only when it comes from the expected application.
class TargetVerifiedSource final : public CaptureSource {
 public:
  TargetVerifiedSource(CaptureSource& inner, std::string expectedBundleID)
      : inner_(inner), expectedBundleID_(std::move(expectedBundleID)) {}
  std::optional<Capture> capture(Seconds timeout) override;

 private:
  CaptureSource& inner_;
  std::string expectedBundleID_;
};

// The readers and the framer of one capture, built afresh for each run.
struct MCPCaptureReaders {
  std::shared_ptr<CaptureSource> chrome;
  std::shared_ptr<CaptureSource> accessibility;
  std::shared_ptr<CaptureSource> screenshot;
  std::shared_ptr<Framing> framer;
  bool imageReadingEnabled = true;
};

struct MCPCaptureEnvironment {
  // The readers of one run, aimed at the target's process.
  std::function<MCPCaptureReaders(const AppActivation& target)> makeReaders;
  // The process's gate when null.
  CaptureGate* gate = nullptr;
  // Clears the clipboard and sets the plain text (production hops to the GUI thread).
  std::function<void(const std::string& text)> writePasteboard;
  const Clock* clock = &Clock::system();
};

struct MCPCapture {
  static constexpr double kChromeBudget = 1.0;
  static constexpr double kAccessibilityBudget = 0.7;
  static constexpr double kScreenshotBudget = 0.5;
  static constexpr std::size_t kThinTextCharacters = 80;

  // Call from a worker thread; blocks until the run ends, is refused as busy or times out.
  static MCPCaptureResult run(const MCPCaptureEnvironment& environment,
                              const std::vector<AppActivation>& history,
                              const std::optional<std::string>& frontmostBundleID,
                              const std::string& ownBundleID, bool copy);
  // The operation run under the gate.
  static MCPCaptureResult capture(const MCPCaptureEnvironment& environment,
                                  const std::vector<AppActivation>& history,
                                  const std::optional<std::string>& frontmostBundleID,
                                  const std::string& ownBundleID);
  // The newest entry that is neither the frontmost application (none counts as "") nor this one.
  static std::optional<AppActivation> chooseTarget(const std::vector<AppActivation>& history,
                                                   const std::optional<std::string>& frontmostBundleID,
                                                   const std::string& ownBundleID);
  static void copyToPasteboard(const MCPCaptureEnvironment& environment, const MCPCaptureResult& result,
                               bool copy);
};

}  // namespace tarvo
