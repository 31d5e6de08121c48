/*
 * Runs a local relay as a child process for tests and talks to it over HTTPS. The constructor
 * forks the binary, waits for its port file, reads the control key, sets the CA file and
 * Info.json, then polls healthz until it gets a 200. A step that fails leaves ready_ false with
 * the reason in error_, so callers check ready() before anything else. Requests are built by
 * request(), and controlAnswer() adds the key that the relay's switches ask for. Data also comes
 * back through files in the temporary folder: port, key, e-mailed link and log. The destructor
 * stops the child.
 */
#include "LocalRelayProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/bundle/Bundle.h"

namespace tarvo::testing {

LocalRelayProcess::LocalRelayProcess() {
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

  // The strings are built before the fork, so the child has just system calls to make before it
  // becomes the relay.
  std::string log = (root_ / "relay.log").string();
  std::string data = dataDir_.string();
  pid_ = fork();
  if (pid_ == 0) {
    // The relay gets SIGTERM if the test process dies, so a crashed test does not leave it
    // running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    // Port 0 lets the system pick a free port, which the relay reports through its port file. If
    // execl returns, it failed, and _exit leaves without running the exit handlers copied from the
    // parent.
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
    // An absent or still empty file fails the read and leaves port_ at 0, so the loop tries again.
    if (in >> p && p > 0) port_ = p;
    if (port_ == 0) {
      // An early exit ends the wait at once instead of after 30 seconds. The child is reaped by
      // this call, so pid_ is reset to keep the destructor from signalling a process id that may
      // be reused.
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
  // This must be set before the healthz loop, whose TLS handshakes need the relay's CA. The
  // variable applies to the whole process.
  setenv("TARVO_RELAY_CA_FILE", caPath().c_str(), 1);
  writeInfo(baseURL());

  // Both loops share one deadline, so time spent waiting for the port is taken from the healthz
  // wait.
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

LocalRelayProcess::~LocalRelayProcess() {
  bundle::setResourcesDirectoryForTests({});
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // waitpid gives 0 while the child runs and its id once it is reaped. After 5 seconds SIGKILL
    // follows, with a blocking wait so that no zombie remains.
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

void LocalRelayProcess::writeInfo(const std::string& relayBaseURL, const std::string& scheme) {
  nlohmann::json info{{"CFBundleIdentifier", "com.tarvoai.mac"},
                      {"TarvoRelayBaseURL", relayBaseURL},
                      {"CFBundleURLTypes", {{{"CFBundleURLSchemes", {scheme}}}}}};
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // bundle is pointed at it.
  std::ofstream(bundleDir_ / "Info.json") << info.dump();
  bundle::setResourcesDirectoryForTests(bundleDir_);
}

bool LocalRelayProcess::installPromptTemplate() const {
  const char* shipped = std::getenv("TARVO_RESOURCES_DIR");
  if (shipped == nullptr) return false;
  std::error_code error;
  std::filesystem::copy_file(std::filesystem::path(shipped) / "frame-prompt.txt",
                             bundle::resourcesDirectory() / "frame-prompt.txt",
                             std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

RelayRequest LocalRelayProcess::request(const std::string& method, const std::string& path,
                                        const std::string& body) const {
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

std::optional<RelayAnswer> LocalRelayProcess::controlAnswer(const std::string& method,
                                                            const std::string& path,
                                                            const nlohmann::json& body) const {
  // A null body is sent as no body at all, not as the JSON text "null".
  RelayRequest r = request(method, path, body.is_null() ? std::string() : body.dump());
  r.setHeader("X-Control-Key", controlKey_);
  auto answer = CurlRelayTransport(false).send(r);
  if (!answer) return std::nullopt;
  return *answer;
}

nlohmann::json LocalRelayProcess::stats() const {
  auto answer = controlAnswer("GET", "control/stats");
  // An empty object lets callers use value() with a default such as -1 when the relay gave no
  // answer.
  if (!answer) return nlohmann::json::object();
  return nlohmann::json::parse(answer->bodyText(), nullptr, false);
}

std::optional<std::string> LocalRelayProcess::lastLinkToken() const {
  std::ifstream in(dataDir_ / "last-email-link.txt");
  std::string link;
  if (!std::getline(in, link)) return std::nullopt;
  auto url = Url::parse(link);
  if (!url) return std::nullopt;
  return url->queryValue("token");
}

std::string LocalRelayProcess::readLog() const {
  std::ifstream in(root_ / "relay.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tarvo::testing
