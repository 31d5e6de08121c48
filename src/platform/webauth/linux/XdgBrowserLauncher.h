#pragma once
// Opens URLs with the desktop's opener (xdg-open, else gio open), started directly without a
// shell. The opener's exit status decides; an opener still running after the bound (one that
// keeps the browser in the foreground) counts as launched and is left to finish on its own.
// GUI thread only; the QCoreApplication must exist.
#include <string>
#include <vector>

#include "platform/webauth/linux/BrowserLauncher.h"

namespace tarvo {

class XdgBrowserLauncher final : public BrowserLauncher {
 public:
  static constexpr int kWaitMs = 10000;

  // Each command is a program and its leading arguments; the URL is appended. The first
  // command whose program starts decides.
  explicit XdgBrowserLauncher(std::vector<std::vector<std::string>> commands = defaultCommands(),
                              int waitMs = kWaitMs);
  void open(const std::string& url, std::function<void(bool launched)> launched) override;

  static std::vector<std::vector<std::string>> defaultCommands();

 private:
  std::vector<std::vector<std::string>> commands_;
  int waitMs_;
};

}  // namespace tarvo
