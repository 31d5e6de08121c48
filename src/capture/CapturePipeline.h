#pragma once
// The body of one capture press after the gate admitted it: read, maybe retry as a screenshot,
// frame, deliver, flash, log and save. Every visible effect follows its own claim of the hold on
// the main thread, so a press whose hold timed out leaves no trace but the gate's own row.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/CaptureGate.h"
#include "capture/ClipboardOutput.h"
#include "core/Capture.h"
#include "core/TimingRow.h"
#include "relay/Framer.h"

namespace tarvo {

struct CapturePipelineInputs {
  std::optional<std::string> frontmostBundleID;
  std::string frontmostName = "unknown";
  CaptureSource* chromeSource = nullptr;
  CaptureSource* accessibilitySource = nullptr;
  CaptureSource* screenshotSource = nullptr;
  Framing* framer = nullptr;
  // The framer's user-name provider (the fallback header names the user too).
  std::function<std::optional<std::string>()> userNameProvider;
  ClipboardTarget* clipboard = nullptr;
  bool readScreensAsImages = true;
  std::function<void()> onFlashSuccess;
  std::function<void()> onFlashWarning;
  std::shared_ptr<CaptureHold> hold;
};

// What a press reads and writes besides its sources: the clock, the output mode, the screen
// permission and the timings log. Called on the press's worker. Every caller hands in its own, so
// no press reaches the real log or settings unless it was given them.
class PressEnvironment {
 public:
  virtual ~PressEnvironment() = default;
  virtual Date now() = 0;
  // The capture is kept in memory only; the clipboard is left alone.
  virtual bool keepOnly() = 0;
  virtual bool screenCapturePermitted() = 0;
  virtual void appendRow(const TimingRow& row) = 0;
  // The settings a kept capture is saved by.
  virtual PreferenceDomain& preferences() = 0;
};

class CapturePipeline {
 public:
  static constexpr double kChromeBudget = 1.0;
  static constexpr double kAccessibilityBudget = 0.7;
  static constexpr double kScreenshotBudget = 0.5;
  static constexpr std::size_t kThinTextCharacters = 80;

  // Runs on a worker thread; hops to MainExecutor::shared() for each claim and flash.
  static TimingRow run(const CapturePipelineInputs& inputs, PressEnvironment& environment);
};

}  // namespace tarvo
