// The real tarvo-ai's Help page on the headless desktop: "Copy diagnostics" puts the report on the
// X11 clipboard and "Quit Tarvo" ends the program cleanly. The desktop has no tray host, so the
// Hub is opened by a second start and the page chosen in its sidebar with the pointer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "../support/AtspiDriver.h"
#include "../support/DesktopApp.h"
#include "../support/Polling.h"

namespace tarvo::testing {
namespace {

class HelpPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLibraryPastSetUp();
    serveAccessibilityTree();
  }
};

TEST_F(HelpPageTest, CopyDiagnosticsThenQuit) {
  auto app = startTarvo();
  ASSERT_FALSE(HasFailure());
  startAgain();
  AtspiDriver driver;
  ASSERT_TRUE(driver.connected());
  auto root = driver.application(app->pid());
  ASSERT_TRUE(root);
  ASSERT_TRUE(openSection(driver, *root, QStringLiteral("Help")));

  auto copy = driver.find(*root, QStringLiteral("push button"), QStringLiteral("Copy diagnostics"), 20);
  ASSERT_TRUE(copy) << "the Help page did not open";
  ASSERT_TRUE(driver.press(*copy));
  std::string clipboard;
  waitUntil([&] { return (clipboard = clipboardText()).starts_with("Tarvo AI diagnostics\n"); });
  EXPECT_TRUE(clipboard.starts_with("Tarvo AI diagnostics\nApp version: ")) << clipboard;
  EXPECT_NE(clipboard.find("\nAccount: Signed out\n"), std::string::npos) << clipboard;
  EXPECT_TRUE(clipboard.ends_with("\nRecent timings (app, path, ms, status):\n  (none)")) << clipboard;
  EXPECT_TRUE(driver.waitForText(*root, QStringLiteral("Copied")));

  auto quit = driver.find(*root, QStringLiteral("push button"), QStringLiteral("Quit Tarvo"));
  ASSERT_TRUE(quit);
  ASSERT_TRUE(driver.press(*quit));
  const auto status = app->waitForExit(20);
  ASSERT_TRUE(status) << "still running after Quit Tarvo";
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  return tarvo::testing::runWithCoreApplication(argc, argv);
}
