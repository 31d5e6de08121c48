#pragma once
// Posted by the Hub's controller on NotificationCenter::defaultCenter() with no object; the home
// and settings pages start and stop their refresh timers on them. Here, below the pages, so a page
// hears its window without knowing the Hub.
#include <string_view>

namespace tarvo {

inline constexpr std::string_view kHubWindowDidShow = "Tarvo.hubWindowDidShow";
inline constexpr std::string_view kHubWindowWillClose = "Tarvo.hubWindowWillClose";

}  // namespace tarvo
