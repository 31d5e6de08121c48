// The X11 grabs on the headless desktop: a combination held by another client is reported as
// taken, and a synthetic press reaches the handler once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/hotkeys/linux/X11GlobalHotkeys.h"
#include "support/ManualExecutor.h"

namespace tarvo::hotkeys {
namespace {

TEST(GlobalHotkeysTest, AShortcutHeldByAnotherClientIsReportedTaken) {
  ManualExecutor executor;
  X11GlobalHotkeys first(executor);
  X11GlobalHotkeys second(executor);  // its own connection: another client to the server
  const Shortcut shortcut{"apostrophe", command};
  ASSERT_EQ(first.bind("capture", shortcut, [] {}), GrabOutcome::grabbed);
  EXPECT_EQ(second.bind("capture", shortcut, [] {}), GrabOutcome::taken);
  first.unbind("capture");
  EXPECT_EQ(second.bind("capture", shortcut, [] {}), GrabOutcome::grabbed);
}

TEST(GlobalHotkeysTest, UnknownKeysAreRefused) {
  ManualExecutor executor;
  X11GlobalHotkeys hotkeys(executor);
  EXPECT_EQ(hotkeys.bind("capture", Shortcut{"NoSuchKeyName", command}, [] {}), GrabOutcome::unknownKey);
}

TEST(GlobalHotkeysTest, APressFiresOnceOnTheMainThread) {
  ManualExecutor executor;
  X11GlobalHotkeys hotkeys(executor);
  int fired = 0;
  ASSERT_EQ(hotkeys.bind("pasteLast", Shortcut{"semicolon", command}, [&] { ++fired; }),
            GrabOutcome::grabbed);
  ASSERT_EQ(std::system("xdotool keydown super+semicolon keyup semicolon keyup super"), 0);
  EXPECT_TRUE(executor.drainUntil([&] { return fired > 0; }, 5));
  executor.drainUntil([] { return false; }, 0.3);
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace tarvo::hotkeys
