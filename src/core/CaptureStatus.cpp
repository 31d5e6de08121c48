/*
 * Turns a status into its column text, back again, and into a rank for comparison. Writer and
 * parser share the two prefix constants, so a payload comes back unchanged from a round trip.
 */
#include "core/CaptureStatus.h"

namespace tarvo {
namespace {
constexpr std::string_view kFallbackChromePrefix = "fallback:chrome-";
constexpr std::string_view kErrorPrefix = "error:";
}  // namespace

std::optional<CaptureStatus> CaptureStatus::fromStatusString(std::string_view text) {
  if (text == "ok") return ok();
  if (text == "ok-fallbackheader") return okFallbackHeader();
  if (text == "ok-truncatedheader") return okTruncatedHeader();
  if (text == "fallback") return fallback();
  if (text == "busy") return busy();
  // Only the leading prefix is cut and the rest is kept unexamined, even when empty:
  // "fallback:chrome-timeout" gives "timeout", while "fallback:chrome" lacks the dash and gives
  // none.
  if (text.starts_with(kFallbackChromePrefix)) {
    return fallbackChrome(std::string(text.substr(kFallbackChromePrefix.size())));
  }
  if (text.starts_with(kErrorPrefix)) return error(std::string(text.substr(kErrorPrefix.size())));
  return std::nullopt;
}

std::string CaptureStatus::statusString() const {
  switch (kind_) {
    case Kind::ok:
      return "ok";
    case Kind::okFallbackHeader:
      return "ok-fallbackheader";
    case Kind::okTruncatedHeader:
      return "ok-truncatedheader";
    case Kind::fallback:
      return "fallback";
    case Kind::fallbackChrome:
      return std::string(kFallbackChromePrefix) + payload_;
    case Kind::error:
      return std::string(kErrorPrefix) + payload_;
    case Kind::busy:
      return "busy";
  }
  return "busy";
}

int CaptureStatus::severity() const {
  switch (kind_) {
    case Kind::ok:
      return 0;
    case Kind::okFallbackHeader:
      return 1;
    case Kind::okTruncatedHeader:
      return 2;
    case Kind::fallback:
    // Both fallback kinds rank 3, so severity alone cannot tell them apart.
    case Kind::fallbackChrome:
      return 3;
    case Kind::error:
      return 4;
    case Kind::busy:
      return 5;
  }
  // An out-of-range kind ranks as busy, in line with the text statusString() gives it.
  return 5;
}

}  // namespace tarvo
