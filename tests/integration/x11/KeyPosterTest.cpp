// The paste keystroke against the real shortcut grab: a user often lets go of Super before the
// shortcut's key, and while that key is down the keyboard belongs to the grab, not the window.
#include "../support/Polling.h"
#include "platform/keys/linux/XTestKeyPoster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "../ax/ChildProcess.h"
#include "platform/hotkeys/linux/X11GlobalHotkeys.h"
#include "support/ManualExecutor.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::keys {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;
using testing::anyCommandOutput;

std::string clipboard() {
  return anyCommandOutput("xclip -o -selection clipboard 2>/dev/null");
}

struct ReleaseOrder {
  const char* name;
  const char* held;      // xdotool keys after which the shortcut has fired and one key is still down
  const char* released;  // the last key let go, while the paste waits
};

void PrintTo(const ReleaseOrder& order, std::ostream* out) {
  *out << order.name;
}

class KeyPosterTest : public ::testing::TestWithParam<ReleaseOrder> {};

TEST_P(KeyPosterTest, PasteWaitsForTheShortcutsKeysAndReachesTheWindow) {
  const fs::path text = fs::path(std::getenv("HOME")) / "paste-target.txt";
  std::ofstream(text) << "typed:";
  testing::TestWindowProcess target({"--title", "Paste Target", "--text", text.string()});
  ASSERT_TRUE(target.ready());
  // xclip serves the text from the background, as any application owning the clipboard would.
  anyCommandOutput("printf 'pasted-marker' | xclip -selection clipboard -i >/dev/null 2>&1");

  ManualExecutor executor;
  hotkeys::X11GlobalHotkeys hotkeys(executor);
  bool fired = false;
  ASSERT_EQ(
      hotkeys.bind("pasteLast", hotkeys::Shortcut{"semicolon", hotkeys::command}, [&] { fired = true; }),
      hotkeys::GrabOutcome::grabbed);
  anyCommandOutput(std::string("xdotool ") + GetParam().held);
  ASSERT_TRUE(executor.drainUntil([&] { return fired; }, 5));

  std::atomic<bool> waiting = false;
  PostOutcome outcome = PostOutcome::failed;
  std::thread paster([&] {
    XTestKeyPoster poster;
    waiting = true;
    outcome = poster.postPaste(Seconds(10));
  });
  ASSERT_TRUE(waitUntil([&] { return waiting.load(); }, 5));
  anyCommandOutput(std::string("xdotool keyup ") + GetParam().released);
  paster.join();
  ASSERT_EQ(outcome, PostOutcome::posted);

  anyCommandOutput("xdotool key --clearmodifiers ctrl+a ctrl+c");
  EXPECT_TRUE(waitUntil([] { return clipboard().find("typed:") != std::string::npos; }, 5)) << clipboard();
  EXPECT_NE(clipboard().find("pasted-marker"), std::string::npos) << clipboard();
}

INSTANTIATE_TEST_SUITE_P(
    Orders, KeyPosterTest,
    ::testing::Values(ReleaseOrder{"SuperFirst", "keydown super keydown semicolon keyup super", "semicolon"},
                      ReleaseOrder{"KeyFirst", "keydown super keydown semicolon keyup semicolon", "super"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvo::keys
