/*
 * Turns saved captures into the items an assistant can read back. Two overloads of items
 * cooperate: one fills in the captures folder and the retention setting, the other filters what
 * CaptureStore lists by age and count. Each kept capture has its header cut off the body by
 * textAfterHeader, and contentItem later joins header and text again for the reply.
 */
#include "assistants/MCPRecent.h"

#include <algorithm>
#include <chrono>

#include "history/CaptureStore.h"
#include "support/Text.h"

namespace tarvo {

std::string MCPRecent::textAfterHeader(std::string_view body, std::string_view header) {
  // Characters are grapheme clusters, as the header was counted when it was split off.
  const std::size_t drop = text::graphemeCount(header);
  // The prefix is cut from the body itself, so its byte length fits the body even when the
  // header's characters have other widths.
  const std::string prefix = text::graphemePrefix(body, drop);
  std::string_view rest = body.substr(std::min(prefix.size(), body.size()));
  if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  return std::string(rest);
}

std::vector<MCPRecent::Item> MCPRecent::items(PreferenceDomain& preferences, std::int64_t limit, Date now) {
  if (limit < 1) return {};
  return items(limit, now, CaptureStore::folder(), CaptureRetention::current(preferences));
}

std::vector<MCPRecent::Item> MCPRecent::items(std::int64_t limit, Date now,
                                              const std::filesystem::path& folder,
                                              CaptureRetention retention) {
  if (limit < 1) return {};
  const auto window = retention.windowSeconds();
  // With no window nothing may be shown, so the folder is not even listed.
  if (!window) return {};
  const std::int64_t count = std::min(limit, kMaxItems);
  const Date oldest = now - std::chrono::seconds(*window);
  std::vector<Item> out;
  for (const SavedCapture& capture : CaptureStore::list(folder)) {
    if (static_cast<std::int64_t>(out.size()) >= count) break;
    // Strictly older is skipped: a capture exactly as old as the window stays.
    if (capture.timestamp < oldest) continue;
    out.push_back({capture.header, textAfterHeader(capture.body, capture.header), capture.app,
                   capture.timestamp, capture.id});
  }
  return out;
}

Json MCPRecent::contentItem(const Item& item, bool includeCaptureID) {
  std::string text = item.header + "\n" + item.text;
  if (includeCaptureID && !item.id.empty()) text += "\ncapture_id: " + item.id;
  return Json{{"type", "text"}, {"text", std::move(text)}};
}

}  // namespace tarvo
