#pragma once
// The Hub and onboarding windows as the delegate sees them, each carrying the main menu.
#include <functional>
#include <memory>
#include <vector>

#include "app/AppWindows.h"
#include "app/StatusMenuModel.h"
#include "ui/onboarding/OnboardingRootView.h"
#include "ui/settings/SettingsView.h"

namespace tarvo {

// `settings` gives each new settings page its environment (none: a placeholder page).
std::unique_ptr<HubWindow> makeHubWindow(const std::vector<MainMenuSection>& mainMenu,
                                         std::function<SettingsView::Environment()> settings = {});
std::unique_ptr<OnboardingWindow> makeOnboardingWindow(const std::vector<MainMenuSection>& mainMenu,
                                                       OnboardingRootView::Environment environment);

}  // namespace tarvo
