#pragma once
// The "mailto:" handler of a freedesktop desktop: the entry xdg-mime names for
// x-scheme-handler/mailto, started through gio when it is installed, else through the entry's Exec
// line. No shell is involved either way.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/MailHandler.h"

namespace tarvo {

class XdgMailHandler final : public MailHandler {
 public:
  XdgMailHandler(std::vector<std::filesystem::path> applicationDirs, std::string locale,
                 std::string xdgMimeProgram = "xdg-mime");
  // The standard application folders and the messages locale.
  XdgMailHandler();

  std::optional<MailApplication> defaultApplication() override;
  void open(const MailApplication& application) override;

  // The program and arguments of an Exec value, quoting undone and every field code dropped ("%%"
  // gives "%"). Empty when the quoting is broken.
  static std::vector<std::string> execArguments(std::string_view exec);

  static constexpr int kQueryTimeoutMs = 3000;

 private:
  std::vector<std::filesystem::path> dirs_;
  std::string locale_;
  std::string xdgMime_;
};

}  // namespace tarvo
