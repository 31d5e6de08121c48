#pragma once
// What the permissions section shows for Accessibility and Screen Recording, from the three facts
// that decide it.
#include "ui/shared/containers/PermissionRow.h"

namespace tarvo {

struct SettingsPermissions {
  PermissionRow::Fields accessibility;
  PermissionRow::Fields screenRecording;
  bool showsScreenRecordingWarning = false;
  bool showsScreenRecordingSetUp = false;

  static SettingsPermissions build(bool accessibilityGranted, bool screenRecordingGranted, bool readScreens);
};

}  // namespace tarvo
