#pragma once
// A temporary home folder and in-memory preferences for the history tests.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/prefs/FakePreferences.h"
#include "support/testing/TempDir.h"

namespace tarvo::testing {

class TestHome {
 public:
  TestHome() = default;
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  // The preferences the code under test is handed.
  FakePreferenceDomain& prefs() { return prefs_; }

  static void write(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
  }

 private:
  TempDir dir_{"tarvo-history"};
  ScopedHome home_{dir_.path()};
  FakePreferenceDomain prefs_;
};

}  // namespace tarvo::testing
