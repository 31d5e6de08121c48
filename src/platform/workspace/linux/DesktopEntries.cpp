/*
 * Indexes the desktop files of the application folders and uses them to turn a window's class
 * names into an application id and a readable name. entry and identify take the mutex, let
 * refreshLocked rebuild the index if a folder's time stamp changed, and then look things up in it.
 * The order of the folders is their precedence, since the first file found for an id hides later
 * ones. Results are copied out, so callers hold nothing that a later rebuild would invalidate.
 */
#include "platform/workspace/linux/DesktopEntries.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "support/Text.h"

namespace tarvo {
namespace {

// Counts everything met while walking the folders, subfolders and other files included, over all
// folders together.
constexpr std::size_t kMaxEntryFiles = 10000;
constexpr std::uintmax_t kMaxEntryBytes = 256 * 1024;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The escapes a desktop file's string values may hold.
std::string unescape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is; an unknown escape
    // such as \x keeps both characters.
    if (v[i] == '\\' && i + 1 < v.size()) {
      switch (v[++i]) {
        case 's':
          out += ' ';
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case '\\':
          out += '\\';
          break;
        default:
          out += '\\';
          out += v[i];
      }
    } else {
      out += v[i];
    }
  }
  return out;
}

// Gives the name tags to look for, best first. An empty locale, C or POSIX gives none, and so does
// C.UTF-8 once its ending is cut off; the plain Name is then used.
std::vector<std::string> localeKeys(std::string_view locale) {
  // "de_DE.UTF-8@euro" -> "de_DE", "de"
  std::string base(locale.substr(0, locale.find_first_of(".@")));
  std::vector<std::string> keys;
  if (base.empty() || base == "C" || base == "POSIX") return keys;
  keys.push_back(base);
  if (auto underscore = base.find('_'); underscore != std::string::npos)
    keys.push_back(base.substr(0, underscore));
  return keys;
}

// org.gnome.Nautilus gives Nautilus; an id without a dot is returned whole.
std::string lastComponent(std::string_view id) {
  const auto dot = id.rfind('.');
  return std::string(dot == std::string_view::npos ? id : id.substr(dot + 1));
}

}  // namespace

// Reads only the [Desktop Entry] group and returns none when that group is absent or the entry is
// hidden. Other groups, such as those for actions, may have a Name of their own that must not
// replace the application's.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view contents, std::string id,
                                              std::string_view locale) {
  const std::vector<std::string> keys = localeKeys(locale);
  DesktopEntry entry;
  entry.id = std::move(id);
  bool inGroup = false;
  bool sawGroup = false;
  // keys.size() means no localized name has been taken yet; a smaller index is a better match.
  std::size_t bestLocalized = keys.size();  // index into keys of the Name[...] taken so far
  std::string plainName;
  while (!contents.empty()) {
    const auto eol = contents.find('\n');
    std::string_view line = trim(contents.substr(0, eol));
    contents.remove_prefix(eol == std::string_view::npos ? contents.size() : eol + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == "[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    // Trimmed before unescaping, so a space written as \s at either end of the value survives.
    const std::string value = text::sanitizeUtf8(unescape(trim(line.substr(eq + 1))));
    if (key == "Hidden" && value == "true") return std::nullopt;
    if (key == "Name") {
      plainName = value;
    } else if (key.starts_with("Name[") && key.ends_with("]")) {
      // Name[de] has 8 characters: 5 are skipped and 8 - 6 = 2 are taken, which leaves de.
      const std::string_view tag = key.substr(5, key.size() - 6);
      // Stops short of the match already held, so only a better one replaces it. With the keys
      // de_DE and de, Name[de_DE] wins whichever of the two comes first in the file.
      for (std::size_t i = 0; i < keys.size() && i < bestLocalized; ++i) {
        if (tag == keys[i]) {
          entry.name = value;
          bestLocalized = i;
          break;
        }
      }
    } else if (key == "StartupWMClass") {
      entry.startupWMClass = value;
    } else if (key == "Icon") {
      entry.icon = value;
    } else if (key == "Exec") {
      entry.exec = value;
    }
  }
  if (!sawGroup) return std::nullopt;
  if (bestLocalized == keys.size()) entry.name = plainName;
  return entry;
}

std::string aliasedBundleID(std::string_view id) {
  static constexpr std::array<std::string_view, 8> chrome{"google-chrome",      "google-chrome-stable",
                                                          "google-chrome-beta", "google-chrome-unstable",
                                                          "com.google.chrome",  "chromium",
                                                          "chromium-browser",   "org.chromium.chromium"};
  // Lower-cased for the comparison only; an id without an alias comes back with its case
  // unchanged.
  const std::string lower = text::asciiLower(id);
  for (auto name : chrome) {
    if (lower == name) return "com.google.Chrome";
  }
  if (lower == "tarvo-ai") return "com.tarvoai.mac";
  return std::string(id);
}

DesktopEntries::DesktopEntries(std::vector<std::filesystem::path> applicationDirs, std::string locale)
    : dirs_(std::move(applicationDirs)), locale_(std::move(locale)) {}

std::vector<std::filesystem::path> DesktopEntries::standardApplicationDirs() {
  std::vector<std::filesystem::path> dirs;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // Only absolute paths are accepted. A relative XDG_DATA_HOME is treated as unset and falls back
  // to the home folder.
  if (dataHome && *dataHome == '/') {
    dirs.emplace_back(dataHome);
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    dirs.emplace_back(std::filesystem::path(home) / ".local/share");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
  // Empty and relative parts are skipped: /a::b:/c adds /a and /c, in that order.
  while (!list.empty()) {
    const auto colon = list.find(':');
    std::string_view dir = list.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') dirs.emplace_back(std::string(dir));
    list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
  }
  for (auto& d : dirs) d /= "applications";
  return dirs;
}

std::string DesktopEntries::currentLocale() {
  // The first variable that is set and not empty decides, so LC_ALL overrides the other two.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return {};
}

// Call with mutex_ held. Rebuilds the whole index when a listed folder's stamp differs from the
// last time, and otherwise returns at once.
void DesktopEntries::refreshLocked() {
  std::vector<std::filesystem::file_time_type> stamps;
  for (const auto& dir : dirs_) {
    std::error_code ec;
    // A folder that does not exist gives the same minimum stamp each time, so it does not force a
    // rebuild, while its later appearance does.
    stamps.push_back(std::filesystem::last_write_time(dir, ec));
  }
  if (indexed_ && stamps == stamps_) return;
  stamps_ = std::move(stamps);
  indexed_ = true;
  index_ = {};
  std::size_t files = 0;
  for (const auto& dir : dirs_) {
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(
        dir, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      // Keeps what was indexed so far. indexed_ and stamps_ are already set, so the shortened
      // index stays in use until a stamp changes.
      if (++files > kMaxEntryFiles) return;
      // Entries directly in the folder have depth 0, so files up to three subfolders down are
      // read.
      if (it.depth() > 3) {
        it.disable_recursion_pending();
        continue;
      }
      const auto& path = it->path();
      if (path.extension() != ".desktop") continue;
      std::error_code sizeError;
      if (!it->is_regular_file(sizeError) || it->file_size(sizeError) > kMaxEntryBytes || sizeError) continue;
      // The id is the path below the folder without its ending, with slashes turned into dashes:
      // kde/viewer.desktop becomes kde-viewer.
      std::string id = path.lexically_relative(dir).replace_extension().string();
      std::replace(id.begin(), id.end(), '/', '-');
      if (index_.byId.count(id)) continue;  // a folder earlier in the list holds it
      std::ifstream in(path, std::ios::binary);
      std::ostringstream contents;
      contents << in.rdbuf();
      auto entry = parseDesktopEntry(contents.str(), id, locale_);
      // A hidden entry still masks the same id further down the list.
      index_.byId[id] = entry ? index_.entries.size() : SIZE_MAX;
      if (entry) {
        entry->path = path;
        index_.entries.push_back(std::move(*entry));
      }
    }
  }
}

std::optional<DesktopEntry> DesktopEntries::entry(std::string_view id) {
  std::lock_guard lock(mutex_);
  refreshLocked();
  auto it = index_.byId.find(std::string(id));
  // SIZE_MAX marks an id whose file was hidden or had no usable group. It is no index into entries
  // and must be tested before the lookup.
  if (it == index_.byId.end() || it->second == SIZE_MAX) return std::nullopt;
  return index_.entries[it->second];
}

// Call with mutex_ held and the index fresh. Goes from the strongest evidence to the weakest and
// returns the first hit; within a scan, entries from earlier folders come first.
std::optional<DesktopEntry> DesktopEntries::matchLocked(const WindowIdentity& window) const {
  auto byId = [&](const std::string& id) -> std::optional<DesktopEntry> {
    auto it = index_.byId.find(id);
    if (it == index_.byId.end() || it->second == SIZE_MAX) return std::nullopt;
    return index_.entries[it->second];
  };
  if (!window.gtkApplicationId.empty()) {
    if (auto e = byId(window.gtkApplicationId)) return e;
  }
  const std::array<const std::string*, 2> names{&window.wmClass, &window.wmInstance};
  // An exact StartupWMClass is tried for both names before any looser rule, so an exact match on
  // the instance beats a match on the class that only ignores case.
  for (const auto* name : names) {
    if (name->empty()) continue;
    for (const auto& e : index_.entries) {
      if (e.startupWMClass == *name) return e;
    }
  }
  for (const auto* name : names) {
    if (name->empty()) continue;
    for (const auto& e : index_.entries) {
      // An entry without a StartupWMClass says nothing about its windows and is left to the id
      // checks.
      if (!e.startupWMClass.empty() && text::asciiEqualIgnoringCase(e.startupWMClass, *name)) return e;
    }
    if (auto e = byId(*name)) return e;
    for (const auto& e : index_.entries) {
      if (text::asciiEqualIgnoringCase(e.id, *name)) return e;
    }
  }
  // Last resort: a class of nautilus finds org.gnome.Nautilus. Two ids may end in the same word,
  // so this waits until both names have failed the full checks.
  for (const auto* name : names) {
    if (name->empty()) continue;
    for (const auto& e : index_.entries) {
      if (text::asciiEqualIgnoringCase(lastComponent(e.id), *name)) return e;
    }
  }
  return std::nullopt;
}

RunningApplication DesktopEntries::identify(const WindowIdentity& window, int pid) {
  std::optional<DesktopEntry> match;
  {
    // Refresh and match share one lock, so no other thread can rebuild the index between them. The
    // match is a copy, and the rest needs no lock.
    std::lock_guard lock(mutex_);
    refreshLocked();
    match = matchLocked(window);
  }
  RunningApplication app;
  app.pid = pid;
  const std::string& className = !window.wmClass.empty() ? window.wmClass : window.wmInstance;
  if (match) {
    app.bundleID = aliasedBundleID(match->id);
    app.localizedName = !match->name.empty() ? match->name : className;
  } else {
    // Without an entry the window's own claims are used, the GTK id before the class. If all of
    // them are empty, id and name stay empty and only the pid identifies the application.
    app.bundleID = aliasedBundleID(!window.gtkApplicationId.empty() ? window.gtkApplicationId : className);
    app.localizedName = className;
  }
  return app;
}

}  // namespace tarvo
