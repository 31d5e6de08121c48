#pragma once
// Recent saved captures as assistants see them: the newest capture files inside the retention
// window, at most ten, each split into its header line and its text. Only reads; never prunes.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "assistants/MCPProtocol.h"
#include "assistants/MCPRequestContext.h"
#include "history/CaptureRetention.h"
#include "support/Types.h"

namespace tarvo {

struct MCPRecent {
  using Item = MCPRecentItem;
  static constexpr std::int64_t kMaxItems = 10;

  // Newest first; the captures folder and the "captureRetention" preference as they are now.
  static std::vector<Item> items(PreferenceDomain& preferences, std::int64_t limit, Date now);
  static std::vector<Item> items(std::int64_t limit, Date now, const std::filesystem::path& folder,
                                 CaptureRetention retention);

  // The recent tool's text content object for one item.
  static Json contentItem(const Item& item, bool includeCaptureID);

  // `body` without as many leading characters as `header` has, then without one leading LF.
  static std::string textAfterHeader(std::string_view body, std::string_view header);
};

}  // namespace tarvo
