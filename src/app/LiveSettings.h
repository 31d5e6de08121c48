#pragma once
// The settings page's environment on this desktop: the permission checks, the autostart entry,
// Chrome's DevTools check, the sign-in screens' environment, the updater and the shortcuts.
#include "app/HubPages.h"
#include "ui/settings/SettingsView.h"

namespace tarvo {

SettingsView::Environment liveSettingsEnvironment(const HubPageBackends& backends);

}  // namespace tarvo
