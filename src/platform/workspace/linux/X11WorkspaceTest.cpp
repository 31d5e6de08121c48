/*
 * Checks that a workspace without an X server gives empty answers and still accepts and drops
 * observers.
 */
#include "platform/workspace/linux/X11Workspace.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/ManualExecutor.h"

namespace tarvo {
namespace {

TEST(X11WorkspaceOffline, WithoutAnXServerNothingIsFrontmostOrRunning) {
  const char* display = std::getenv("DISPLAY");
  // Copied, because setenv may invalidate the pointer getenv returned.
  const std::optional<std::string> saved = display ? std::optional<std::string>(display) : std::nullopt;
  setenv("DISPLAY", ":9999", 1);  // no server listens there
  {
    // Declared first so that it outlives the workspace, which keeps a reference to it.
    ManualExecutor executor;
    X11Workspace workspace(executor);
    EXPECT_FALSE(workspace.connected());
    EXPECT_FALSE(workspace.frontmostApplication());
    EXPECT_TRUE(workspace.runningApplications().empty());
    auto token = workspace.addActivationObserver([](const RunningApplication&) { FAIL(); });
    workspace.removeActivationObserver(token);
    // This number was never handed out.
    workspace.removeActivationObserver(token + 100);
  }
  if (saved) {
    setenv("DISPLAY", saved->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace
}  // namespace tarvo
