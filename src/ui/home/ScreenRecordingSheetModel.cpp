/*
 * Turns each answer into stored flags and, for "Allow", at most one call to the system, then
 * closes the sheet; `preferences` must be set before either answer, while the callbacks may be
 * empty.
 */
#include "ui/home/ScreenRecordingSheetModel.h"

#include <nlohmann/json.hpp>

#include "platform/prefs/Preferences.h"

namespace tarvo {

ScreenRecordingCardState buildScreenRecordingCardState(bool granted) {
  return {.showsSwitchHint = !granted};
}

void ScreenRecordingSheetModel::allow() {
  preferences->set(kScreenRecordingCardSeenKey, true);
  const bool granted = screenRecordingGranted && screenRecordingGranted();
  if (granted) {
    // Access already granted counts as asked, so if it is later withdrawn, "Allow" leads to the
    // settings.
    preferences->set(kScreenRecordingRequestedKey, true);
  } else if (preferences->boolOr(kScreenRecordingRequestedKey, false)) {
    if (openPane) openPane();  // the system asks only once: its settings are the way on
  } else {
    preferences->set(kScreenRecordingRequestedKey, true);
    if (requestScreenRecording) requestScreenRecording();
  }
  if (onClose) onClose();
}

void ScreenRecordingSheetModel::notNow() {
  preferences->set(kScreenRecordingCardSeenKey, true);
  if (onClose) onClose();
}

}  // namespace tarvo
