/*
 * Checks how desktop entry text becomes an entry, how ids are aliased, how windows are matched to
 * installed entries, and which folders are searched. The parsing and alias tests work on literals.
 * The fixture tests write small entry files into two temporary folders and query one
 * DesktopEntries object over both, so precedence and re-indexing run against real files. The last
 * test changes the process environment and puts it back.
 */
#include "platform/workspace/linux/DesktopEntries.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// Creates missing parent folders first, which the entry in the "kde" subfolder needs. The stream
// is a temporary, so the file is flushed and closed before the function returns and a lookup right
// after sees the whole contents.
void write(const fs::path& file, const std::string& contents) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
}

// `extra` lands after the Name line inside the same group, so it must consist of whole lines, each
// with its own newline.
std::string entry(const std::string& name, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\n" + extra;
}

// The locale falls back step by step: de_AT.UTF-8 loses its codeset and matches Name[de_AT], de_DE
// has no exact key and takes Name[de], and fr_FR, C and the empty locale take the plain Name. "New
// Window" belongs to a later group and must not replace the name. The spaces around StartupWMClass
// and its value must be trimmed.
TEST(DesktopEntryParsing, TakesNameForTheLocaleAndSkipsOtherGroups) {
  const std::string text =
      "# comment\n[Desktop Entry]\nName=Text Editor\nName[de]=Texteditor\nName[de_AT]=Editor (AT)\n"
      "StartupWMClass = Mousepad \n[Desktop Action new]\nName=New Window\n";
  struct Case {
    std::string locale, name;
  };
  for (const Case& c : std::vector<Case>{{"de_AT.UTF-8", "Editor (AT)"},
                                         {"de_DE.UTF-8", "Texteditor"},
                                         {"fr_FR", "Text Editor"},
                                         {"C", "Text Editor"},
                                         {"", "Text Editor"}}) {
    auto e = parseDesktopEntry(text, "x", c.locale);
    ASSERT_TRUE(e) << c.locale;
    EXPECT_EQ(e->name, c.name) << c.locale;
    EXPECT_EQ(e->startupWMClass, "Mousepad");
  }
}

TEST(DesktopEntryParsing, HiddenOrGrouplessFilesAreNoEntries) {
  EXPECT_FALSE(parseDesktopEntry(entry("A", "Hidden=true\n"), "a", ""));
  EXPECT_FALSE(parseDesktopEntry("Name=A\n", "a", ""));
  // The doubled backslashes put the two-character escapes \t and \s into the file text, while \xff
  // is one raw byte that cannot occur in UTF-8.
  auto e = parseDesktopEntry("[Desktop Entry]\nName=Tab\\tName\\s\xff\n", "a", "");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "Tab\tName \xEF\xBF\xBD");  // escapes undone, invalid UTF-8 replaced
}

// Both spellings of google-chrome are listed because a window class may be capitalised where the
// entry id is not. An id without an alias, and the empty id, must come back unchanged.
TEST(DesktopEntryAliases, ChromeChromiumAndThisApplication) {
  struct Case {
    std::string id, bundle;
  };
  for (const Case& c : std::vector<Case>{{"google-chrome", "com.google.Chrome"},
                                         {"Google-chrome", "com.google.Chrome"},
                                         {"chromium", "com.google.Chrome"},
                                         {"chromium-browser", "com.google.Chrome"},
                                         {"tarvo-ai", "com.tarvoai.mac"},
                                         {"org.xfce.mousepad", "org.xfce.mousepad"},
                                         {"", ""}}) {
    EXPECT_EQ(aliasedBundleID(c.id), c.bundle) << c.id;
  }
}

// The folders are declared before `entries`, whose initialiser reads their paths. `entries` is
// also constructed before SetUp writes the files, so the tests depend on the folders being scanned
// at lookup time, not in the constructor.
class DesktopEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write(user.path() / "org.example.Override.desktop", entry("User Override"));
    write(system.path() / "org.example.Override.desktop", entry("System Version"));
    write(system.path() / "org.xfce.mousepad.desktop", entry("Mousepad"));
    write(system.path() / "chromium.desktop", entry("Chromium", "StartupWMClass=chromium\n"));
    write(system.path() / "tool.desktop", entry("Tool By Class", "StartupWMClass=ToolWindow\n"));
    write(system.path() / "kde" / "kwrite.desktop", entry("KWrite"));
    write(user.path() / "masked.desktop", entry("Masked", "Hidden=true\n"));
    write(system.path() / "masked.desktop", entry("Should Not Show"));
  }
  TempDir user, system;
  DesktopEntries entries{{user.path(), system.path()}, "en_US.UTF-8"};
};

// Each row is one way to a match or a fallback. Without an installed entry the identifier is the
// GTK id or else the class, after aliasing, and the name is the class as the window gave it:
// Google-chrome becomes com.google.Chrome but keeps its own name. A window that says nothing
// yields two empty strings, and the pid is passed through.
TEST_F(DesktopEntriesTest, IdentifiesWindowsByTheirEntry) {
  struct Case {
    WindowIdentity window;
    std::string bundle, name;
  };
  for (const Case& c : std::vector<Case>{
           {{"org.xfce.mousepad", "mousepad", "Mousepad"}, "org.xfce.mousepad", "Mousepad"},
           {{"", "mousepad", "Mousepad"}, "org.xfce.mousepad", "Mousepad"},  // last id component
           {{"", "chromium", "Chromium"}, "com.google.Chrome", "Chromium"},
           {{"", "tool", "ToolWindow"}, "tool", "Tool By Class"},
           {{"", "kde-kwrite", "KWrite-ish"}, "kde-kwrite", "KWrite"},  // subfolder ids use '-'
           {{"org.example.Override", "", ""}, "org.example.Override", "User Override"},
           {{"", "unknown-app", "UnknownApp"}, "UnknownApp", "UnknownApp"},
           {{"", "google-chrome", "Google-chrome"}, "com.google.Chrome", "Google-chrome"},
           {{"", "tarvo-ai", "tarvo-ai"}, "com.tarvoai.mac", "tarvo-ai"},
           {{"org.gnome.Missing", "missing", "Missing"}, "org.gnome.Missing", "Missing"},
           {{"", "", ""}, "", ""},
       }) {
    RunningApplication app = entries.identify(c.window, 42);
    EXPECT_EQ(app.bundleID, c.bundle) << c.window.wmInstance << "/" << c.window.gtkApplicationId;
    EXPECT_EQ(app.localizedName, c.name) << c.window.wmInstance << "/" << c.window.gtkApplicationId;
    EXPECT_EQ(app.pid, 42);
  }
}

// The user folder comes first and holds the hidden entry, so the visible one in the system folder
// must stay unreachable. The window's name then falls back to its class, "masked", not "Should Not
// Show".
TEST_F(DesktopEntriesTest, AHiddenEntryMasksTheSameIdLaterInTheList) {
  EXPECT_FALSE(entries.entry("masked"));
  EXPECT_EQ(entries.identify({"", "masked", "masked"}, 1).localizedName, "masked");
}

TEST_F(DesktopEntriesTest, NewlyInstalledEntriesAreFound) {
  EXPECT_EQ(entries.identify({"", "newapp", "NewApp"}, 1).localizedName, "NewApp");
  // The folder's modification time must change for the re-scan; make sure it does.
  fs::last_write_time(system.path(), fs::last_write_time(system.path()) - std::chrono::seconds(10));
  // This lookup lets the index take note of the backdated folder time. Writing the new file then
  // moves that time to the present, a difference of about ten seconds that even a coarse file
  // clock shows.
  EXPECT_EQ(entries.identify({"", "newapp", "NewApp"}, 1).localizedName, "NewApp");
  write(system.path() / "newapp.desktop", entry("New Application"));
  EXPECT_EQ(entries.identify({"", "newapp", "NewApp"}, 1).localizedName, "New Application");
}

TEST(DesktopEntriesDirs, FollowTheXdgVariables) {
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"}) {
    const char* v = std::getenv(name);
    // The value is copied because setenv may invalidate the pointer getenv returned. An unset
    // variable is kept as nullopt, distinct from one set to an empty string.
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  setenv("XDG_DATA_HOME", "/h/data", 1);
  // The relative item must be dropped, while /a and /b keep their order behind the data home
  // folder.
  setenv("XDG_DATA_DIRS", "/a:relative:/b", 1);
  EXPECT_EQ(DesktopEntries::standardApplicationDirs(),
            (std::vector<fs::path>{"/h/data/applications", "/a/applications", "/b/applications"}));
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DesktopEntries::standardApplicationDirs(),
            (std::vector<fs::path>{"/home/u/.local/share/applications", "/usr/local/share/applications",
                                   "/usr/share/applications"}));
  // The checks above are EXPECT, not ASSERT, so a failure still reaches this loop and later tests
  // see the environment they started with.
  for (const auto& s : saved) {
    if (s.value) {
      setenv(s.name.c_str(), s.value->c_str(), 1);
    } else {
      unsetenv(s.name.c_str());
    }
  }
}

}  // namespace
}  // namespace tarvo
