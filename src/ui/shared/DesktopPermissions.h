#pragma once
// What a window asks of the desktop's permissions and its settings places: the Hub's pages and the
// set-up window share the one live answer (app/LiveWindowServices.h).
#include "capture/ChromeCapture.h"

namespace tarvo {

// The desktop's permissions and its settings places. GUI thread; only the requests may prompt.
class DesktopPermissions {
 public:
  virtual ~DesktopPermissions() = default;
  // Whether this process may read other applications now; bounded.
  virtual bool accessibilityTrusted() = 0;
  // Turns the desktop's support on.
  virtual void requestAccessibility() = 0;
  // The desktop's accessibility settings; nothing where there are none.
  virtual void openAccessibilityPane() = 0;
  virtual bool screenRecordingGranted() = 0;
  virtual void requestScreenRecording() = 0;
  // False where the desktop has no place to allow screen recording or Chrome's connection: no
  // button offers one.
  virtual bool hasScreenRecordingPane() = 0;
  virtual void openScreenRecordingPane() = 0;
  virtual bool hasAutomationPane() = 0;
  virtual void openAutomationPane() = 0;
  // Chrome's DevTools check. Blocks (bounded): run it in the background.
  virtual ChromeJSCheckResult checkChrome() = 0;
};

}  // namespace tarvo
