#pragma once
// One reading of a window, which reader made it, and the interface every screen reader implements.
#include <optional>
#include <string>
#include <string_view>

#include "support/Types.h"

namespace tarvo {

// Written into logs and saved-capture headers by its raw text; do not rename the cases' texts.
enum class CapturePath { ax, chrome, screenshot };

// "ax", "chrome", "screenshot".
std::string_view rawValue(CapturePath path);
// Exact, case-sensitive match of a raw text; anything else gives none.
std::optional<CapturePath> capturePathFromRawValue(std::string_view raw);
// What the user sees: "Text", "Chrome", "Screenshot".
std::string_view displayLabel(CapturePath path);

// A plain value: it refers to no platform object and is copied freely.
struct Capture {
  std::string appName;
  std::string bundleID;
  std::string windowTitle;
  std::optional<std::string> url;
  CapturePath path = CapturePath::ax;
  bool selectionOnly = false;
  std::optional<std::string> text;
  std::optional<Bytes> imageJPEG;
  // The reader found the pane with keyboard focus, so a missing or empty text means that pane is
  // really empty rather than unread.
  bool focusedPaneIdentified = false;

  bool operator==(const Capture&) const = default;
};

// A screen reader. capture() blocks the calling worker thread for at most about `timeout` (the
// reader enforces its own budget) and never fails: nothing found, a missing permission or a spent
// budget all give none. Never call it on the main thread.
class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  virtual std::optional<Capture> capture(Seconds timeout) = 0;
};

}  // namespace tarvo
