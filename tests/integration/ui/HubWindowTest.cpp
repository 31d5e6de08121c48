// The real tarvo-ai's windows on the headless desktop, driven over the accessibility bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../support/AtspiDriver.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

class HubWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path home = std::getenv("HOME");
    std::error_code ec;
    fs::remove_all(home / "Library", ec);
    fs::create_directories(home / "Library/Preferences");
    std::ofstream(home / "Library/Preferences/com.tarvoai.mac.json") << R"({"onboardingComplete": true})";
    // Qt serves its accessibility tree without a screen reader running.
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  }
};

TEST_F(HubWindowTest, ASecondStartOpensTheHubWithItsSections) {
  ChildProcess app(buildBinary("tarvo-ai"), {});
  ASSERT_TRUE(app.waitForLine("tarvo-ai: running", 30)) << app.output();
  ChildProcess second(buildBinary("tarvo-ai"), {});
  AtspiDriver driver;
  ASSERT_TRUE(driver.connected());
  auto root = driver.application(app.pid());
  ASSERT_TRUE(root);
  auto settings = driver.find(*root, QStringLiteral("list item"), QStringLiteral("Settings"), 20);
  ASSERT_TRUE(settings) << "texts shown: " << driver.texts(*root).size();
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tarvo::testing::CoreApplicationEnvironment);
  return RUN_ALL_TESTS();
}
