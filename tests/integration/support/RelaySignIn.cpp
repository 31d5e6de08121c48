/*
 * Signs the desktop application in through a relay running on this machine. The start step brings
 * up the relay and points a copy of the resources at it; signing in then requests a link, reads it
 * from the relay's data folder, resolves it with curl and passes the resulting URL to a second
 * start of the application. The steps depend on the relay that start() creates.
 */
#include "RelaySignIn.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace tarvo::testing {

void RelaySignIn::start() {
  // The keyring outlives each test: start from no session.
  ASSERT_EQ(anyCommandOutput(buildBinary("tarvo-demo-signin") + " signout -"), "signed out\n");
  relay_ = std::make_unique<LocalRelayProcess>();
  ASSERT_TRUE(relay_->ready()) << relay_->error();
  const std::filesystem::path share = home() / "share";
  std::filesystem::create_directories(share);
  std::filesystem::copy(
      std::filesystem::path(std::getenv("TARVO_BUILD_DIR")) / "share/tarvo", share,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::ifstream in(share / "Info.json");
  nlohmann::json info = nlohmann::json::parse(in);
  // The relay has to be ready by now, as its address is known only from the running process.
  info["TarvoRelayBaseURL"] = relay_->baseURL();
  std::ofstream(share / "Info.json") << info.dump();
  setenv("TARVO_RESOURCES_DIR", share.c_str(), 1);
}

void RelaySignIn::signIn() {
  ASSERT_EQ(anyCommandOutput(buildBinary("tarvo-demo-signin") + " request test@example.com"),
            "link requested\n");
  // An ASSERT in the callee returns only from the callee; this wrapper ends signIn too.
  ASSERT_NO_FATAL_FAILURE(returnFromEmailedLink());
  // rfind from position 0 is a prefix test, so more text may follow "signed in".
  ASSERT_EQ(anyCommandOutput(buildBinary("tarvo-demo-signin") + " wait 20").rfind("signed in", 0), 0u);
}

std::string RelaySignIn::emailedLink() {
  const auto linkFile = relay_->dataDir() / "last-email-link.txt";
  if (!waitUntil([&] { return std::filesystem::exists(linkFile); }, 20)) {
    ADD_FAILURE() << "no sign-in link was e-mailed";
    return {};
  }
  std::string link;
  std::ifstream in(linkFile);
  std::getline(in >> std::ws, link);
  // The link goes into a single-quoted shell argument in appURL, so a quote or a space must not
  // get through.
  bool plain = link.starts_with("https://127.0.0.1:");
  for (char c : link)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                      std::string(":/.?=&-_%").find(c) != std::string::npos);
  if (!plain) {
    ADD_FAILURE() << "not a plain local link: " << link;
    return {};
  }
  return link;
}

std::string RelaySignIn::appURL(const std::string& link) {
  // curl prints the headers and is not told to follow redirects, so the application's URL can be
  // read from them.
  const std::string headers = anyCommandOutput("curl -s -o /dev/null -D - --max-time 10 --cacert '" +
                                               relay_->caPath().string() + "' '" + link + "'");
  const std::size_t at = headers.find("tarvoai://auth?");
  if (at == std::string::npos) {
    ADD_FAILURE() << "the link leads nowhere of ours: " << headers;
    return {};
  }
  return headers.substr(at, headers.find_first_of("\r\n", at) - at);
}

void RelaySignIn::returnFromEmailedLink() {
  const std::string link = emailedLink();
  ASSERT_FALSE(link.empty());
  const std::string url = appURL(link);
  ASSERT_FALSE(url.empty());
  startAgain({url});
}

}  // namespace tarvo::testing
