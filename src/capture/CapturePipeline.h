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

  // Seams with production defaults.
  std::function<bool()> screenCapturePermitted = [] { return true; };
  std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
  std::function<bool()> keepOnly = [] { return isKeepOnly(); };
  std::function<void(const TimingRow&)> appendRow = [](const TimingRow& row) {
    TimingRow::appendToTimingsFile(row);
  };
};

class CapturePipeline {
 public:
  static constexpr double kChromeBudget = 1.0;
  static constexpr double kAccessibilityBudget = 0.7;
  static constexpr double kScreenshotBudget = 0.5;
  static constexpr std::size_t kThinTextCharacters = 80;

  // Runs on a worker thread; hops to MainExecutor::shared() for each claim and flash.
  static TimingRow run(const CapturePipelineInputs& inputs);
};

}  // namespace tarvo
