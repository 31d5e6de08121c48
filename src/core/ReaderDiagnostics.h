#pragma once
// What the accessibility reader leaves behind about how it found the text of its last call. The
// reader fills them in; saved-capture headers write and read them back, without the reader.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// Counters of one subtree walk, kept for the saved-capture header line.
struct AXWalkCounters {
  std::int64_t visited = 0;
  std::int64_t text = 0;
  std::int64_t capped = 0;
  std::int64_t zero = 0;
  std::int64_t role = 0;
  bool operator==(const AXWalkCounters&) const = default;
};

// Where the text of the last call came from.
enum class AXWalkSource { region, windowNoFocus, windowNoRegion };

inline std::string_view rawValue(AXWalkSource source) {
  switch (source) {
    case AXWalkSource::region:
      return "region";
    case AXWalkSource::windowNoFocus:
      return "window-nofocus";
    case AXWalkSource::windowNoRegion:
      return "window-noregion";
  }
  return "";
}

inline std::optional<AXWalkSource> axWalkSourceFromRaw(std::string_view raw) {
  if (raw == "region") return AXWalkSource::region;
  if (raw == "window-nofocus") return AXWalkSource::windowNoFocus;
  if (raw == "window-noregion") return AXWalkSource::windowNoRegion;
  return std::nullopt;
}

struct AXRegionFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const AXRegionFrame&) const = default;
};

enum class AXTiledPosition { none, nonRightmost, rightmost };

struct AXRegionOutcome {
  std::int64_t qualifyingCandidates = 0;
  bool timedOut = false;
  bool operator==(const AXRegionOutcome&) const = default;
};

struct AXRegionWinner {
  std::int64_t position = 0;
  std::string role;
  AXRegionFrame frame;
  AXTiledPosition tiledPosition = AXTiledPosition::none;
  bool admittedByRootContentRule = false;
  bool operator==(const AXRegionWinner&) const = default;
};

}  // namespace tarvo
