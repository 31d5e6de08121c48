/*
 * Turns login start on or off by writing or removing one desktop entry in the user's autostart
 * folder; the file's existence is the whole setting.
 */
#include "platform/loginitem/linux/XdgAutostartLoginItem.h"

#include <cstdlib>
#include <system_error>

#include "support/Log.h"
#include "support/Paths.h"

namespace tarvo::loginitem {

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path executable)
    : executable_(std::move(executable)) {}

std::filesystem::path XdgAutostartLoginItem::entryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative XDG_CONFIG_HOME falls back to .config in the home folder.
  std::filesystem::path base = config && *config && std::filesystem::path(config).is_absolute()
                                   ? std::filesystem::path(config)
                                   : paths::home() / ".config";
  return base / "autostart" / "tarvo-ai.desktop";
}

std::string XdgAutostartLoginItem::entryText(const std::filesystem::path& executable) {
  // Exec quoting: the path in double quotes, with ", `, $ and \ escaped.
  std::string quoted = "\"";
  for (char c : executable.string()) {
    // The path /opt/a$b becomes "/opt/a\$b", quotes included.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return "[Desktop Entry]\nType=Application\nName=Tarvo AI\nExec=" + quoted +
         "\nX-GNOME-Autostart-enabled=true\nNoDisplay=true\n";
}

bool XdgAutostartLoginItem::isEnabled() {
  std::error_code ec;
  // A failed check reads as not enabled instead of throwing.
  return std::filesystem::exists(entryPath(), ec);
}

bool XdgAutostartLoginItem::setEnabled(bool enabled) {
  const auto path = entryPath();
  std::error_code ec;
  if (!enabled) {
    std::filesystem::remove(path, ec);
    // Judged by the file's absence, so turning off what was never on succeeds.
    return !std::filesystem::exists(path, ec);
  }
  // A folder error does not end the call: the write decides the result, and ec only adds detail to
  // the log.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (paths::atomicWrite(path, entryText(executable_), 0644)) return true;
  TARVO_LOG(platform_loginitem, "writing the autostart entry failed",
            ec ? " (folder: " + ec.message() + ")" : "");
  return false;
}

}  // namespace tarvo::loginitem
