#pragma once
// The set-up window: a fixed 640x560 window titled "Set up Tarvo", made hidden and shown by its
// owner. Finishing marks set-up complete, emits finished(), then closes the window; closing
// (finished or by the close button) emits willClose(). Main thread only.
#include <memory>

#include <QObject>

#include "ui/onboarding/OnboardingRootView.h"

class QMainWindow;

namespace tarvo {

class OnboardingWindowController final : public QObject {
  Q_OBJECT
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

 signals:
  // Set-up finished, after "onboardingComplete" was set and before the window closes. A listener
  // may let go of the controller.
  void finished();
  // The window is about to close.
  void willClose();

 private:
  void finish();

  // Tells callbacks still running whether the controller has gone meanwhile.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  PreferenceDomain& preferences_;
  std::unique_ptr<QMainWindow> window_;
  OnboardingRootView* root_ = nullptr;
};

}  // namespace tarvo
