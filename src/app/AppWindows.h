#pragma once
// The two windows the delegate opens, as it needs them. The real Hub and onboarding windows
// implement these; until they exist the composition root uses placeholder windows.
#include <functional>

#include "ui/hub/HubSelection.h"

namespace tarvo {

inline constexpr std::string_view kHubWindowDidShow = "Tarvo.hubWindowDidShow";
inline constexpr std::string_view kHubWindowWillClose = "Tarvo.hubWindowWillClose";

class HubWindow {
 public:
  virtual ~HubWindow() = default;
  virtual HubSelection& selection() = 0;
  // Sets the selection to `section`, shows the window, raises it and posts kHubWindowDidShow.
  virtual void show(HubSection section) = 0;
  virtual bool isVisible() const = 0;
  // Runs when the window is about to close, after kHubWindowWillClose was posted.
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
