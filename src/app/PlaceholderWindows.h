#pragma once
// Stand-in Hub and onboarding windows with the real windows' titles, sizes and callbacks, used
// until the window pages exist. Each carries the main menu.
#include <memory>

#include "app/AppWindows.h"
#include "app/StatusMenuModel.h"

namespace tarvo {

std::unique_ptr<HubWindow> makePlaceholderHub(const std::vector<MainMenuSection>& mainMenu);
std::unique_ptr<OnboardingWindow> makePlaceholderOnboarding(const std::vector<MainMenuSection>& mainMenu);

}  // namespace tarvo
