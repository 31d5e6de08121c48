// The real tarvo-ai's tray menu on the headless desktop, trayer as the tray host: its icon clicked
// and a menu item clicked with the pointer open the Hub on that item's page.
#include <gtest/gtest.h>

#include "../support/AtspiDriver.h"
#include "../support/DesktopApp.h"
#include "../support/RelaySignIn.h"

namespace tarvo::testing {
namespace {

struct TrayCase {
  const char* item;
  // Shown on the page the item opens, and a text of the other page that must not show.
  const char* role;
  const char* shown;
  const char* notShown;
};

class TrayMenuTest : public ::testing::TestWithParam<TrayCase> {
 protected:
  void SetUp() override {
    resetLibraryPastSetUp();
    serveAccessibilityTree();
  }
  RelaySignIn relay_;
};

TEST_P(TrayMenuTest, MenuItemOpensTheHubOnItsPage) {
  const TrayCase c = GetParam();
  TrayHost host;
  ASSERT_TRUE(host.ready()) << "trayer showed no panel (scripts/setup installs it)";
  relay_.start();
  auto app = startTarvo();
  ASSERT_FALSE(HasFailure());
  relay_.signIn();
  AtspiDriver driver;
  ASSERT_TRUE(driver.connected());
  auto root = driver.application(app->pid());
  ASSERT_TRUE(root);
  ASSERT_TRUE(openFromTrayMenu(driver, QString::fromUtf8(c.item)));

  ASSERT_TRUE(driver.find(*root, QString::fromUtf8(c.role), QString::fromUtf8(c.shown), 30))
      << c.shown << "; " << driver.texts(*root).size() << " texts shown";
  EXPECT_FALSE(driver.showsText(*root, QString::fromUtf8(c.notShown)));
}

INSTANTIATE_TEST_SUITE_P(Items, TrayMenuTest,
                         ::testing::Values(TrayCase{"Open Tarvo\u2026", "label", "Ready", "Launch at login"},
                                           TrayCase{"Settings\u2026", "check box", "Launch at login",
                                                    "Recent activity"}),
                         [](const auto& info) { return info.index == 0 ? "OpenTarvo" : "Settings"; });

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  return tarvo::testing::runWithCoreApplication(argc, argv);
}
