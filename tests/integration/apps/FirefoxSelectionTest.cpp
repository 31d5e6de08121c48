// Firefox ESR read through the accessibility reader: the document that holds the focus shows each
// paragraph as one embedded-object mark, and the selection the user made sits on the paragraphs;
// the press gives the selected text itself.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/Polling.h"
#include "../support/TextFiles.h"
#include "capture/AXCapture.h"
#include "capture/CapturePipeline.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

using testing::ChildProcess;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);

const std::string kFirst =
    "The first paragraph of the page is long enough for the selection threshold: lapwing.";
const std::string kSecond = "The second one closes the page: curlew.";

TEST(FirefoxSelection, ASelectionInAPageIsTheSelectedText) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(a11y.isProcessTrusted());
  ASSERT_TRUE(a11y.start());
  const auto dir = testing::scratchFolder() / ("firefox-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "profile");
  testing::writeFile(dir / "page.html",
                     "<!doctype html><title>Birds</title><p>" + kFirst + "</p><p>" + kSecond + "</p>");
  ChildProcess firefox("firefox-esr", {"--no-remote", "--profile", (dir / "profile").string(),
                                       "file://" + (dir / "page.html").string()});
  ASSERT_TRUE(firefox.error().empty());
  auto app = testing::waitForApplication(a11y, firefox.pid());
  ASSERT_NE(app, nullptr) << "Firefox never showed a window";
  FakeWorkspace workspace;
  workspace.setFrontmost(RunningApplication{"firefox-esr", "Firefox ESR", static_cast<int>(firefox.pid())});
  AXCapture reader(a11y, workspace);
  // Keys may land before the page takes the keyboard, and a read straight after them has caught
  // the selection still growing (one paragraph of two): sent again until the whole selection reads.
  std::optional<Capture> result;
  const bool selected = testing::waitUntil(
      [&] {
        ChildProcess keys("xdotool", {"key", "--delay", "30", "ctrl+a"});
        (void)keys.waitForExit(10);
        const auto start = std::chrono::steady_clock::now();
        result = reader.capture(Seconds(testing::productBudget(CapturePipeline::kAccessibilityBudget)));
        const bool right = result && result->selectionOnly && result->text == kFirst + "\n" + kSecond;
        testing::notePress("firefox-esr", right, std::chrono::steady_clock::now() - start);
        return right;
      },
      90);
  EXPECT_TRUE(selected) << "the whole selection was never read; the reader last gave: "
                        << (result && result->selectionOnly ? "the selection " : "not a selection ")
                        << (result && result->text ? *result->text : std::string("(nothing)"));
}

}  // namespace
}  // namespace tarvo
