// LibreOffice Writer (VCL's GTK 3 plugin, so it talks AT-SPI) read through the accessibility
// reader: a selected paragraph gives exactly the selection, and a short document is read as text
// within the product's budget although the window holds over a thousand closed menu entries.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/Office.h"
#include "capture/AXCapture.h"
#include "capture/CapturePipeline.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

using testing::ChildProcess;
using Clock = std::chrono::steady_clock;

const std::string kFirst =
    "Alpha opens the short document and is long enough to pass the reader's own thresholds.";
const std::string kSecond =
    "Beta is the paragraph the user selects, long enough for the selection threshold too.";
const std::string kThird = "Gamma closes it.";

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);

std::string writeDocument(const std::filesystem::path& path) {
  std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
  <text:p>)" << kFirst << "</text:p>\n  <text:p>"
                      << kSecond << "</text:p>\n  <text:p>" << kThird << R"(</text:p>
 </office:text></office:body>
</office:document>
)";
  return path.string();
}

// Polls `ready` every 50 ms until it holds or `seconds` pass.
bool pollFor(double seconds, const std::function<bool()>& ready) {
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class WriterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a11y_.isProcessTrusted());
    ASSERT_TRUE(a11y_.start());  // focus events from Writer's first moment on
    const auto dir =
        testing::scratchFolder() / ("writer-" + std::to_string(getpid()) + "-" + std::to_string(++runs_));
    std::filesystem::create_directories(dir);
    writer_ = testing::startOffice("--writer", dir, writeDocument(dir / "short.fodt"));
    ASSERT_TRUE(writer_->error().empty()) << writer_->error();
    // Ready once the document's window is the focused one and its text is on the bus. Writer's
    // own start is not under test: the bound is a loaded two-core machine's, not a quiet one's.
    ASSERT_TRUE(pollFor(testing::kThirdPartyStart.count(), [&] {
      const pid_t pid = testing::office(writer_->pid());
      if (pid <= 0) return false;
      app_ = a11y_.applicationElement(pid);
      if (!app_) return false;
      workspace_.setFrontmost(RunningApplication{"libreoffice-writer", "LibreOffice Writer", pid});
      auto window = app_->element(ax::kFocusedWindow);
      if (!window || window->text(ax::kTitle).value_or("").find("short") == std::string::npos) return false;
      auto focused = app_->element(ax::kFocusedUIElement);
      return focused != nullptr;
    })) << "Writer never showed short.fodt as its focused window with a focused element on the "
           "accessibility bus within "
        << testing::kThirdPartyStart.count() << " s (soffice.bin "
        << (testing::office(writer_->pid()) > 0 ? "running" : "not started") << ")";
  }

  std::optional<Capture> capture(double seconds) {
    AXCapture reader(a11y_, workspace_);
    return reader.capture(Seconds(seconds));
  }

  static inline int runs_ = 0;
  ax::AtspiAccessibility a11y_;
  FakeWorkspace workspace_;
  std::unique_ptr<ChildProcess> writer_;
  ax::ElementRef app_;
};

TEST_F(WriterFixture, SelectedParagraphGivesExactlyTheSelection) {
  // Keys may arrive before the document view takes the keyboard: sent again until they land.
  std::optional<Capture> result;
  const bool selected = pollFor(60, [&] {
    ChildProcess keys("xdotool", {"key", "--delay", "30", "ctrl+Home", "ctrl+Down", "ctrl+shift+Down"});
    (void)keys.waitForExit(10);
    return pollFor(3, [&] {
      result = capture(5);
      return result && result->selectionOnly;
    });
  });
  ASSERT_TRUE(result);
  ASSERT_TRUE(selected) << "no selection read; the reader gave: " << result->text.value_or("(nothing)");
  EXPECT_EQ(result->text, kSecond);

  // Through a dialog and back: Writer claims the paragraph again and then the pane around it.
  auto title = [&] {
    auto window = app_->element(ax::kFocusedWindow);
    return window ? window->text(ax::kTitle).value_or("") : std::string();
  };
  const std::string documentTitle = title();
  ASSERT_TRUE(pollFor(30, [&] {
    ChildProcess keys("xdotool", {"key", "ctrl+h"});
    (void)keys.waitForExit(10);
    return pollFor(3, [&] { return title() != documentTitle; });
  })) << "the Find and Replace dialog never showed";
  ASSERT_TRUE(pollFor(30, [&] {
    ChildProcess keys("xdotool", {"key", "Escape"});
    (void)keys.waitForExit(10);
    return pollFor(3, [&] { return title() == documentTitle; });
  })) << "the dialog never closed";
  ASSERT_TRUE(pollFor(10,
                      [&] {
                        result = capture(5);
                        return result && result->selectionOnly;
                      }))
      << "after the dialog the reader gave: " << (result ? result->text.value_or("(no text)") : "(nothing)");
  EXPECT_EQ(result->text, kSecond);

  // A reader started after the focus moved has seen no focus event: it finds the focused
  // paragraph itself, below the focused pane and inside the document that manages its paragraphs.
  // Without a focused pane that search goes through the whole window (up to 800 elements, eight
  // levels deep), within the time one read of the press may take: the product's in its own build,
  // stretched under the sanitizers, which spend three times as long on each message.
  ax::AtspiAccessibility late;
  auto app = late.applicationElement(testing::office(writer_->pid()));
  ASSERT_NE(app, nullptr);
  app->setMessagingTimeout(static_cast<float>(testing::productBudget(AXCapture::kMessagingTimeout)));
  auto focused = app->element(ax::kFocusedUIElement);
  ASSERT_NE(focused, nullptr) << "the focused paragraph was not found";
  EXPECT_EQ(focused->text(ax::kSelectedText), kSecond);
}

TEST_F(WriterFixture, ShortDocumentIsReadAsTextWithinTheProductBudget) {
  // The pipeline's budget; the document's text may reach the bus a little after the window.
  std::optional<Capture> result;
  const bool read = pollFor(30, [&] {
    const auto start = Clock::now();
    result = capture(testing::productBudget(CapturePipeline::kAccessibilityBudget));
    const bool right = result && result->text && result->text->find(kThird) != std::string::npos;
    testing::notePress("libreoffice-writer", right, Clock::now() - start);
    return right;
  });
  ASSERT_TRUE(read) << "the reader gave: " << (result ? result->text.value_or("(no text)") : "(nothing)");
  EXPECT_NE(result->text->find(kFirst), std::string::npos) << *result->text;
  EXPECT_NE(result->text->find(kSecond), std::string::npos) << *result->text;
}

// Closed menus are no part of what the window shows: the window's tree as read leaves them out.
TEST_F(WriterFixture, WindowTreeLeavesOutMenusThatAreNotShowing) {
  auto window = app_->element(ax::kFocusedWindow);
  ASSERT_NE(window, nullptr);
  int menuEntries = 0;
  int visited = 0;
  std::function<void(const ax::ElementRef&, int)> walk = [&](const ax::ElementRef& e, int depth) {
    if (!e || depth > 40) return;
    ++visited;
    const auto role = e->text(ax::kRole).value_or("");
    if (role == "ATSPIMenuItem" || role == "ATSPICheckMenuItem" || role == "ATSPIRadioMenuItem")
      ++menuEntries;
    for (const auto& child : e->elements(ax::kChildren).value_or(std::vector<ax::ElementRef>{})) {
      walk(child, depth + 1);
    }
  };
  walk(window, 0);
  EXPECT_GT(visited, 10);
  EXPECT_EQ(menuEntries, 0) << "of " << visited << " elements";
}

}  // namespace
}  // namespace tarvo
