#pragma once
// The Screen Recording card's two answers. "Allow" remembers that the card was answered, asks the
// system once and opens its settings after that; either answer closes the sheet. On X11 reading
// a window is always allowed, so the card never shows there; its logic is kept for desktops that
// ask. GUI thread.
#include <functional>
#include <string_view>

namespace tarvo {

class PreferenceDomain;

inline constexpr std::string_view kScreenRecordingCardSeenKey = "screenRecordingCardSeen";
inline constexpr std::string_view kScreenRecordingRequestedKey = "screenRecordingRequested";

// What the card shows beyond its fixed texts.
struct ScreenRecordingCardState {
  bool showsSwitchHint = false;  // the settings entry to switch on, and the line under it
  bool operator==(const ScreenRecordingCardState&) const = default;
};

ScreenRecordingCardState buildScreenRecordingCardState(bool granted);

class ScreenRecordingSheetModel {
 public:
  // Asks the system for access; the answer is not waited for.
  std::function<void()> requestScreenRecording;
  // Never prompts.
  std::function<bool()> screenRecordingGranted;
  // Opens the system's screen capture settings; empty where there are none.
  std::function<void()> openPane;
  std::function<void()> onClose;
  PreferenceDomain* preferences = nullptr;

  void allow();
  void notNow();
};

}  // namespace tarvo
