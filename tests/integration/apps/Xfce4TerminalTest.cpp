// xfce4-terminal (GTK 3 with a VTE terminal) read through the accessibility reader: the
// terminal's text comes through, and the labels of its hidden toolbar and menus do not (GTK parks
// hidden widgets far outside the window, one pixel big).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>

#include <optional>
#include <string>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/Polling.h"
#include "capture/AXCapture.h"
#include "capture/CapturePipeline.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

using testing::ChildProcess;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);

TEST(Xfce4Terminal, APressReadsTheTerminalAndNothingHidden) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(a11y.isProcessTrusted());
  ASSERT_TRUE(a11y.start());
  const std::string text =
      "The terminal shows these words, long enough to be read as the window's content: heron77.";
  const std::string file = testing::writeScratch("terminal", text + "\n");
  // --disable-server: a process of its own, whatever other terminal runs on this desktop.
  ChildProcess terminal("xfce4-terminal", {"--disable-server", "--hide-toolbar", "-x", "sh", "-c",
                                           "cat " + file + "; exec sleep 600"});
  ASSERT_TRUE(terminal.error().empty());
  auto app = testing::waitForApplication(a11y, terminal.pid());
  ASSERT_NE(app, nullptr) << "xfce4-terminal never showed a window";
  FakeWorkspace workspace;
  workspace.setFrontmost(
      RunningApplication{"xfce4-terminal", "Xfce Terminal", static_cast<int>(terminal.pid())});
  AXCapture reader(a11y, workspace);
  std::optional<Capture> result;
  const bool read = testing::waitUntil(
      [&] {
        const auto start = std::chrono::steady_clock::now();
        result = reader.capture(Seconds(testing::productBudget(CapturePipeline::kAccessibilityBudget)));
        const bool right = result && result->text && result->text->find("heron77") != std::string::npos;
        testing::notePress("xfce4-terminal", right, std::chrono::steady_clock::now() - start);
        return right;
      },
      20);
  ASSERT_TRUE(read) << "the reader gave: "
                    << (result && result->text ? *result->text : std::string("(nothing)"));
  // The hidden toolbar's and the closed menus' entries.
  for (const char* hidden : {"New Tab", "New Window", "Paste", "Preferences", "Fullscreen"})
    EXPECT_EQ(result->text->find(hidden), std::string::npos) << hidden << " in: " << *result->text;
}

}  // namespace
}  // namespace tarvo
