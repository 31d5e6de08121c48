#pragma once
// Starts tarvo-local-relay ($TARVO_BUILD_DIR/bin) on a free port with a fresh data folder, points
// the bundle's Info.json at it and trusts its CA for the life of the object.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "relay/RelayTransport.h"
#include "support/testing/TempDir.h"

namespace tarvo::testing {

class LocalRelayProcess {
 public:
  LocalRelayProcess();
  ~LocalRelayProcess();

  LocalRelayProcess(const LocalRelayProcess&) = delete;
  LocalRelayProcess& operator=(const LocalRelayProcess&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::filesystem::path dataDir() const { return dataDir_; }
  std::filesystem::path caPath() const { return dataDir_ / "ca.pem"; }

  // Writes the Info dictionary the product code reads (relay base URL and URL scheme).
  void writeInfo(const std::string& relayBaseURL, const std::string& scheme = "tarvoai");

  // Puts the shipped prompt template ($TARVO_RESOURCES_DIR) into the bundle folder framing reads.
  // False when there is none to copy.
  bool installPromptTemplate() const;

  RelayRequest request(const std::string& method, const std::string& path,
                       const std::string& body = {}) const;

  // A switch call (see tools/local-relay); returns the status, 0 when the call failed.
  int control(const std::string& method, const std::string& path,
              const nlohmann::json& body = nullptr) const {
    auto answer = controlAnswer(method, path, body);
    return answer ? answer->response.statusCode : 0;
  }
  std::optional<RelayAnswer> controlAnswer(const std::string& method, const std::string& path,
                                           const nlohmann::json& body = nullptr) const;
  int addRule(const nlohmann::json& rule) const { return control("POST", "control/rules", rule); }
  nlohmann::json stats() const;
  void resetStats() const { control("POST", "control/stats/reset"); }

  // The link token of the last e-mailed sign-in link.
  std::optional<std::string> lastLinkToken() const;

  std::string readLog() const;

 private:
  std::optional<TempDir> folder_;
  std::filesystem::path root_;
  std::filesystem::path dataDir_;
  std::filesystem::path bundleDir_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
  std::string controlKey_;
  std::string error_;
};

}  // namespace tarvo::testing
