// The real tarvo-ai's windows on the headless desktop, driven over the accessibility bus.
#include <gtest/gtest.h>

#include "../support/AtspiDriver.h"
#include "../support/DesktopApp.h"

namespace tarvo::testing {
namespace {

TEST(HubWindowTest, ASecondStartOpensTheHubWithItsSections) {
  resetLibraryPastSetUp();
  serveAccessibilityTree();
  auto app = startTarvo();
  ASSERT_FALSE(::testing::Test::HasFailure());
  startAgain();
  AtspiDriver driver;
  ASSERT_TRUE(driver.connected());
  auto root = driver.application(app->pid());
  ASSERT_TRUE(root);
  auto settings = driver.find(*root, QStringLiteral("list item"), QStringLiteral("Settings"), 20);
  ASSERT_TRUE(settings) << "texts shown: " << driver.texts(*root).size();
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  return tarvo::testing::runWithCoreApplication(argc, argv);
}
