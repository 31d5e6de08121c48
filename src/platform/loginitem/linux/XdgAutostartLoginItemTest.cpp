/*
 * Checks the autostart entry from two sides: the text built for an executable path, and the file
 * appearing and disappearing as the login item is switched on and off. The second test sets
 * XDG_CONFIG_HOME to a temporary folder before it touches the item, so the entry lands there and
 * not in the user's own folder.
 */
#include "platform/loginitem/linux/XdgAutostartLoginItem.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/testing/TempDir.h"

namespace tarvo::loginitem {
namespace {

TEST(XdgAutostartLoginItemTest, ExecPathIsQuoted) {
  const std::string text = XdgAutostartLoginItem::entryText("/opt/my \"apps\"/$x/tarvo-ai");
  // With the C++ escapes undone, the path must read "/opt/my \"apps\"/\$x/tarvo-ai".
  EXPECT_NE(text.find("Exec=\"/opt/my \\\"apps\\\"/\\$x/tarvo-ai\"\n"), std::string::npos) << text;
}

TEST(XdgAutostartLoginItemTest, EnableWritesTheEntryAndDisableRemovesIt) {
  const testing::TempDir folder("tarvo-autostart");
  ASSERT_TRUE(folder.ok());
  const std::filesystem::path& root = folder.path();
  ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  XdgAutostartLoginItem item("/usr/bin/tarvo-ai");
  EXPECT_FALSE(item.isEnabled());
  ASSERT_TRUE(item.setEnabled(true));
  EXPECT_TRUE(item.isEnabled());
  EXPECT_EQ(XdgAutostartLoginItem::entryPath(), root / "autostart/tarvo-ai.desktop");
  ASSERT_TRUE(item.setEnabled(false));
  EXPECT_FALSE(item.isEnabled());
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tarvo::loginitem
