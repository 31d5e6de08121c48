/*
 * Converts the output mode to and from its stored name and puts the footer on outgoing text, first
 * cutting line breaks off the end one at a time until none is left.
 */
#include "capture/ClipboardOutput.h"

#include "platform/prefs/Preferences.h"

namespace tarvo {

namespace {

// Length in bytes of a line break that ends `s` (CR LF counts as one), else 0.
std::size_t trailingLineBreak(std::string_view s) {
  if (s.empty()) return 0;
  const char last = s.back();
  if (last == '\n') return s.size() >= 2 && s[s.size() - 2] == '\r' ? 2 : 1;
  if (last == '\v' || last == '\f' || last == '\r') return 1;
  // The whole sequence is compared because its last byte also ends other characters: "Å" is C3 85
  // and has to stay intact.
  if (s.ends_with("\xC2\x85")) return 2;                                     // U+0085
  if (s.ends_with("\xE2\x80\xA8") || s.ends_with("\xE2\x80\xA9")) return 3;  // U+2028, U+2029
  return 0;
}

}  // namespace

std::string_view rawValue(OutputMode mode) {
  switch (mode) {
    case OutputMode::clipboard:
      return "clipboard";
    case OutputMode::keepOnly:
      return "keepOnly";
  }
  return "clipboard";
}

std::optional<OutputMode> outputModeFromRawValue(std::string_view raw) {
  if (raw == "clipboard") return OutputMode::clipboard;
  if (raw == "keepOnly") return OutputMode::keepOnly;
  return std::nullopt;
}

bool isKeepOnly(PreferenceDomain& preferences) {
  // A missing value counts as not keepOnly, so the clipboard mode is the default.
  auto value = preferences.string(kOutputModeKey);
  return value && *value == rawValue(OutputMode::keepOnly);
}

std::string OutputText::appendingFooter(std::string_view text) {
  // Tested before any stripping, so a second call adds nothing.
  if (text.ends_with(kFooter)) return std::string(text);
  while (std::size_t n = trailingLineBreak(text)) text.remove_suffix(n);
  std::string out(text);
  out += "\n\n";
  out += kFooter;
  return out;
}

}  // namespace tarvo
