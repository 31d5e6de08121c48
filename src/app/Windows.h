#pragma once
// The Hub and onboarding windows as the delegate sees them, each carrying the main menu.
#include <memory>
#include <vector>

#include "app/AppWindows.h"
#include "app/StatusMenuModel.h"
#include "ui/hub/HubRootView.h"

namespace tarvo {

// `makePage` empty: placeholder pages.
std::unique_ptr<HubWindow> makeHubWindow(const std::vector<MainMenuSection>& mainMenu,
                                         HubRootView::PageFactory makePage = {});
std::unique_ptr<OnboardingWindow> makeOnboardingWindow(const std::vector<MainMenuSection>& mainMenu);

}  // namespace tarvo
