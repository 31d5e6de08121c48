#pragma once
// A picture of the window of the application the user was just in, for an assistant: the user's
// switch, the readiness test, the target choice and its verification against the running
// applications, and the optional check against a referenced capture. The picture itself, scaled
// to its limit, comes from the screenshot reader (ScreenshotCapture::windowImage).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistants/MCPRequestContext.h"
#include "platform/workspace/Workspace.h"
#include "support/Types.h"

namespace tarvo {

class PreferenceDomain;

inline constexpr std::string_view kWindowPictureEnabledKey = "mcpWindowPictureEnabled";

// What a picture is taken with. Production: the "readScreensAsImages" preference, the screen
// preflight, the workspace's running applications read on the GUI thread, and the screenshot
// reader's window image.
struct WindowPictureEnvironment {
  std::function<bool()> imageReadingEnabled;
  std::function<bool()> screenCapturePermitted;
  std::function<std::vector<RunningApplication>()> runningApplications;
  std::function<std::optional<Bytes>(int pid)> windowImage;
};

struct WindowPicture {
  struct RunningTarget {
    int pid = 0;
    std::string bundleID;
    std::string name;
    bool operator==(const RunningTarget&) const = default;
  };

  // The "mcpWindowPictureEnabled" preference; absent means on.
  static bool isEnabled(PreferenceDomain& preferences);
  // None when a picture may be taken.
  static std::optional<WindowPictureError> readiness(const WindowPictureEnvironment& environment);
  static WindowPictureOutcome take(const WindowPictureEnvironment& environment,
                                   const std::optional<std::string>& captureAppName,
                                   const std::vector<AppActivation>& history,
                                   const std::optional<std::string>& frontmostBundleID,
                                   const std::string& ownBundleID);
  // The running application behind a recorded activation; none when it quit or its process id
  // now belongs to another program.
  static std::optional<RunningTarget> runningTarget(const AppActivation& target,
                                                    const std::vector<RunningApplication>& running);
};

}  // namespace tarvo
