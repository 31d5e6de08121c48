#pragma once
// The Hub and onboarding windows as the delegate sees them, each carrying the main menu.
#include <memory>
#include <vector>

#include "app/AppWindows.h"
#include "app/StatusMenuModel.h"
#include "ui/hub/HubRootView.h"
#include "ui/onboarding/OnboardingRootView.h"

namespace tarvo {

// `pages` builds the page of each section (none, or a null page: a placeholder page); `events`, the
// pages' too, outlives the window.
std::unique_ptr<HubWindow> makeHubWindow(const std::vector<MainMenuSection>& mainMenu,
                                         HubWindowEvents& events, HubRootView::PageFactory pages = {});
std::unique_ptr<OnboardingWindow> makeOnboardingWindow(const std::vector<MainMenuSection>& mainMenu,
                                                       const OnboardingServices& services);

}  // namespace tarvo
