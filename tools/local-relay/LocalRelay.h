#pragma once
// The local stand-in for the relay service: every call the application makes, over HTTPS on
// 127.0.0.1, with switches (rules) that make chosen calls fail the ways the real service can.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace tarvo::localrelay {

struct Options {
  int port = 0;  // 0: any free port
  std::filesystem::path dataDir;
  std::optional<std::filesystem::path> certificate;  // given identity instead of a generated one
  std::optional<std::filesystem::path> privateKey;
  std::optional<std::filesystem::path> caCertificate;
  std::string scheme = "tarvoai";
};

// One switch: answers matching requests in a chosen way, `times` times (none: until cleared).
struct Rule {
  std::string path;    // without the leading "/"; "*" matches every relay call
  std::string method;  // empty: any
  std::optional<int> times;
  std::string action;  // unauthorized, rateLimited, providerDisabled, status, slow, redirect, malformed, cut,
                       // signInError
  int status = 0;
  std::optional<std::string> retryAfter;
  std::optional<std::string> reason;
  std::optional<std::string> body;
  int delayMs = 0;
  std::optional<std::string> location;
  std::string error = "access_denied";
};

class LocalRelay {
 public:
  explicit LocalRelay(Options options);
  ~LocalRelay();

  // Prepares the data folder and the TLS identity and binds the port.
  bool start(std::string& error);
  int port() const { return port_; }
  std::filesystem::path caCertificatePath() const { return caPath_; }
  void run();  // serves until stop()
  void stop();

 private:
  struct Link {
    std::string email;
    std::string challenge;
    std::chrono::steady_clock::time_point expires;
  };
  struct Code {
    std::string email;
    std::string challenge;
    std::chrono::steady_clock::time_point expires;
    int refusals = 0;
  };
  struct Grant {
    std::string email;
    std::string deviceId;
    std::string accessToken;  // of a refresh grant: the access token issued with it
  };
  struct Outcome {
    bool handled = false;  // a rule answered
    bool cut = false;      // frame answers stop at the token limit
  };

  void routes();
  Outcome applyRules(const httplib::Request& req, httplib::Response& res);
  bool controlAllowed(const httplib::Request& req, httplib::Response& res);
  std::optional<std::string> bearerAccount(const httplib::Request& req);
  nlohmann::json issueTokens(const std::string& email, const std::string& deviceId);
  std::string baseURL() const;
  bool writeLinkFile(const std::string& link);
  void countConnection(const httplib::Request& req);
  void sleepInterruptibly(int ms);

  void handleEmail(const httplib::Request& req, httplib::Response& res);
  void handleEmailCallback(const httplib::Request& req, httplib::Response& res);
  void handleEmailVerifyPage(const httplib::Request& req, httplib::Response& res);
  void handleExchange(const httplib::Request& req, httplib::Response& res);
  void handleRefresh(const httplib::Request& req, httplib::Response& res);
  void handleMe(const httplib::Request& req, httplib::Response& res);
  void handleRename(const httplib::Request& req, httplib::Response& res);
  void handleLogout(const httplib::Request& req, httplib::Response& res);
  void handleStart(const std::string& provider, const httplib::Request& req, httplib::Response& res);
  void handleFrame(const httplib::Request& req, httplib::Response& res, bool cut);

  Options options_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::filesystem::path caPath_;
  std::string controlKey_;

  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::map<std::string, Link> links_;
  std::map<std::string, Code> codes_;
  std::map<std::string, Grant> refreshGrants_;
  std::map<std::string, Grant> accessGrants_;
  std::map<std::string, std::optional<std::string>> accounts_;
  std::vector<Rule> rules_;
  std::vector<std::string> providers_{"email", "google", "apple"};
  std::set<std::pair<std::string, int>> connections_;
  long requests_ = 0;
  int renameStatus_ = 204;
};

// Reads one rule from its JSON form; none when it is not a rule.
std::optional<Rule> ruleFromJson(const nlohmann::json& j, std::string& error);

}  // namespace tarvo::localrelay
