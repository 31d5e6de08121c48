/*
 * Decides whether a picture of another application's window may be taken, picks the application
 * and returns the PNG with its name. take runs its checks in a fixed order and returns the first
 * error: readiness, a target chosen from the activation history, that target still running, then
 * the optional match with a capture's application name. The image is requested only after all of
 * them pass.
 */
#include "assistants/WindowPicture.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "assistants/MCPCapture.h"
#include "platform/prefs/Preferences.h"

namespace tarvo {

bool WindowPicture::isEnabled(PreferenceDomain& preferences) {
  // An unset key counts as on, but a key that is set and gives no boolean counts as off.
  if (!preferences.value(kWindowPictureEnabledKey)) return true;
  return preferences.boolean(kWindowPictureEnabledKey).value_or(false);
}

std::optional<WindowPictureError> WindowPicture::readiness(const WindowPictureEnvironment& environment) {
  // A callback that is not set counts as a no. With both answers no, the caller gets
  // screenReadingOff and the permission is not queried.
  if (!environment.imageReadingEnabled || !environment.imageReadingEnabled()) {
    return WindowPictureError::screenReadingOff;
  }
  if (!environment.screenCapturePermitted || !environment.screenCapturePermitted()) {
    return WindowPictureError::noScreenRecording;
  }
  return std::nullopt;
}

std::optional<WindowPicture::RunningTarget> WindowPicture::runningTarget(
    const AppActivation& target, const std::vector<RunningApplication>& running) {
  const auto it = std::find_if(running.begin(), running.end(),
                               [&](const RunningApplication& app) { return app.pid == target.pid; });
  if (it == running.end()) return std::nullopt;  // quit (a terminated process is no longer listed)
  // A pid can be reused after a quit, so the bundle ID must match as well; two empty IDs do not
  // count as a match.
  if (it->bundleID.empty() || it->bundleID != target.bundleID) return std::nullopt;
  return RunningTarget{it->pid, target.bundleID, it->localizedName};
}

WindowPictureOutcome WindowPicture::take(const WindowPictureEnvironment& environment,
                                         const std::optional<std::string>& captureAppName,
                                         const std::vector<AppActivation>& history,
                                         const std::optional<std::string>& frontmostBundleID,
                                         const std::string& ownBundleID) {
  if (auto error = readiness(environment)) return std::unexpected(*error);
  const auto target = MCPCapture::chooseTarget(history, frontmostBundleID, ownBundleID);
  if (!target) return std::unexpected(WindowPictureError::noTarget);
  const auto running =
      environment.runningApplications ? environment.runningApplications() : std::vector<RunningApplication>{};
  const auto resolved = runningTarget(*target, running);
  if (!resolved || resolved->bundleID.empty() || resolved->bundleID == ownBundleID) {
    return std::unexpected(WindowPictureError::noTarget);
  }
  // No capture name skips this check; an empty one fails it.
  if (captureAppName && (captureAppName->empty() || *captureAppName != resolved->name)) {
    return std::unexpected(WindowPictureError::captureNotFrontmost);
  }
  auto png = environment.windowImage ? environment.windowImage(resolved->pid) : std::nullopt;
  if (!png || png->empty()) return std::unexpected(WindowPictureError::unavailable);
  return WindowPictureResult{std::move(*png), resolved->name};
}

}  // namespace tarvo
