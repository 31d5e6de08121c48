#pragma once
// Launch at login as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/tarvo-ai.desktop (else
// ~/.config/autostart), starting the given executable.
#include <filesystem>
#include <string>

#include "platform/loginitem/LoginItem.h"

namespace tarvo::loginitem {

class XdgAutostartLoginItem final : public LoginItem {
 public:
  explicit XdgAutostartLoginItem(std::filesystem::path executable);
  static std::filesystem::path entryPath();
  // The entry's text for `executable` (quoted per the desktop entry rules).
  static std::string entryText(const std::filesystem::path& executable);

  bool isEnabled() override;
  bool setEnabled(bool enabled) override;

 private:
  std::filesystem::path executable_;
};

}  // namespace tarvo::loginitem
