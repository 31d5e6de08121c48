// xfce4-terminal (GTK 3 with a VTE terminal) read through the accessibility reader: the
// terminal's text comes through, and the labels of its hidden toolbar and menus do not (GTK parks
// hidden widgets far outside the window, one pixel big).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include "support/Log.h"

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/Polling.h"
#include "capture/AXCapture.h"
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
        result = reader.capture(Seconds(0.7));
        return result && result->text && result->text->find("heron77") != std::string::npos;
      },
      20);
  {
    tarvo::log::setEnabledCategories(~tarvo::log::Mask{0});
    auto window = app->element(ax::kFocusedWindow);
    std::vector<std::string> lines;
    AXCapture::WalkCounters c;
    reader.walkSubtree(*window, 0, std::chrono::steady_clock::now() + std::chrono::seconds(10), lines, c);
    std::cerr << "DEBUG visited " << c.visited << " text " << c.text << " role " << c.role << " zero "
              << c.zero << "\n";
    for (auto& l : lines) std::cerr << "LINE " << l << "\n";
    std::function<void(ax::ElementRef, int)> dump = [&](ax::ElementRef e, int d) {
      if (d > 12) return;
      auto p = e->point(ax::kPosition);
      auto z = e->size(ax::kSize);
      std::cerr << std::string(d * 2, ' ') << e->text(ax::kRole).value_or("?") << " " << (p ? p->x : -1)
                << "," << (p ? p->y : -1) << " " << (z ? z->width : -1) << "x" << (z ? z->height : -1) << " ["
                << e->text(ax::kTitle).value_or("") << "]\n";
      for (auto& k : e->elements(ax::kChildren).value_or(std::vector<ax::ElementRef>{})) dump(k, d + 1);
    };
    dump(window, 0);
  }
  ASSERT_TRUE(read) << "the reader gave: "
                    << (result && result->text ? *result->text : std::string("(nothing)"));
  // The hidden toolbar's and the closed menus' entries.
  for (const char* hidden : {"New Tab", "New Window", "Paste", "Preferences", "Fullscreen"})
    EXPECT_EQ(result->text->find(hidden), std::string::npos) << hidden << " in: " << *result->text;
}

}  // namespace
}  // namespace tarvo
