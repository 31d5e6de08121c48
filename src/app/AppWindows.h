#pragma once
// The two windows the delegate opens, as it needs them (adapters over the window controllers in
// app/Windows.h; fakes in the tests).
#include <functional>

#include "ui/hub/HubWindowController.h"
#include "ui/state/HubSelection.h"

namespace tarvo {

class HubWindow {
 public:
  virtual ~HubWindow() = default;
  virtual HubSelection& selection() = 0;
  // Sets the selection to `section`, shows the window, raises it and says it was shown.
  virtual void show(HubSection section) = 0;
  virtual bool isVisible() const = 0;
  // Runs when the window is about to close, after the controller said so.
  std::function<void()> onClose;
};

class OnboardingWindow {
 public:
  virtual ~OnboardingWindow() = default;
  virtual void show() = 0;
  virtual bool isVisible() const = 0;
  std::function<void()> onFinished;
  std::function<void()> onClose;
};

}  // namespace tarvo
