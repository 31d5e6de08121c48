// The real tarvo-ai's Help page on the headless desktop: "Copy diagnostics" puts the report on the
// X11 clipboard and "Quit Tarvo" ends the program cleanly. The desktop has no tray host, so the
// Hub is opened by a second start and the page chosen in its sidebar with the pointer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/AtspiDriver.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

class HelpPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path home = std::getenv("HOME");
    std::error_code ec;
    fs::remove_all(home / "Library", ec);
    fs::create_directories(home / "Library/Preferences");
    std::ofstream(home / "Library/Preferences/com.tarvoai.mac.json") << R"({"onboardingComplete": true})";
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  }
};

bool clickCentre(const QRect& r) {
  const std::string x = std::to_string(r.x() + r.width() / 2);
  const std::string y = std::to_string(r.y() + r.height() / 2);
  return commandOutput("xdotool mousemove --sync " + x + " " + y + " click 1").has_value();
}

TEST_F(HelpPageTest, CopyDiagnosticsThenQuit) {
  ChildProcess app(buildBinary("tarvo-ai"), {});
  ASSERT_TRUE(app.waitForLine("tarvo-ai: running", 30)) << app.output();
  ChildProcess second(buildBinary("tarvo-ai"), {});
  AtspiDriver driver;
  ASSERT_TRUE(driver.connected());
  auto root = driver.application(app.pid());
  ASSERT_TRUE(root);

  auto help = driver.find(*root, QStringLiteral("list item"), QStringLiteral("Help"), 20);
  ASSERT_TRUE(help);
  auto where = driver.extents(*help);
  ASSERT_TRUE(where && where->width() > 0) << "the sidebar row has no place on the screen";
  ASSERT_TRUE(clickCentre(*where));

  auto copy = driver.find(*root, QStringLiteral("push button"), QStringLiteral("Copy diagnostics"), 20);
  ASSERT_TRUE(copy) << "the Help page did not open";
  ASSERT_TRUE(driver.press(*copy));
  std::string clipboard;
  for (int i = 0; i < 200 && !clipboard.starts_with("Tarvo AI diagnostics\n"); ++i) {
    clipboard = anyCommandOutput("xclip -selection clipboard -o 2>/dev/null");
    if (!clipboard.starts_with("Tarvo AI diagnostics\n")) usleep(50 * 1000);
  }
  EXPECT_TRUE(clipboard.starts_with("Tarvo AI diagnostics\nApp version: ")) << clipboard;
  EXPECT_NE(clipboard.find("\nAccount: Signed out\n"), std::string::npos) << clipboard;
  EXPECT_TRUE(clipboard.ends_with("\nRecent timings (app, path, ms, status):\n  (none)")) << clipboard;
  EXPECT_TRUE(driver.waitForText(*root, QStringLiteral("Copied")));

  auto quit = driver.find(*root, QStringLiteral("push button"), QStringLiteral("Quit Tarvo"));
  ASSERT_TRUE(quit);
  ASSERT_TRUE(driver.press(*quit));
  const auto status = app.waitForExit(20);
  ASSERT_TRUE(status) << "still running after Quit Tarvo";
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tarvo::testing::CoreApplicationEnvironment);
  return RUN_ALL_TESTS();
}
