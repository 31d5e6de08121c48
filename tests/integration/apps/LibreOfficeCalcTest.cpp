// LibreOffice Calc read through the accessibility reader. Its sheet is a table that manages its
// descendants and says it holds 2,147,483,647 cells: a press must neither list them (which keeps
// Calc busy for minutes) nor miss the cells on screen.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/Office.h"
#include "../support/Polling.h"
#include "capture/AXCapture.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

using testing::ChildProcess;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);

std::string writeSheet(const std::filesystem::path& path) {
  std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet><table:table table:name="Fruit">
  <table:table-row><table:table-cell><text:p>Quince</text:p></table:table-cell>
   <table:table-cell><text:p>Medlar</text:p></table:table-cell></table:table-row>
 </table:table></office:spreadsheet></office:body>
</office:document>
)";
  return path.string();
}

TEST(LibreOfficeCalc, APressLeavesTheSheetAnsweringAndReadsItsShownCells) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(a11y.isProcessTrusted());
  ASSERT_TRUE(a11y.start());
  const auto dir = testing::scratchFolder() / ("calc-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto calc = testing::startOffice("--calc", dir, writeSheet(dir / "fruit.fods"));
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
      90))
      << "Calc never showed the sheet on the accessibility bus";

  AXCapture reader(a11y, workspace);
  auto pressed = reader.capture(Seconds(0.7));
  ASSERT_TRUE(pressed) << "the press read nothing";
  ASSERT_TRUE(pressed->text);
  EXPECT_NE(pressed->text->find("Quince"), std::string::npos) << *pressed->text;
  EXPECT_NE(pressed->text->find("Medlar"), std::string::npos) << *pressed->text;

  // The user goes on working: the cursor is on A1; a value typed into A3 shows at once.
  ChildProcess keys("xdotool",
                    {"key", "--delay", "30", "ctrl+Home", "Down", "Down", "4", "2", "1", "7", "Return"});
  ASSERT_TRUE(keys.waitForExit(10).has_value());
  std::optional<Capture> after;
  const bool shown = testing::waitUntil(
      [&] {
        after = reader.capture(Seconds(0.3));
        return after && after->text && after->text->find("4217") != std::string::npos;
      },
      1.0);
  EXPECT_TRUE(shown) << "the typed value never appeared; the reader gave: "
                     << (after && after->text ? *after->text : std::string("(nothing)"));
}

}  // namespace
}  // namespace tarvo
