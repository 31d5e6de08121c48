/*
 * Gives the desktop tests a Qt application that lives from before the first test until after the
 * last, scratch files named by process id, a printed line per press, and a wait for an
 * application's window.
 */
#include "DesktopTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace tarvo::testing {

void CoreApplicationEnvironment::SetUp() {
  // Qt refers to these for the application's whole life, beyond the end of SetUp.
  static int argc = 1;
  static char name[] = "tarvo-desktop-test";
  static char* argv[] = {name, nullptr};
  app_ = std::make_unique<QCoreApplication>(argc, argv);
}

void CoreApplicationEnvironment::TearDown() {
  app_.reset();
}

int runWithCoreApplication(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);
  return RUN_ALL_TESTS();
}

std::filesystem::path scratchFolder() {
  const char* dir = std::getenv("TARVO_DESKTOP_DIR");
  return std::filesystem::path(dir ? dir : "/tmp");
}

std::string writeScratch(const std::string& name, const std::string& text) {
  const auto path = scratchFolder() / (name + "-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path) << text;
  return path.string();
}

void notePress(const char* program, bool right, std::chrono::steady_clock::duration took) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  std::printf("press %s %s %lld\n", program, right ? "right" : "wrong", static_cast<long long>(ms));
  std::fflush(stdout);
}

ax::ElementRef waitForApplication(ax::Accessibility& a11y, pid_t pid, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto app = a11y.applicationElement(pid)) {
      // An application can be on the bus before it has a focused window, so finding it is not
      // enough. Null comes back once `bound` has passed.
      if (app->element(ax::kFocusedWindow)) return app;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

}  // namespace tarvo::testing
