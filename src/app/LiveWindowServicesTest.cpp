#include "app/LiveWindowServices.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/ax/FakeAccessibility.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

// The status card's "Open Settings" with Accessibility off does what the Settings row does: it
// turns the desktop's accessibility support on, even where no settings program is installed.
TEST(LiveWindowServicesTest, OpenSettingsForAccessibilityTurnsTheDesktopSupportOn) {
  auto accessibility = std::make_shared<ax::FakeAccessibility>();
  accessibility->trusted = false;
  accessibility->trustAfterRequest = true;
  LiveDesktopPermissions permissions(HubBackends{.accessibility = accessibility});
  auto openPane = [&] {
    permissions.requestAccessibility();
    permissions.openAccessibilityPane();
  };

  // No settings program on the path: nothing is started by this test.
  testing::TempDir empty;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", empty.path().c_str(), 1);
  EXPECT_FALSE(permissions.hasScreenRecordingPane());  // so the screen's button asks nothing
  EXPECT_EQ(accessibility->trustRequests, 0);
  openPane();
  EXPECT_EQ(accessibility->trustRequests, 1);
  EXPECT_TRUE(accessibility->isProcessTrusted());
  openPane();  // already on: not asked again
  EXPECT_EQ(accessibility->trustRequests, 1);
  setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace tarvo
