#pragma once
// Names X11 windows' applications the way the rest of the product expects: a stable identifier
// (the desktop-entry id, with a few aliases) and a display name (the entry's Name). The installed
// entries are indexed once and re-indexed when an applications folder changes.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/workspace/Workspace.h"

namespace tarvo {

// What a window says about its application; all valid UTF-8, any may be empty.
struct WindowIdentity {
  std::string gtkApplicationId;  // _GTK_APPLICATION_ID
  std::string wmInstance;        // WM_CLASS, first item
  std::string wmClass;           // WM_CLASS, second item
};

struct DesktopEntry {
  std::string id;    // "org.xfce.mousepad"
  std::string name;  // Name, localised when the entry has one for the locale
  std::string startupWMClass;
  std::string icon;            // Icon: a theme icon name or an absolute path
  std::string exec;            // Exec, unescaped once, field codes still in it
  std::filesystem::path path;  // the file it was read from (set by DesktopEntries)
  bool operator==(const DesktopEntry&) const = default;
};

// One [Desktop Entry] group; none for hidden entries or files without the group. `locale` is
// "de_DE" style (may be empty).
std::optional<DesktopEntry> parseDesktopEntry(std::string_view contents, std::string id,
                                              std::string_view locale);

// The product's fixed names for some applications: Chrome and Chromium as "com.google.Chrome",
// this application as "com.tarvoai.mac". Anything else is returned unchanged.
std::string aliasedBundleID(std::string_view id);

class DesktopEntries {
 public:
  // `applicationDirs` in precedence order (the first one holding an id wins).
  DesktopEntries(std::vector<std::filesystem::path> applicationDirs, std::string locale);
  // $XDG_DATA_HOME and $XDG_DATA_DIRS (with their defaults), each with "/applications".
  static std::vector<std::filesystem::path> standardApplicationDirs();
  // The messages locale ("de_DE") from LC_ALL, LC_MESSAGES or LANG.
  static std::string currentLocale();

  // Identifier and name for a window's application (see the header comment). Any thread.
  RunningApplication identify(const WindowIdentity& window, int pid);
  std::optional<DesktopEntry> entry(std::string_view id);

 private:
  struct Index {
    std::vector<DesktopEntry> entries;  // precedence order
    std::unordered_map<std::string, std::size_t> byId;
  };
  void refreshLocked();
  std::optional<DesktopEntry> matchLocked(const WindowIdentity& window) const;

  std::mutex mutex_;
  std::vector<std::filesystem::path> dirs_;
  std::string locale_;
  std::vector<std::filesystem::file_time_type> stamps_;
  bool indexed_ = false;
  Index index_;
};

}  // namespace tarvo
