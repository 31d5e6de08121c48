#pragma once
// Which Hub page shows and which settings section the settings page scrolls to next. Main thread only.
#include <array>
#include <optional>
#include <string_view>

#include <QObject>

#include "ui/state/SettingsSection.h"

namespace tarvo {

enum class HubSection { home, settings, help };

inline constexpr std::array<HubSection, 3> kAllHubSections = {HubSection::home, HubSection::settings,
                                                              HubSection::help};

inline std::string_view rawValue(HubSection s) {
  switch (s) {
    case HubSection::home:
      return "home";
    case HubSection::settings:
      return "settings";
    case HubSection::help:
      return "help";
  }
  return "home";
}

inline std::optional<HubSection> hubSectionFromRawValue(std::string_view raw) {
  for (auto s : kAllHubSections)
    if (rawValue(s) == raw) return s;
  return std::nullopt;
}

// Every write emits its signal, changed or not (the views re-render from the current values).
// Pages are built anew on every switch: they connect with themselves as the context, so their
// connections go with them.
class HubSelection final : public QObject {
  Q_OBJECT
 public:
  HubSelection() = default;

  HubSection current() const { return current_; }
  void setCurrent(HubSection s) {
    current_ = s;
    emit currentChanged();
  }
  std::optional<SettingsSection> pendingSettingsSection() const { return pending_; }
  void setPendingSettingsSection(std::optional<SettingsSection> s) {
    pending_ = s;
    emit pendingSectionChanged();
  }
  // The connections to currentChanged and pendingSectionChanged.
  int observerCount() const;

 signals:
  void currentChanged();
  void pendingSectionChanged();
  // The user asked to run set-up again.
  void runSetupAgain();

 private:
  HubSection current_ = HubSection::home;
  std::optional<SettingsSection> pending_;
};

}  // namespace tarvo
