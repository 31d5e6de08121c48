#pragma once
// The Hub and onboarding windows as the delegate sees them, each carrying the main menu.
#include <memory>
#include <vector>

#include "app/AppWindows.h"
#include "app/StatusMenuModel.h"
#include "ui/onboarding/OnboardingRootView.h"

namespace tarvo {

std::unique_ptr<HubWindow> makeHubWindow(const std::vector<MainMenuSection>& mainMenu);
std::unique_ptr<OnboardingWindow> makeOnboardingWindow(const std::vector<MainMenuSection>& mainMenu,
                                                       OnboardingRootView::Environment environment);

}  // namespace tarvo
