/*
 * Tests the mail handler without depending on the desktop's real mail setup. One test runs a table
 * of Exec values through the splitter; the other puts small shell scripts in the place of xdg-mime
 * and compares what defaultApplication makes of their answers.
 */
#include "platform/mail/linux/XdgMailHandler.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

TEST(XdgMailHandler, ExecArgumentsDropFieldCodesAndUndoQuoting) {
  using Args = std::vector<std::string>;
  // The row with "--rate=100%% %i %c" covers both uses of the percent sign: the doubled one
  // becomes a single character, while the two lone codes leave no arguments.
  const std::vector<std::pair<std::string, Args>> cases = {
      {"thunderbird %u", {"thunderbird"}},
      {"/usr/bin/evolution --component=mail %U", {"/usr/bin/evolution", "--component=mail"}},
      {R"("/opt/My Mail/mail" --name "a \"b\"" %F)", {"/opt/My Mail/mail", "--name", R"(a "b")"}},
      {"mail --rate=100%% %i %c", {"mail", "--rate=100%"}},
      {"mail --file=%f", {"mail", "--file="}},
      {R"(mail "unclosed)", {}},
      {"", {}},
  };
  for (const auto& [exec, args] : cases) EXPECT_EQ(XdgMailHandler::execArguments(exec), args) << exec;
}

TEST(XdgMailHandler, TheDefaultApplicationIsTheEntryXdgMimeNames) {
  testing::TempDir dir;
  const auto apps = dir.path() / "applications";
  std::filesystem::create_directories(apps);
  std::ofstream(apps / "org.example.Mail.desktop")
      << "[Desktop Entry]\nType=Application\nName=Example Mail\nIcon=example-mail\nExec=example-mail %u\n";
  const auto script = [&](const std::string& name, const std::string& body) {
    const auto path = dir.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // The handler starts the script directly as a program, so it needs the execute permission.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  };

  XdgMailHandler found({apps}, "", script("found", "echo org.example.Mail.desktop"));
  EXPECT_EQ(found.defaultApplication(),
            (MailApplication{(apps / "org.example.Mail.desktop").string(), "Example Mail", "example-mail"}));

  // Each body fails at a different step: no output gives an empty id, "missing.desktop" names an
  // entry that is not in the folder, and status 3 is refused before the output is read.
  for (const char* body : {"exit 0", "echo missing.desktop", "exit 3"}) {
    XdgMailHandler none({apps}, "", script("none", body));
    EXPECT_EQ(none.defaultApplication(), std::nullopt) << body;
  }
  // Here the process cannot start at all, so waitForStarted fails.
  XdgMailHandler noProgram({apps}, "", (dir.path() / "absent").string());
  EXPECT_EQ(noProgram.defaultApplication(), std::nullopt);
}

}  // namespace
}  // namespace tarvo
