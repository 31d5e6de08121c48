#pragma once
// The last visible step of a capture: the clipboard target the pipeline writes to, the output
// mode the user chose, and the attribution footer on every text that leaves through the clipboard.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pasteboard/Pasteboard.h"

namespace tarvo {

class PreferenceDomain;

// Callers clear first, then set the text once under the plain-text type.
class ClipboardTarget {
 public:
  virtual ~ClipboardTarget() = default;
  // The clipboard's new change count (callers ignore it).
  virtual std::int64_t clearContents() = 0;
  // True when the text was stored.
  virtual bool setString(std::string_view text, std::string_view type) = 0;
};

// The production target: the desktop clipboard.
class PasteboardClipboardTarget final : public ClipboardTarget {
 public:
  explicit PasteboardClipboardTarget(pasteboard::Pasteboard& pasteboard) : pasteboard_(pasteboard) {}
  std::int64_t clearContents() override { return pasteboard_.clearContents(); }
  bool setString(std::string_view text, std::string_view type) override {
    return pasteboard_.setString(text, type);
  }

 private:
  pasteboard::Pasteboard& pasteboard_;
};

enum class OutputMode { clipboard, keepOnly };

inline constexpr std::string_view kOutputModeKey = "outputMode";
inline constexpr std::array<OutputMode, 2> kAllOutputModes = {OutputMode::clipboard, OutputMode::keepOnly};

// "clipboard", "keepOnly".
std::string_view rawValue(OutputMode mode);
// Exact match only; anything else gives none.
std::optional<OutputMode> outputModeFromRawValue(std::string_view raw);

// True only when "outputMode" holds exactly "keepOnly". Read afresh every call.
bool isKeepOnly(PreferenceDomain& preferences);

namespace OutputText {

inline constexpr std::string_view kFooter = "From Tarvo AI.";

// The text without its trailing line breaks, two line feeds and the footer; a text that already
// ends with the footer is returned unchanged.
std::string appendingFooter(std::string_view text);

}  // namespace OutputText

}  // namespace tarvo
