// Firefox ESR read through the accessibility reader with two tabs: the document of the tab in the
// background stays in the tree, and a press on the short page in front must not carry it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

const std::string kFront =
    "The short page in front holds only this sentence, long enough to be read as the window.";
const std::string kHidden = "ptarmigan";

TEST(FirefoxBackgroundTab, APressCarriesNothingOfABackgroundTab) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(a11y.isProcessTrusted());
  ASSERT_TRUE(a11y.start());
  const auto dir = testing::scratchFolder() / ("firefox-tabs-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "profile");
  std::string article = "<!doctype html><title>Article</title><h1>Birds of the fell</h1>";
  for (int i = 0; i < 12; ++i) {
    article += "<p>Paragraph " + std::to_string(i + 1) + " of the background article: the " + kHidden +
               " keeps to the high ground all winter.</p>";
  }
  testing::writeFile(dir / "article.html", article);
  testing::writeFile(dir / "short.html", "<!doctype html><title>Short</title><p>" + kFront + "</p>");
  // The article loads first; the short page opens in a new tab in front of it, handed to the
  // running browser by a second start with the same profile.
  const std::vector<std::string> profile = {"--profile", (dir / "profile").string()};
  ChildProcess firefox("firefox-esr", {profile[0], profile[1], "file://" + (dir / "article.html").string()});
  ASSERT_TRUE(firefox.error().empty());
  auto app = testing::waitForApplication(a11y, firefox.pid());
  ASSERT_NE(app, nullptr) << "Firefox never showed a window";
  ASSERT_TRUE(testing::waitUntil(
      [&] {
        auto window = app->element(ax::kFocusedWindow);
        auto title = window ? window->text(ax::kTitle) : std::nullopt;
        return title && title->starts_with("Article");
      },
      90))
      << "the article never showed";
  ChildProcess tab("firefox-esr",
                   {profile[0], profile[1], "--new-tab", "file://" + (dir / "short.html").string()});
  ASSERT_TRUE(tab.error().empty());
  FakeWorkspace workspace;
  workspace.setFrontmost(RunningApplication{"firefox-esr", "Firefox ESR", static_cast<int>(firefox.pid())});
  AXCapture reader(a11y, workspace);
  // The page may still be loading: pressed again until a press reads it.
  std::optional<Capture> result;
  const bool front = testing::waitUntil(
      [&] {
        result = reader.capture(Seconds(testing::productBudget(CapturePipeline::kAccessibilityBudget)));
        return result && result->text && result->text->find(kFront) != std::string::npos;
      },
      90);
  ASSERT_TRUE(front) << "no press read the short page; the reader gave: "
                     << (result && result->text ? *result->text : std::string("(nothing)"));
  EXPECT_EQ(result->text->find(kHidden), std::string::npos) << *result->text;
  EXPECT_EQ(result->windowTitle.find("Article"), std::string::npos) << result->windowTitle;
}

}  // namespace
}  // namespace tarvo
