// gnome-text-editor (GTK 4) read through the accessibility reader: the first press on a window
// that has just opened must give its document. GTK 4 builds its accessible tree lazily and answers
// its first calls slowly, so nothing here reads below the window before the press.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "capture/AXCapture.h"
#include "capture/CapturePipeline.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/hotkeys/linux/X11GlobalHotkeys.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/ManualExecutor.h"

namespace tarvo {
namespace {

using testing::BusyLoad;
using testing::ChildProcess;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);

constexpr int kWindows = 10;

TEST(GnomeTextEditor, TheFirstPressInANewWindowGetsItsDocument) {
  int right = 0;
  for (int n = 0; n < kWindows; ++n) {
    SCOPED_TRACE("window " + std::to_string(n + 1));
    // A fresh backend each time, as a fresh start of the product would have.
    ax::AtspiAccessibility a11y;
    ASSERT_TRUE(a11y.isProcessTrusted());
    ASSERT_TRUE(a11y.start());
    const std::string text = "Window " + std::to_string(n + 1) +
                             " of the GTK 4 editor holds this document. The first press must copy "
                             "these words and not the labels of the header bar.";
    ChildProcess editor("gnome-text-editor",
                        {"--standalone", testing::writeScratch("gte-" + std::to_string(n), text)});
    ASSERT_TRUE(editor.error().empty());
    auto app = testing::waitForApplication(a11y, editor.pid());
    ASSERT_NE(app, nullptr) << "gnome-text-editor never showed a window";

    FakeWorkspace workspace;
    workspace.setFrontmost(
        RunningApplication{"org.gnome.TextEditor", "Text Editor", static_cast<int>(editor.pid())});
    AXCapture reader(a11y, workspace);
    // The press comes through the product's own grab of its shortcut, as a user's does.
    ManualExecutor executor;
    hotkeys::X11GlobalHotkeys hotkeys(executor);
    bool pressed = false;
    ASSERT_EQ(
        hotkeys.bind("capture", hotkeys::Shortcut{"apostrophe", hotkeys::command}, [&] { pressed = true; }),
        hotkeys::GrabOutcome::grabbed);
    ASSERT_EQ(std::system("xdotool keydown super+apostrophe keyup apostrophe keyup super"), 0);
    ASSERT_TRUE(executor.drainUntil([&] { return pressed; }, 5));
    const std::uint64_t callsBefore = a11y.callCount();
    // Each press on a busy machine, as a user's often is (one busy process per core beside the
    // editor), within the product's own budget for the accessibility reader.
    std::optional<BusyLoad> load(std::in_place, testing::cores(), 30);
    const auto start = std::chrono::steady_clock::now();
    auto result = reader.capture(Seconds(testing::productBudget(CapturePipeline::kAccessibilityBudget)));
    const auto took = std::chrono::steady_clock::now() - start;
    load.reset();
    const std::uint64_t pressCalls = a11y.callCount() - callsBefore;
    // The focused pane's walk and the window's walk read the same elements: each answer is asked
    // for once, so a press costs at most an element's role, children, extents and text for each
    // element of the window.
    auto window = app->element(ax::kFocusedWindow);
    ASSERT_NE(window, nullptr);
    std::vector<std::string> lines;
    AXCapture::WalkCounters all;
    reader.walkSubtree(*window, 0, std::chrono::steady_clock::now() + std::chrono::seconds(30), lines, all);
    EXPECT_LE(pressCalls, static_cast<std::uint64_t>(4 * std::max<std::int64_t>(all.visited, 1)));
    const bool ok = result && result->text && result->text->find(text) != std::string::npos;
    testing::notePress("gnome-text-editor", ok, took);
    const auto source = AXCapture::lastWalkSource();
    EXPECT_TRUE(ok) << "walk " << (source ? AXCapture::rawValue(*source) : std::string_view("none")) << ", "
                    << AXCapture::lastWalkCounters().visited
                    << " elements: " << (result && result->text ? *result->text : std::string("(nothing)"));
    if (ok) ++right;
  }
  EXPECT_EQ(right, kWindows);
}

}  // namespace
}  // namespace tarvo
