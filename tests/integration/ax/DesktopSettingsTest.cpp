// Reading a window leaves the desktop's accessibility settings as they were: the switches on the
// accessibility bus and what the bus launcher saved. Runs with the keyfile settings backend
// (TARVO_DESKTOP_GSETTINGS_BACKEND=keyfile), so that saved settings can be read back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "capture/AXCapture.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::TestWindowProcess;

// A missing or unreadable file gives an empty string, which the test's search for the saved switch
// then turns into a failure.
std::string contents(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Reads one property of org.a11y.Status over the session bus. None stands for an error, a 5 s
// timeout or a value that is not a boolean, so a failed read cannot pass for false.
std::optional<bool> statusFlag(const QString& name) {
  auto m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                          "Get");
  m.setArguments({"org.a11y.Status", name});
  auto reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  const QVariant v = qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
  if (v.typeId() != QMetaType::Bool) return std::nullopt;
  return v.toBool();
}

TEST(DesktopSettings, CaptureLeavesTheAccessibilitySwitchesAndTheSavedSettingsAlone) {
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // static.
  static int argc = 1;
  static char name[] = "it_DesktopSettingsTest";
  static char* argv[] = {name, nullptr};
  QCoreApplication qt(argc, argv);

  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  const fs::path keyfile = fs::path(config) / "glib-2.0/settings/keyfile";
  const std::string savedBefore = contents(keyfile);
  // The desktop's own switch went to the keyfile: the launcher saves there.
  ASSERT_NE(savedBefore.find("toolkit-accessibility=true"), std::string::npos)
      << "run with TARVO_DESKTOP_GSETTINGS_BACKEND=keyfile; keyfile: " << savedBefore;
  const auto enabledBefore = statusFlag("IsEnabled");
  const auto screenReaderBefore = statusFlag("ScreenReaderEnabled");
  // Pinning both starting values also rules out none; otherwise two failed reads would compare
  // equal at the end.
  ASSERT_EQ(enabledBefore, true);
  ASSERT_EQ(screenReaderBefore, false);

  const std::string document =
      "A capture reads this window through the accessibility bus, and the desktop's settings stay "
      "exactly as the user left them.";
  const char* scratch = std::getenv("TARVO_DESKTOP_DIR");
  const fs::path file =
      fs::path(scratch ? scratch : "/tmp") / ("settings-" + std::to_string(getpid()) + ".txt");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // window's program opens it.
  std::ofstream(file) << document;
  TestWindowProcess window({"--text", file.string(), "--title", "Settings Test"});
  ASSERT_TRUE(window.ready()) << window.error();

  ax::AtspiAccessibility a11y;
  FakeWorkspace workspace;
  workspace.setFrontmost(RunningApplication{"tarvo-test-window", "Test Window", window.pid()});
  AXCapture reader(a11y, workspace);
  // The window reaches the accessibility bus a moment after it shows: poll.
  std::optional<Capture> result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    result = reader.capture(Seconds(5));
    // An early capture may be missing or lack the text; polling goes on until the whole document
    // is found.
    if (result && result->text && result->text->find(document) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(result && result->text && result->text->find(document) != std::string::npos);

  // The window and the reader are still alive here, so the comparison covers the settings during
  // use, not after a clean-up. The keyfile is compared whole, so a change to another saved setting
  // fails too.
  EXPECT_EQ(statusFlag("IsEnabled"), enabledBefore);
  EXPECT_EQ(statusFlag("ScreenReaderEnabled"), screenReaderBefore);
  EXPECT_EQ(contents(keyfile), savedBefore);
}

}  // namespace
}  // namespace tarvo
