// The desktop's D-Bus activation of the real tarvo-ai: the bus starts it from its service file
// for an org.freedesktop.Application.Open call carrying an e-mailed link's return, which
// completes the sign-in; a later Activate is a re-open and shows the Hub.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "../ax/ChildProcess.h"
#include "../relay/LocalRelayProcess.h"
#include "../support/Polling.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Arguments carry their types: gdbus guesses them from an introspection that it waits only three
// seconds for, and a guessed "{}" goes out as a string that no method takes.
const std::string kBus = "gdbus call --session --timeout 60 ";
const std::string kApp =
    "--dest com.tarvoai.mac --object-path /com/tarvoai/mac --method org.freedesktop.Application.";
const std::string kDaemon =
    "--dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.";

fs::path home() {
  return fs::path(std::getenv("HOME"));
}

class DesktopActivationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The bus started the application: it is ended by its process id.
    const std::string owner =
        anyCommandOutput(kBus + kDaemon + "GetConnectionUnixProcessID com.tarvoai.mac 2>/dev/null");
    const std::size_t at = owner.find("uint32 ");
    if (at == std::string::npos) return;
    const pid_t pid = static_cast<pid_t>(std::stol(owner.substr(at + 7)));
    kill(pid, SIGTERM);
    if (!waitUntil([pid] { return kill(pid, 0) != 0; }, 10)) kill(pid, SIGKILL);
  }
};

TEST_F(DesktopActivationTest, TheBusStartsTheApplicationForOpenAndActivateReopens) {
  ASSERT_EQ(anyCommandOutput(buildBinary("tarvo-demo-signin") + " signout -"), "signed out\n");
  fs::create_directories(home() / "Library/Preferences");
  std::ofstream(home() / "Library/Preferences/com.tarvoai.mac.json") << R"({"onboardingComplete": true})";
  LocalRelayProcess relay;
  ASSERT_TRUE(relay.ready()) << relay.error();
  // A bundle copy naming the relay, for this test's programs and for what the bus starts.
  const fs::path share = home() / "share-activation";
  fs::copy(fs::path(std::getenv("TARVO_BUILD_DIR")) / "share/tarvo", share,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  nlohmann::json info = nlohmann::json::parse(std::ifstream(share / "Info.json"));
  info["TarvoRelayBaseURL"] = relay.baseURL();
  std::ofstream(share / "Info.json") << info.dump();
  setenv("TARVO_RESOURCES_DIR", share.c_str(), 1);
  ASSERT_TRUE(commandOutput(kBus + kDaemon + "UpdateActivationEnvironment \"{'TARVO_RESOURCES_DIR': '" +
                            share.string() + "', 'TARVO_RELAY_CA_FILE': '" + relay.caPath().string() +
                            "', 'ASAN_OPTIONS': 'detect_leaks=0'}\""));

  // The built service file, naming this build's program, where the session bus looks. The start
  // is held back longer than gdbus waits for an introspection, as a loaded machine holds it: the
  // calls below must then still arrive, typed as a launcher types them.
  std::ifstream built(fs::path(std::getenv("TARVO_BUILD_DIR")) /
                      "share/dbus-1/services/com.tarvoai.mac.service");
  std::string line, service;
  while (std::getline(built, line)) {
    if (line.starts_with("Exec=")) {
      ASSERT_TRUE(line.ends_with(" --bus-activated")) << line;
      line = "Exec=/bin/sh -c 'sleep 5; exec " + buildBinary("tarvo-ai") + " --bus-activated'";
    }
    service += line + "\n";
  }
  const fs::path services = fs::path(std::getenv("XDG_DATA_HOME")) / "dbus-1/services";
  fs::create_directories(services);
  std::ofstream(services / "com.tarvoai.mac.service") << service;
  ASSERT_TRUE(commandOutput(kBus + kDaemon + "ReloadConfig"));

  // The e-mailed link's return URL, as the browser ends on it.
  ASSERT_EQ(anyCommandOutput(buildBinary("tarvo-demo-signin") + " request test@example.com"),
            "link requested\n");
  std::ifstream linkFile(relay.dataDir() / "last-email-link.txt");
  std::string link;
  ASSERT_TRUE(std::getline(linkFile, link));
  const std::string target =
      anyCommandOutput("curl -s -o /dev/null -w '%{redirect_url}' --max-time 10 --cacert '" +
                       relay.caPath().string() + "' '" + link + "'");
  ASSERT_TRUE(target.starts_with("tarvoai://auth") && target.find("code=") != std::string::npos) << target;

  ASSERT_TRUE(commandOutput(kBus + kApp + "Open \"@as ['" + target + "']\" '@a{sv} {}'"));
  EXPECT_EQ(anyCommandOutput(buildBinary("tarvo-demo-signin") + " wait 30").rfind("signed in", 0), 0u);
  // Started for Open, it showed no window; Activate now is a re-open.
  EXPECT_EQ(anyCommandOutput("xdotool search --name '^Tarvo AI$'"), "");
  ASSERT_TRUE(commandOutput(kBus + kApp + "Activate '@a{sv} {}'"));
  EXPECT_TRUE(waitUntil(
      [] { return !anyCommandOutput("xdotool search --onlyvisible --name '^Tarvo AI$'").empty(); }, 30));
}

}  // namespace
}  // namespace tarvo::testing
