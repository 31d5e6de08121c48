/*
 * Builds a new Hub page each time a section is asked for, through a factory that keeps its own
 * copy of the services bundle and hands each page the given parent widget.
 */
#include "app/HubPages.h"

#include "ui/help/HelpView.h"
#include "ui/home/HomePage.h"
#include "ui/settings/SettingsView.h"

namespace tarvo {

HubRootView::PageFactory hubPageFactory(const HubServices& services) {
  return [services](HubSection section, HubSelection& selection, QWidget* parent) -> QWidget* {
    switch (section) {
      case HubSection::home:
        return new HomePage(selection, services, std::nullopt, parent);
      case HubSection::help:
        return new HelpView(services, parent);
      case HubSection::settings:
        return new SettingsView(selection, services, parent);
    }
    return nullptr;
  };
}

}  // namespace tarvo
