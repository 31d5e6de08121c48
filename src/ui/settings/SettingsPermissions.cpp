/*
 * Turns the two permission states and the read-screens choice into the fields, warning and set-up
 * flags that the permissions section draws.
 */
#include "ui/settings/SettingsPermissions.h"

namespace tarvo {

SettingsPermissions SettingsPermissions::build(bool accessibilityGranted, bool screenRecordingGranted,
                                               bool readScreens) {
  SettingsPermissions p;
  p.accessibility = {.title = QStringLiteral("Accessibility"),
                     .granted = accessibilityGranted,
                     .showsButton = !accessibilityGranted};
  // The permission matters only while reading screens is on. With both false, the row says "Not
  // needed" and shows neither button nor warning.
  const bool missing = readScreens && !screenRecordingGranted;
  p.screenRecording = {
      .title = QStringLiteral("Screen Recording"),
      .granted = screenRecordingGranted,
      .statusText = screenRecordingGranted
                        ? QStringLiteral("Granted")
                        : (readScreens ? QStringLiteral("Off") : QStringLiteral("Not needed")),
      .needsAttention = missing,
      .showsButton = missing,
  };
  p.showsScreenRecordingWarning = missing;
  p.showsScreenRecordingSetUp = missing;
  return p;
}

}  // namespace tarvo
