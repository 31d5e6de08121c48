#pragma once
// The set-up window: a fixed 640x560 window titled "Set up Tarvo", made hidden and shown by its
// owner. Finishing marks set-up complete, runs onFinished, then closes the window; closing
// (finished or by the close button) runs onClose. Main thread only.
#include <functional>
#include <memory>

#include "ui/onboarding/OnboardingRootView.h"

class QMainWindow;

namespace tarvo {

class OnboardingWindowController {
 public:
  explicit OnboardingWindowController(const OnboardingServices& services);
  ~OnboardingWindowController();
  OnboardingWindowController(const OnboardingWindowController&) = delete;
  OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

  // Shows the window (restoring it when minimised) and raises it.
  void show();
  bool isVisible() const;

  QMainWindow& window();
  OnboardingRootView& rootView() { return *root_; }

  // Runs once set-up finishes, after "onboardingComplete" was set and before the window closes.
  std::function<void()> onFinished;
  // Runs whenever the window is about to close.
  std::function<void()> onClose;

 private:
  void finish();
  void windowWillClose();

  // Tells callbacks still running whether the controller has gone meanwhile.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  PreferenceDomain& preferences_;
  std::unique_ptr<QMainWindow> window_;
  OnboardingRootView* root_ = nullptr;
};

}  // namespace tarvo
