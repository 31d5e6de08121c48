#pragma once
// Which Hub page shows and which settings section the settings page scrolls to next. Main thread only.
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/settings/SettingsSection.h"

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

// Observers are called after every write (the views re-render from the current values).
class HubSelection {
 public:
  HubSection current() const { return current_; }
  void setCurrent(HubSection s) {
    current_ = s;
    publish();
  }
  std::optional<SettingsSection> pendingSettingsSection() const { return pending_; }
  void setPendingSettingsSection(std::optional<SettingsSection> s) {
    pending_ = s;
    publish();
  }
  std::function<void()> onRunSetupAgain;

  void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

 private:
  void publish() {
    for (auto& o : observers_) o();
  }
  HubSection current_ = HubSection::home;
  std::optional<SettingsSection> pending_;
  std::vector<std::function<void()>> observers_;
};

}  // namespace tarvo
