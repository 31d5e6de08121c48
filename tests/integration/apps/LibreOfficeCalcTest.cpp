// LibreOffice Calc read through the accessibility reader. Its sheet is a table that manages its
// descendants and says it holds 2,147,483,647 cells: a press must neither list them (which keeps
// Calc busy for minutes) nor miss the cells on screen.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/Office.h"
#include "../support/Polling.h"
#include "capture/AXCapture.h"
#include "capture/CapturePipeline.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

using testing::ChildProcess;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);

TEST(LibreOfficeCalc, APressLeavesTheSheetAnsweringAndReadsItsShownCells) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(a11y.isProcessTrusted());
  ASSERT_TRUE(a11y.start());
  const auto dir = testing::scratchFolder() / ("calc-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto calc = testing::startOffice("--calc", dir, testing::writeFruitSheet(dir / "fruit.fods"));
  ASSERT_TRUE(calc->error().empty()) << calc->error();
  FakeWorkspace workspace;
  ax::ElementRef app;
  ASSERT_TRUE(testing::waitUntil(
      [&] {
        const pid_t pid = testing::office(calc->pid());
        if (pid <= 0 || !(app = a11y.applicationElement(pid))) return false;
        workspace.setFrontmost(RunningApplication{"libreoffice-calc", "LibreOffice Calc", pid});
        auto window = app->element(ax::kFocusedWindow);
        return window && window->text(ax::kTitle).value_or("").find("fruit") != std::string::npos &&
               app->element(ax::kFocusedUIElement) != nullptr;
      },
      testing::kThirdPartyStart.count()))
      << "Calc never showed the sheet on the accessibility bus";

  AXCapture reader(a11y, workspace);
  const auto before = std::chrono::steady_clock::now();
  auto pressed = reader.capture(Seconds(testing::productBudget(CapturePipeline::kAccessibilityBudget)));
  const double pressSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  testing::notePress("libreoffice-calc",
                     pressed && pressed->text && pressed->text->find("Medlar") != std::string::npos,
                     std::chrono::steady_clock::now() - before);
  EXPECT_LT(pressSeconds, 3.0) << "the press outlasted its budget";

  // Once Calc has answered a press, the next ones give the cells on screen as text within their
  // budget: the focused region's walk and the window's read the same cells. A loaded machine can
  // still starve one press, so three are made and one must bring the cells.
  std::string lastRead = "nothing read";
  bool cells = false;
  for (int press = 0; press < 3 && !cells; ++press) {
    const auto started = std::chrono::steady_clock::now();
    auto again = reader.capture(Seconds(testing::productBudget(CapturePipeline::kAccessibilityBudget)));
    cells = again && again->text && again->text->find("Quince") != std::string::npos &&
            again->text->find("Medlar") != std::string::npos;
    testing::notePress("libreoffice-calc", cells, std::chrono::steady_clock::now() - started);
    if (again && again->text) lastRead = *again->text;
  }
  EXPECT_TRUE(cells) << "the cells on screen did not come through in three presses: " << lastRead;

  // A window read fetched ahead finds the cells on screen in its own rounds, beside the rest of the
  // window: the walk that follows asks Calc nothing of them (a few of the window's other elements
  // give their description only when asked).
  {
    const auto scope = a11y.beginRead();
    auto window = app->element(ax::kFocusedWindow);
    ASSERT_NE(window, nullptr);
    window->setMessagingTimeout(5);
    window->willReadSubtree(Seconds(30));
    const auto fetched = a11y.callCount();
    std::vector<std::string> lines;
    AXCapture::WalkCounters counters;
    reader.walkSubtree(*window, 0, std::chrono::steady_clock::now() + std::chrono::seconds(30), lines,
                       counters);
    EXPECT_LT(a11y.callCount() - fetched, 20u) << "calls after the fetch, of 400 cells on screen";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Medlar"), lines.end());
  }

  // The user goes on working: a value typed into the first cell is taken at once, and the cursor
  // moves on to the cell below.
  auto first = app->element(ax::kFocusedUIElement);
  ASSERT_NE(first, nullptr);
  ChildProcess keys("xdotool", {"key", "--delay", "30", "4", "2", "1", "7", "Return"});
  ASSERT_TRUE(keys.waitForExit(10).has_value());
  EXPECT_TRUE(testing::waitUntil(
      [&] {
        auto cell = app->element(ax::kFocusedUIElement);
        return cell && ax::AtspiAccessibility::address(*cell) != ax::AtspiAccessibility::address(*first);
      },
      1.0))
      << "Calc never took the typed value";

  // Given time, the cells on screen are read as their texts, empty ones giving nothing.
  auto shown = reader.capture(Seconds(5));
  ASSERT_TRUE(shown && shown->text) << "nothing read";
  for (const char* cell : {"Quince", "Medlar", "4217"})
    EXPECT_NE(shown->text->find(cell), std::string::npos) << cell << " not in: " << *shown->text;
  EXPECT_EQ(shown->text->find("C1"), std::string::npos) << *shown->text;
}

}  // namespace
}  // namespace tarvo
