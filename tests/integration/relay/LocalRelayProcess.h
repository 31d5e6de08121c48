#pragma once
// Starts tarvo-local-relay ($TARVO_BUILD_DIR/bin) on a free port with a fresh data folder, points
// the bundle's Info.json at it and trusts its CA for the life of the object.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/bundle/Bundle.h"
#include "relay/RelayTransport.h"
#include "support/testing/TempDir.h"

namespace tarvo::testing {

class LocalRelayProcess {
 public:
  LocalRelayProcess() {
    const char* buildDir = std::getenv("TARVO_BUILD_DIR");
    if (buildDir == nullptr) {
      error_ = "TARVO_BUILD_DIR is not set";
      return;
    }
    std::filesystem::path binary = std::filesystem::path(buildDir) / "bin" / "tarvo-local-relay";
    if (!std::filesystem::exists(binary)) {
      error_ = binary.string() + " does not exist";
      return;
    }
    folder_.emplace("tarvo-relay-test");
    if (!folder_->ok()) {
      error_ = "mkdtemp failed";
      return;
    }
    root_ = folder_->path();
    dataDir_ = root_ / "data";
    bundleDir_ = root_ / "bundle";
    std::filesystem::create_directories(bundleDir_);

    std::string log = (root_ / "relay.log").string();
    std::string data = dataDir_.string();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execl(binary.c_str(), binary.c_str(), "0", data.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) {
      error_ = "fork failed";
      return;
    }

    // Readiness is polled: first the port file, then healthz over real TLS.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && port_ == 0) {
      std::ifstream in(dataDir_ / "port");
      int p = 0;
      if (in >> p && p > 0) port_ = p;
      if (port_ == 0) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          error_ = "the relay exited: " + readLog();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    if (port_ == 0) {
      error_ = "the relay never wrote its port: " + readLog();
      return;
    }
    std::ifstream keyIn(dataDir_ / "control-key");
    std::getline(keyIn, controlKey_);
    setenv("TARVO_RELAY_CA_FILE", caPath().c_str(), 1);
    writeInfo(baseURL());

    while (std::chrono::steady_clock::now() < deadline) {
      RelayRequest r = request("HEAD", "healthz");
      r.timeout = Seconds(2);
      auto answer = CurlRelayTransport(false).send(r);
      if (answer && answer->response.statusCode == 200) {
        ready_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "healthz never answered: " + readLog();
  }

  ~LocalRelayProcess() {
    bundle::setResourcesDirectoryForTests({});
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  LocalRelayProcess(const LocalRelayProcess&) = delete;
  LocalRelayProcess& operator=(const LocalRelayProcess&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::filesystem::path dataDir() const { return dataDir_; }
  std::filesystem::path caPath() const { return dataDir_ / "ca.pem"; }

  // Writes the Info dictionary the product code reads (relay base URL and URL scheme).
  void writeInfo(const std::string& relayBaseURL, const std::string& scheme = "tarvoai") {
    nlohmann::json info{{"CFBundleIdentifier", "com.tarvoai.mac"},
                        {"TarvoRelayBaseURL", relayBaseURL},
                        {"CFBundleURLTypes", {{{"CFBundleURLSchemes", {scheme}}}}}};
    std::ofstream(bundleDir_ / "Info.json") << info.dump();
    bundle::setResourcesDirectoryForTests(bundleDir_);
  }

  // Puts the shipped prompt template ($TARVO_RESOURCES_DIR) into the bundle folder framing reads.
  // False when there is none to copy.
  bool installPromptTemplate() const {
    const char* shipped = std::getenv("TARVO_RESOURCES_DIR");
    if (shipped == nullptr) return false;
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path(shipped) / "frame-prompt.txt",
                               bundle::resourcesDirectory() / "frame-prompt.txt",
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
  }

  RelayRequest request(const std::string& method, const std::string& path,
                       const std::string& body = {}) const {
    RelayRequest r;
    r.method = method;
    r.url = Url::parse(baseURL() + path);
    r.timeout = Seconds(10);
    if (!body.empty()) {
      r.setHeader("Content-Type", "application/json");
      r.setBody(body);
    }
    return r;
  }

  // A switch call (see tools/local-relay); returns the status, 0 when the call failed.
  int control(const std::string& method, const std::string& path,
              const nlohmann::json& body = nullptr) const {
    auto answer = controlAnswer(method, path, body);
    return answer ? answer->response.statusCode : 0;
  }
  std::optional<RelayAnswer> controlAnswer(const std::string& method, const std::string& path,
                                           const nlohmann::json& body = nullptr) const {
    RelayRequest r = request(method, path, body.is_null() ? std::string() : body.dump());
    r.setHeader("X-Control-Key", controlKey_);
    auto answer = CurlRelayTransport(false).send(r);
    if (!answer) return std::nullopt;
    return *answer;
  }
  int addRule(const nlohmann::json& rule) const { return control("POST", "control/rules", rule); }
  nlohmann::json stats() const {
    auto answer = controlAnswer("GET", "control/stats");
    if (!answer) return nlohmann::json::object();
    return nlohmann::json::parse(answer->bodyText(), nullptr, false);
  }
  void resetStats() const { control("POST", "control/stats/reset"); }

  // The link token of the last e-mailed sign-in link.
  std::optional<std::string> lastLinkToken() const {
    std::ifstream in(dataDir_ / "last-email-link.txt");
    std::string link;
    if (!std::getline(in, link)) return std::nullopt;
    auto url = Url::parse(link);
    if (!url) return std::nullopt;
    return url->queryValue("token");
  }

  std::string readLog() const {
    std::ifstream in(root_ / "relay.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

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
