#pragma once
// A private data and config home for a desktop test: a test browser as the default for https and
// an application entry as the default for the tarvoai scheme. The browser records each visit,
// follows the relay's start page and hands its destination over with $TARVO_TEST_HANDOVER
// ("xdg-open", "gio open"; "none" stops after the visit). Test-only.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "TextFiles.h"

namespace tarvo::testing {

class TestBrowser {
 public:
  // Under `root`; XDG_DATA_HOME and XDG_CONFIG_HOME point there while this lives.
  TestBrowser(const std::filesystem::path& root, const std::string& appEntryName, const std::string& appEntry,
              const std::filesystem::path& caPath)
      : root_(root), oldData_(variable("XDG_DATA_HOME")), oldConfig_(variable("XDG_CONFIG_HOME")) {
    namespace fs = std::filesystem;
    const fs::path data = root / "data", config = root / "config", browser = root / "browser";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    writeFile(browser, kScript, fs::perms::owner_all);
    writeFile(data / "applications/tarvo-test-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + browser.string() +
                  " %u\nMimeType=x-scheme-handler/https;\n");
    writeFile(data / "applications" / appEntryName, appEntry);
    writeFile(config / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=tarvo-test-browser.desktop\n"
              "x-scheme-handler/tarvoai=" +
                  appEntryName + "\n");
    setenv("TARVO_TEST_VISITS", visits().c_str(), 1);
    setenv("TARVO_TEST_CA", caPath.c_str(), 1);
  }
  ~TestBrowser() {
    restore("XDG_DATA_HOME", oldData_);
    restore("XDG_CONFIG_HOME", oldConfig_);
  }
  TestBrowser(const TestBrowser&) = delete;
  TestBrowser& operator=(const TestBrowser&) = delete;

  // One address a line, in the order the browser was opened.
  std::filesystem::path visits() const { return root_ / "visits"; }

  static void handOverWith(const std::string& handover) {
    setenv("TARVO_TEST_HANDOVER", handover.c_str(), 1);
  }

 private:
  static constexpr const char* kScript = R"(#!/bin/sh
echo "$1" >> "$TARVO_TEST_VISITS"
[ "$TARVO_TEST_HANDOVER" = none ] && exit 0
target=$(curl -s -o /dev/null -w '%{redirect_url}' --max-time 10 --cacert "$TARVO_TEST_CA" "$1") || exit 1
exec $TARVO_TEST_HANDOVER "$target"
)";

  static std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  std::filesystem::path root_;
  std::optional<std::string> oldData_, oldConfig_;
};

}  // namespace tarvo::testing
