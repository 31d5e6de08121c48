/*
 * Converts a capture path to its stored text and back, and to a separate label for the user.
 * Labels are for display and do not parse back: "Text" gives none.
 */
#include "core/Capture.h"

namespace tarvo {

std::string_view rawValue(CapturePath path) {
  switch (path) {
    case CapturePath::ax:
      return "ax";
    case CapturePath::chrome:
      return "chrome";
    case CapturePath::screenshot:
      return "screenshot";
  }
  // Only a value outside the three enumerators gets here; it reads as ax.
  return "ax";
}

std::optional<CapturePath> capturePathFromRawValue(std::string_view raw) {
  if (raw == "ax") return CapturePath::ax;
  if (raw == "chrome") return CapturePath::chrome;
  if (raw == "screenshot") return CapturePath::screenshot;
  return std::nullopt;
}

std::string_view displayLabel(CapturePath path) {
  switch (path) {
    case CapturePath::ax:
      return "Text";
    case CapturePath::chrome:
      return "Chrome";
    case CapturePath::screenshot:
      return "Screenshot";
  }
  return "Text";
}

}  // namespace tarvo
