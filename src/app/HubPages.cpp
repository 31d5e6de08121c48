#include "app/HubPages.h"

#include "app/HomePageServices.h"
#include "app/LiveSettings.h"
#include "platform/ax/Accessibility.h"
#include "ui/help/HelpView.h"

namespace tarvo {

HubRootView::PageFactory hubPageFactory(HubPageBackends backends) {
  return [backends](HubSection section, HubSelection& selection, QWidget* parent) -> QWidget* {
    switch (section) {
      case HubSection::home:
        return new HomePage(selection, liveHomePageServices(backends), std::nullopt, parent);
      case HubSection::help: {
        auto trusted = [accessibility = backends.accessibility] { return accessibility->isProcessTrusted(); };
        return new HelpView(HelpServices::live(HelpDiagnosticsSources::live(trusted), *backends.pasteboard),
                            parent);
      }
      case HubSection::settings:
        return new SettingsView(selection, liveSettingsEnvironment(backends), parent);
    }
    return nullptr;
  };
}

}  // namespace tarvo
