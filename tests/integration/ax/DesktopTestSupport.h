#pragma once
// What the desktop tests that read real windows share: a Qt core application for the whole test
// program (the AT-SPI backend's D-Bus calls need one), files in the desktop's scratch folder, and
// the wait for an application's window on the accessibility bus.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ax/Accessibility.h"

namespace tarvo::testing {

class CoreApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<QCoreApplication> app_;
};

// A test program's whole main: the tests run with a Qt application for their D-Bus calls.
int runWithCoreApplication(int argc, char** argv);

// The desktop's scratch folder (with-desktop's TARVO_DESKTOP_DIR).
std::filesystem::path scratchFolder();

// `text` in "<name>-<pid>.txt" in the scratch folder; its path.
std::string writeScratch(const std::string& name, const std::string& text);

// A sanitizer build runs the product's code several times slower than its own build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The time a press gives the accessibility reader in the product's own build. In a sanitizer build
// the budget is stretched by that build's slowness, so the test asks the same of the reader's
// work, and the optimised build holds the budget itself.
inline double productBudget(double seconds) {
  return kSanitizerBuild ? 3 * seconds : seconds;
}

// One line per press on a real application, for the figures a change to the reader is judged by
// (presses right of presses made, the median press time): "press <program> right|wrong <ms>".
void notePress(const char* program, bool right, std::chrono::steady_clock::duration took);

// How long a third-party program (an editor, an office suite) may take to start: its start is not
// under test, and on a loaded two-core machine it can take minutes.
inline constexpr std::chrono::seconds kThirdPartyStart{180};

// Polls until the application of `pid` is on the bus with an active window.
ax::ElementRef waitForApplication(ax::Accessibility& a11y, pid_t pid,
                                  std::chrono::seconds bound = kThirdPartyStart);

}  // namespace tarvo::testing
