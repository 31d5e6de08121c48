#pragma once
// What the Hub's sidebar shows for each page, and how a row choice becomes a page.
#include <optional>
#include <string_view>

#include "ui/state/HubSelection.h"

namespace tarvo {

inline std::string_view sidebarLabel(HubSection s) {
  switch (s) {
    case HubSection::home:
      return "Home";
    case HubSection::settings:
      return "Settings";
    case HubSection::help:
      return "Help";
  }
  return "Home";
}

// The symbol names the product's artwork uses.
inline std::string_view sidebarSymbol(HubSection s) {
  switch (s) {
    case HubSection::home:
      return "house";
    case HubSection::settings:
      return "gearshape";
    case HubSection::help:
      return "questionmark.circle";
  }
  return "house";
}

inline std::optional<HubSection> sectionAtRow(int row) {
  if (row < 0 || row >= static_cast<int>(kAllHubSections.size())) return std::nullopt;
  return kAllHubSections[static_cast<std::size_t>(row)];
}

inline int rowOf(HubSection s) {
  for (std::size_t i = 0; i < kAllHubSections.size(); ++i)
    if (kAllHubSections[i] == s) return static_cast<int>(i);
  return 0;
}

// A row choice writes the selection only when it names another page: choosing the shown row
// publishes nothing, and losing the row (a click in the list's empty area) is ignored.
inline bool chooseSidebarRow(HubSelection& selection, std::optional<HubSection> chosen) {
  if (!chosen || *chosen == selection.current()) return false;
  selection.setCurrent(*chosen);
  return true;
}

}  // namespace tarvo
