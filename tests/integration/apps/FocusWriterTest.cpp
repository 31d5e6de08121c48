// FocusWriter (Qt 6) read through the accessibility reader. Its tab, its text area and the text
// area's viewport all say they are focused, and the text area tells of losing the focus while it
// still says it has it: a press must give the document alone, without the toolbar or the status
// bar's counts and clock, and the selection alone once one is made.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/AtspiDriver.h"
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

// Long enough that the text area's column, narrower than the window, is read as the document.
const std::string kOpening =
    "The first paragraph of the manuscript opens the story: the heron stood in the shallows of "
    "the estuary and waited while the tide turned and the light went grey over the mud flats.\n"
    "The second paragraph goes on with the walk along the sea wall, past the sluice gates and "
    "the old boat house, to the hide where the counting began at first light.\n"
    "The third paragraph tells of the flocks that came in over the water, turned as one and "
    "settled on the far bank where the samphire grows.";
const std::string kLast =
    "The last paragraph is the one selected, long enough for the selection threshold: plover.";
// What the window shows around the document: the toolbar's buttons and the status bar's counts.
const std::vector<std::string> kAround = {"Themes", "Replace", "Words:", "Paragraphs:"};

// The fields of a capture's header row that say where the text came from.
std::string walkRow() {
  const auto source = AXCapture::lastWalkSource();
  return "walksrc=" + std::string(source ? AXCapture::rawValue(*source) : "none") +
         " region=qualifying:" + std::to_string(AXCapture::lastRegionOutcome().qualifyingCandidates);
}

class FocusWriterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a11y_.isProcessTrusted());
    ASSERT_TRUE(a11y_.start());  // focus events from the editor's first moment on
    const auto dir = testing::scratchFolder() / ("focuswriter-" + std::to_string(getpid()));
    const auto document = dir / "manuscript.txt";
    testing::writeFile(document, kOpening + "\n" + kLast);
    // Its settings, sessions and daily counts in folders of its own, nothing of the desktop's; and
    // its temporary folder, where a running FocusWriter's socket would take the document over.
    std::vector<std::string> args;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
      std::filesystem::create_directories(dir / name);
      args.push_back(std::string(name) + "=" + (dir / name).string());
    }
    args.insert(args.end(), {"focuswriter", document.string()});
    editor_ = std::make_unique<ChildProcess>("env", args);
    ASSERT_TRUE(editor_->error().empty()) << editor_->error();
    app_ = testing::waitForApplication(a11y_, editor_->pid());
    ASSERT_NE(app_, nullptr) << "FocusWriter never showed a window"
                             << (editor_->waitForExit(0) ? " and ended" : "");
    // Ready once its text area has the keyboard: it takes it after loading the document.
    testing::AtspiDriver driver;
    const auto root = driver.application(editor_->pid());
    ASSERT_TRUE(root);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
          const auto text = driver.find(*root, "text", "", 0);
          return text && driver.focused(*text);
        },
        testing::kThirdPartyStart.count()))
        << "FocusWriter's text area never took the keyboard";
    workspace_.setFrontmost(
        RunningApplication{"focuswriter", "FocusWriter", static_cast<int>(editor_->pid())});
  }

  // A press read by `a11y`, noted with its time.
  std::optional<Capture> press(ax::AtspiAccessibility& a11y, bool right(const std::optional<Capture>&)) {
    AXCapture reader(a11y, workspace_);
    const auto start = std::chrono::steady_clock::now();
    auto result = reader.capture(Seconds(testing::productBudget(CapturePipeline::kAccessibilityBudget)));
    testing::notePress("focuswriter", right(result), std::chrono::steady_clock::now() - start);
    return result;
  }

  static void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args{"key", "--delay", "30"};
    args.insert(args.end(), names.begin(), names.end());
    ChildProcess xdotool("xdotool", args);
    (void)xdotool.waitForExit(10);
  }

  ax::AtspiAccessibility a11y_;
  FakeWorkspace workspace_;
  std::unique_ptr<ChildProcess> editor_;
  ax::ElementRef app_;
};

bool documentAlone(const std::optional<Capture>& c) {
  return c && !c->selectionOnly && c->text == kOpening + "\n" + kLast;
}

bool selectionAlone(const std::optional<Capture>& c) {
  return c && c->selectionOnly && c->text == kLast;
}

std::string shown(const std::optional<Capture>& c) {
  if (!c || !c->text) return "(nothing)";
  return (c->selectionOnly ? "the selection " : "") + *c->text;
}

TEST_F(FocusWriterFixture, APressGivesTheDocumentAloneAndTheSelectionAlone) {
  // One reader has followed the focus events from the start; the other is started after them and
  // has to find the focused element itself.
  ax::AtspiAccessibility late;
  const std::pair<const char*, ax::AtspiAccessibility*> readers[] = {{"following the focus events", &a11y_},
                                                                     {"started late", &late}};
  for (auto [name, a11y] : readers) {
    SCOPED_TRACE(name);
    // The document is loaded and on the bus once a press reads its last words.
    std::optional<Capture> result;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
          keys({"ctrl+End"});
          result = press(*a11y, documentAlone);
          return result && result->text && result->text->find(kLast) != std::string::npos;
        },
        testing::kThirdPartyStart.count()))
        << "the document was never read; the reader last gave: " << shown(result);
    EXPECT_TRUE(documentAlone(result)) << walkRow() << ": " << shown(result);
    for (const auto& word : kAround) EXPECT_EQ(result->text->find(word), std::string::npos) << word;

    // Keys may land before the text area takes them: sent again until the selection reads.
    const bool selected = testing::waitUntil(
        [&] {
          keys({"ctrl+End", "shift+Home"});
          result = press(*a11y, selectionAlone);
          return result && result->selectionOnly;
        },
        60);
    EXPECT_TRUE(selected) << "no selection read; " << walkRow() << ": " << shown(result);
    EXPECT_TRUE(selectionAlone(result)) << walkRow() << ": " << shown(result);
  }
}

}  // namespace
}  // namespace tarvo
