#include "platform/bundle/Bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/Paths.h"

#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    bundle::setResourcesDirectoryForTests(dir_);
  }
  void TearDown() override { bundle::setResourcesDirectoryForTests({}); }
  testing::TempDir temp_{"tarvo-bundle"};
  fs::path dir_ = temp_.path();
};

TEST_F(BundleTest, InfoIsReadAfreshAndMustBeAnObject) {
  EXPECT_FALSE(bundle::info());
  ASSERT_TRUE(paths::atomicWrite(dir_ / "Info.json", R"({"CFBundleShortVersionString": "1.0"})"));
  EXPECT_EQ(bundle::infoValue("CFBundleShortVersionString"), nlohmann::json("1.0"));
  EXPECT_FALSE(bundle::infoValue("Missing"));
  ASSERT_TRUE(paths::atomicWrite(dir_ / "Info.json", R"({"CFBundleShortVersionString": "2.0"})"));
  EXPECT_EQ(bundle::infoValue("CFBundleShortVersionString"), nlohmann::json("2.0"));
  for (const char* bad : {"[1]", "{broken", ""}) {
    ASSERT_TRUE(paths::atomicWrite(dir_ / "Info.json", bad));
    EXPECT_FALSE(bundle::info()) << bad;
  }
}

TEST_F(BundleTest, ResourcesByNameAndTypeStayInsideTheFolder) {
  ASSERT_TRUE(paths::atomicWrite(dir_ / "frame-prompt.txt", "Prompt"));
  ASSERT_TRUE(paths::createPrivateDirectories(dir_ / "icons"));
  ASSERT_TRUE(paths::atomicWrite(dir_ / "icons/tray.svg", "<svg/>"));
  ASSERT_TRUE(paths::atomicWrite(dir_.parent_path() / (dir_.filename().string() + "-secret.txt"), "no"));
  EXPECT_EQ(bundle::resource("frame-prompt", "txt"), dir_ / "frame-prompt.txt");
  EXPECT_EQ(bundle::resourceText("frame-prompt", "txt"), "Prompt");
  EXPECT_EQ(bundle::resourceText("icons/tray", "svg"), "<svg/>");
  EXPECT_FALSE(bundle::resource("frame-prompt", "md"));
  EXPECT_FALSE(bundle::resource("icons", ""));  // a folder is not a resource
  EXPECT_FALSE(bundle::resource("", "txt"));
  EXPECT_FALSE(bundle::resource("../" + dir_.filename().string() + "-secret", "txt"));
  EXPECT_FALSE(bundle::resource("/etc/passwd", ""));
  fs::remove(dir_.parent_path() / (dir_.filename().string() + "-secret.txt"));
}

TEST_F(BundleTest, DefaultLookupUsesTheEnvironmentThenTheExecutable) {
  bundle::setResourcesDirectoryForTests({});
  const char* old = std::getenv("TARVO_RESOURCES_DIR");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TARVO_RESOURCES_DIR", dir_.c_str(), 1);
  EXPECT_EQ(bundle::resourcesDirectory(), dir_);
  unsetenv("TARVO_RESOURCES_DIR");
  auto exeDir = fs::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(bundle::resourcesDirectory(), (exeDir.parent_path() / "share/tarvo").lexically_normal());
  if (saved) setenv("TARVO_RESOURCES_DIR", saved->c_str(), 1);
}

}  // namespace
}  // namespace tarvo
