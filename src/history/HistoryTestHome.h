#pragma once
// A temporary home folder and in-memory preferences for the history tests.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/prefs/FakePreferences.h"

namespace tarvo::testing {

class TestHome {
 public:
  TestHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-history-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    if (const char* old = ::getenv("HOME")) oldHome_ = old;
    ::setenv("HOME", root_.c_str(), 1);
    prefs_.install();
  }
  ~TestHome() {
    Preferences::resetForTests();
    if (oldHome_) ::setenv("HOME", oldHome_->c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  FakePreferenceDomain& prefs() { return *prefs_.standard(); }

  static void write(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
  }

 private:
  std::filesystem::path root_;
  std::optional<std::string> oldHome_;
  FakePreferences prefs_;
};

}  // namespace tarvo::testing
