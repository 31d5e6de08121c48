#include "LocalRelay.h"

#include "support/Url.h"

#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "Certificates.h"
#include "support/Base64.h"
#include "support/Crypto.h"
#include "support/Fd.h"

namespace tarvo::localrelay {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Both lifetimes are checked when a link or code is presented; until then an expired entry stays
// in its map.
constexpr auto linkLife = std::chrono::minutes(20);
constexpr auto codeLife = std::chrono::minutes(5);
constexpr int maxRefusedExchanges = 5;
// Two minutes, the longest a slow rule can hold a request.
constexpr int maxDelayMs = 120000;

// The result goes unescaped into links and redirect targets, which the base64url alphabet allows.
std::string randomToken() {
  auto bytes = crypto::randomBytes(32);
  if (!bytes) std::abort();  // no randomness: nothing safe to hand out
  return base64::encodeUrl(*bytes);
}

// A browser sign-in's return hands back the start page's "state" unchanged, so the application
// knows the return for its own.
std::string echoedState(const httplib::Request& req) {
  // The result is empty or begins with "&", so it can be appended to a target that already has a
  // query. httplib has decoded the value, so it is encoded again; a raw "a&b" would split into two
  // parameters.
  if (!req.has_param("state")) return {};
  return "&state=" + Url::encodeQueryComponent(req.get_param_value("state"));
}

void answerJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void answerError(httplib::Response& res, int status, const char* error) {
  answerJson(res, status, json{{"error", error}});
}

// Parsing with exceptions off yields a discarded value on bad syntax. That and valid JSON of
// another kind, such as a list, both give nullopt, so callers need one check.
std::optional<json> jsonBody(const httplib::Request& req) {
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A missing member and one of another type look the same to the caller: most handlers answer 400,
// while ruleFromJson() leaves the field as it was.
std::optional<std::string> textMember(const json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The characters PKCE permits in a code verifier. Empty text passes, so the caller checks the
// length as well.
bool isUnreservedText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
  });
}

// "=" is not accepted, so a padded challenge is refused. Empty text passes here too.
bool isBase64UrlText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// A rough check, not a full address grammar: "a@b" passes, "@b" and "a@" do not. Blanks, line
// breaks and angle brackets are refused anywhere.
bool plausibleEmail(std::string_view s) {
  auto at = s.find('@');
  return !s.empty() && s.size() <= 254 && at != std::string_view::npos && at > 0 && at + 1 < s.size() &&
         s.find_first_of(" \t\r\n<>") == std::string_view::npos;
}

// Cuts at a code-point boundary and keeps one line.
std::string shortLine(std::string_view s, std::size_t maxBytes) {
  std::string out;
  for (char c : s) {
    if (c == '\r' || c == '\n') break;
    out += c;
  }
  if (out.size() > maxBytes) {
    // Bytes of the form 10xxxxxx continue a character, so the cut steps back to a lead byte. With
    // maxBytes 150 and a three-byte character at offsets 149 to 151, the cut moves to 149 and
    // drops that character whole. Half a character would make json's dump() throw.
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

// Takes the text after the first occurrence of label up to the end of that line, or of the prompt
// if no line break follows. nullopt means the label is absent; an empty string means it has no
// value.
std::optional<std::string> promptValue(const std::string& prompt, std::string_view label) {
  auto pos = prompt.find(label);
  if (pos == std::string::npos) return std::nullopt;
  auto start = pos + label.size();
  auto end = prompt.find('\n', start);
  return shortLine(prompt.substr(start, end == std::string::npos ? std::string::npos : end - start), 150);
}

// Counts the bytes that are not UTF-8 continuation bytes, so a two-byte "é" counts once.
std::size_t codePoints(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The frame answer is made from the request itself, so tests can predict it exactly.
std::string frameReply(const json& request) {
  // Only the first message is read. Its content may be plain text or a list of parts; text parts
  // are joined in order, and of several images the last one with a usable URL sets the size.
  // Anything of another shape is passed over, leaving an empty prompt.
  std::string prompt;
  std::size_t imageBytes = 0;
  bool hasImage = false;
  auto messages = request.find("messages");
  if (messages != request.end() && messages->is_array() && !messages->empty()) {
    const json& first = messages->front();
    auto content = first.find("content");
    if (content != first.end() && content->is_array()) {
      for (const json& part : *content) {
        if (!part.is_object()) continue;
        if (part.value("type", "") == "text" && part.contains("text") && part["text"].is_string()) {
          prompt += part["text"].get<std::string>();
        } else if (part.value("type", "") == "image_url") {
          hasImage = true;
          auto url = part.find("image_url");
          if (url != part.end() && url->is_object() && url->contains("url") && (*url)["url"].is_string()) {
            const std::string& u = (*url)["url"].get_ref<const std::string&>();
            auto comma = u.find(',');
            // Sizes the image from its data URL without decoding it: four base64 characters stand
            // for three bytes, so 8 characters after the comma give 6. An incomplete group is
            // dropped and padding counts as data.
            if (comma != std::string::npos) imageBytes = (u.size() - comma - 1) / 4 * 3;
          }
        }
      }
    } else if (content != first.end() && content->is_string()) {
      prompt = content->get<std::string>();
    }
  }

  auto app = promptValue(prompt, "- Application: ");
  auto title = promptValue(prompt, "- Window title: ");
  // The title is used only when an application is named: "Notes" and "List" give Notes, window
  // "List".
  std::string lead = app ? *app + ", window \"" + title.value_or("") + "\"" : std::string("Captured content");
  if (hasImage) {
    return lead + ": screenshot of " + std::to_string(imageBytes) +
           " bytes.\n\nTranscription of the screenshot by the local relay.";
  }
  // The opening marker with its line break is 11 bytes long. Searching for the closing one from
  // the end lets the captured text contain the marker itself. For "<<<CAPTURE\nhé\nCAPTURE>>>" the
  // text starts at 11 and close is 14, so three bytes are counted as 2 characters.
  std::size_t characters = 0;
  auto open = prompt.find("<<<CAPTURE\n");
  auto close = prompt.rfind("\nCAPTURE>>>");
  // Without the last condition, markers that share one line break (close 10, open 0) would make
  // the unsigned length wrap around. Such a prompt counts as 0 characters.
  if (open != std::string::npos && close != std::string::npos && close >= open + 11) {
    characters = codePoints(std::string_view(prompt).substr(open + 11, close - open - 11));
  }
  return lead + ": " + std::to_string(characters) + " characters of text.";
}

}  // namespace

// Turns one JSON object into a rule for both rules.json and /control/rules. When it returns
// nullopt, error holds the reason; members it does not know are ignored.
std::optional<Rule> ruleFromJson(const json& j, std::string& error) {
  if (!j.is_object()) {
    error = "a rule is a JSON object";
    return std::nullopt;
  }
  Rule r;
  // applyRules() compares paths without their leading slash, so "/v1/me" and "v1/me" must come out
  // the same here. Without a path the rule matches every path, and without a method every method.
  r.path = j.value("path", "*");
  while (!r.path.empty() && r.path.front() == '/') r.path.erase(0, 1);
  r.method = j.value("method", "");
  // Counts how many matching requests the rule may still act on. Without it the rule stays until
  // the rules are cleared.
  if (j.contains("times")) {
    if (!j["times"].is_number_integer() || j["times"].get<long long>() < 1 ||
        j["times"].get<long long>() > 1000000) {
      error = "\"times\" must be a whole number from 1";
      return std::nullopt;
    }
    r.times = j["times"].get<int>();
  }
  r.action = j.value("action", "");
  static const std::set<std::string> actions{"unauthorized", "rateLimited", "providerDisabled",
                                             "status",       "slow",        "redirect",
                                             "malformed",    "cut",         "signInError"};
  if (!actions.count(r.action)) {
    error = "unknown action";
    return std::nullopt;
  }
  if (j.contains("status")) {
    if (!j["status"].is_number_integer() || j["status"].get<int>() < 100 || j["status"].get<int>() > 599) {
      error = "\"status\" must be an HTTP status";
      return std::nullopt;
    }
    r.status = j["status"].get<int>();
  }
  // 0 stands for no status given. The redirect and malformed actions fall back to a default then,
  // but this action has nothing else to send.
  if (r.action == "status" && r.status == 0) {
    error = "the status action needs \"status\"";
    return std::nullopt;
  }
  // Text is sent in the header as it stands, so a date or a deliberately odd value can be tried; a
  // whole number is turned into text.
  if (auto v = textMember(j, "retryAfter")) r.retryAfter = *v;
  if (j.contains("retryAfter") && j["retryAfter"].is_number_integer())
    r.retryAfter = std::to_string(j["retryAfter"].get<long long>());
  if (auto v = textMember(j, "reason")) r.reason = *v;
  if (auto v = textMember(j, "body")) r.body = *v;
  if (auto v = textMember(j, "location")) r.location = *v;
  if (auto v = textMember(j, "error")) r.error = *v;
  if (j.contains("delayMs")) {
    if (!j["delayMs"].is_number_integer()) {
      error = "\"delayMs\" must be a whole number";
      return std::nullopt;
    }
    // Clamped before narrowing: 500000 becomes 120000 and -5 becomes 0.
    r.delayMs = std::clamp(j["delayMs"].get<long long>(), 0LL, static_cast<long long>(maxDelayMs));
  }
  return r;
}

LocalRelay::LocalRelay(Options options) : options_(std::move(options)) {}

LocalRelay::~LocalRelay() = default;

// Ends in a slash, so callers append paths without one. The port is known only once start() has
// bound the socket.
std::string LocalRelay::baseURL() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

// On failure, error holds the reason and run() must not be called. The order matters: the
// certificate files must exist before the server is built, rules are loaded before any request can
// arrive, and the port file comes last, so that a new one means the socket is bound.
bool LocalRelay::start(std::string& error) {
  std::error_code ec;
  fs::create_directories(options_.dataDir, ec);
  if (ec || !fs::is_directory(options_.dataDir)) {
    error = "cannot create the data folder " + options_.dataDir.string();
    return false;
  }
  ::chmod(options_.dataDir.c_str(), 0700);

  CertificatePaths paths;
  if (options_.certificate || options_.privateKey) {
    if (!options_.certificate || !options_.privateKey) {
      error = "--cert and --key go together";
      return false;
    }
    paths.certificate = *options_.certificate;
    paths.privateKey = *options_.privateKey;
    // Without a separate CA file clients are pointed at the certificate itself, which fits a
    // self-signed one.
    paths.caCertificate = options_.caCertificate.value_or(*options_.certificate);
  } else if (!ensureCertificates(options_.dataDir, paths, error)) {
    return false;
  }
  // Made absolute so that a client started in another directory can use the path written to
  // ca-path.
  caPath_ = fs::absolute(paths.caCertificate);
  std::ofstream(options_.dataDir / "ca-path") << caPath_.string() << "\n";

  // Control calls carry this key, so only someone who can read the data folder flips switches.
  controlKey_ = randomToken();
  {
    fs::path keyFile = options_.dataDir / "control-key";
    const fd::UniqueFd out(::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out || !fd::writeAll(out.get(), controlKey_)) {
      error = "cannot write " + keyFile.string();
      return false;
    }
  }

  // Switches can also be set before start, for the demo: DATA_DIR/rules.json holds a rule or {"rules":
  // [...]}.
  if (fs::path rulesFile = options_.dataDir / "rules.json"; fs::exists(rulesFile)) {
    std::ifstream in(rulesFile);
    json body = json::parse(in, nullptr, false);
    // A single rule is wrapped in a list of one, so both forms share the loop. Text that does not
    // parse, or a bare list, becomes one item that is not an object, which ruleFromJson() refuses.
    const json list = body.is_object() && body.contains("rules") ? body["rules"] : json::array({body});
    if (!list.is_array()) {
      error = rulesFile.string() + ": \"rules\" must be a list";
      return false;
    }
    for (const json& item : list) {
      std::string ruleError;
      auto rule = ruleFromJson(item, ruleError);
      if (!rule) {
        error = rulesFile.string() + ": " + ruleError;
        return false;
      }
      // File order is kept, and it matters: applyRules() takes the first match.
      rules_.push_back(*rule);
    }
  }

  server_ = std::make_unique<httplib::SSLServer>(paths.certificate.c_str(), paths.privateKey.c_str());
  if (!server_->is_valid()) {
    error = "cannot load the certificate or key";
    return false;
  }
  // httplib keeps a pool thread on a connection while it stays open, and a slow rule sleeps on
  // that thread, so the pool size limits how many connections are served at once. httplib takes
  // ownership of the pool.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // httplib closes a connection after this many requests. A low limit would make clients reconnect
  // and so raise the connection count in /control/stats.
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(60);
  server_->set_payload_max_length(32u * 1024u * 1024u);
  // Method and path only: tokens travel in queries and bodies and never reach the log.
  server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // httplib has already decoded the path, so a "%0A" in it is a real line break and would start
    // a new log line if printed as it is.
    auto printable = [](std::string s) {
      for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
      }
      return s;
    };
    std::fprintf(stderr, "tarvo-local-relay: %s %s %d\n", printable(req.method).c_str(),
                 printable(req.path).c_str(), res.status);
  });
  routes();

  if (options_.port == 0) {
    // Port 0 lets the system choose. Binding is kept apart from listening so that the number can
    // be published before run() blocks.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      error = "cannot bind 127.0.0.1";
      return false;
    }
  } else {
    if (!server_->bind_to_port("127.0.0.1", options_.port)) {
      error = "cannot bind 127.0.0.1:" + std::to_string(options_.port);
      return false;
    }
    port_ = options_.port;
  }

  fs::path portFile = options_.dataDir / "port";
  // The rename makes the finished file appear in one step, so a script waiting for it does not
  // read half a number.
  fs::path tmp = options_.dataDir / "port.tmp";
  std::ofstream(tmp) << port_ << "\n";
  fs::rename(tmp, portFile, ec);
  if (ec) {
    error = "cannot write " + portFile.string();
    return false;
  }
  return true;
}

// Blocks the calling thread until stop() is called; needs a successful start().
void LocalRelay::run() {
  server_->listen_after_bind();
}

// The flag is set under the mutex so that a sleeper between its check and its wait cannot miss the
// wake-up. Sleepers are woken before the server stops, so slow rules do not hold up the shutdown.
// server_ is null if start() failed early or was not called.
void LocalRelay::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  if (server_) server_->stop();
}

// Waiting releases the mutex, so other requests go on meanwhile. Returns early once stop() has set
// the flag.
void LocalRelay::sleepInterruptibly(int ms) {
  std::unique_lock lock(mutex_);
  stopping_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped_; });
}

// Requests on one kept-alive connection share a remote address and port, which is how connections
// are told apart from requests.
void LocalRelay::countConnection(const httplib::Request& req) {
  std::lock_guard lock(mutex_);
  connections_.emplace(req.remote_addr, req.remote_port);
  ++requests_;
}

// Holds only the latest link, readable by the owner alone. The file is closed before the rename,
// so whoever polls for it finds the complete link.
bool LocalRelay::writeLinkFile(const std::string& link) {
  fs::path file = options_.dataDir / "last-email-link.txt";
  fs::path tmp = options_.dataDir / "last-email-link.tmp";
  fd::UniqueFd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!out) return false;
  const bool ok = fd::writeAll(out.get(), link + "\n");
  out.reset();
  std::error_code ec;
  if (ok) fs::rename(tmp, file, ec);
  return ok && !ec;
}

// Picks the first rule matching path and method, and spends one of its uses. If handled is true
// the response is complete and the handler must not run; slow and cut leave it false and let the
// handler answer.
LocalRelay::Outcome LocalRelay::applyRules(const httplib::Request& req, httplib::Response& res) {
  std::string path = req.path.substr(req.path.empty() ? 0 : 1);
  std::optional<Rule> rule;
  {
    // The rule is copied and the lock dropped before acting on it, because sleepInterruptibly()
    // locks the same mutex. The copy also outlives the erase below.
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
      if ((it->path == "*" || it->path == path) && (it->method.empty() || it->method == req.method)) {
        rule = *it;
        // With "times" 2, the first match leaves 1 and the second reaches 0 and removes the rule.
        // The iterator is invalid after that, hence the break.
        if (it->times && --*it->times == 0) rules_.erase(it);
        break;
      }
    }
  }
  Outcome outcome;
  if (!rule) return outcome;
  const Rule& r = *rule;
  outcome.handled = true;
  if (r.action == "unauthorized") {
    answerError(res, 401, "unauthorized");
  } else if (r.action == "rateLimited") {
    if (r.retryAfter) res.set_header("Retry-After", *r.retryAfter);
    if (r.reason)
      answerJson(res, 429, json{{"reason", *r.reason}});
    else
      answerError(res, 429, "rate_limited");
  } else if (r.action == "providerDisabled") {
    answerJson(res, 501, json{{"error", {{"code", "provider_disabled"}}}});
  } else if (r.action == "status") {
    res.status = r.status;
    if (r.retryAfter) res.set_header("Retry-After", *r.retryAfter);
    if (r.body)
      res.set_content(*r.body, "application/json");
    else if (r.reason)
      res.set_content(json{{"reason", *r.reason}}.dump(), "application/json");
    else
      res.set_content(json{{"error", "status " + std::to_string(r.status)}}.dump(), "application/json");
  } else if (r.action == "redirect") {
    res.status = r.status ? r.status : 302;
    res.set_header("Location", r.location.value_or(baseURL() + "redirected"));
  } else if (r.action == "malformed") {
    res.status = r.status ? r.status : 200;
    // Labelled as JSON, and with status 200 unless the rule sets another, so the client gets as
    // far as its parser.
    res.set_content(r.body.value_or("{\"choices\": [ this is not JSON"), "application/json");
  } else if (r.action == "slow") {
    sleepInterruptibly(r.delayMs);
    outcome.handled = false;
  } else if (r.action == "cut") {
    // Only handleFrame() looks at this flag; for other calls the rule is used up without changing
    // the answer.
    outcome.handled = false;
    outcome.cut = true;
  } else if (r.action == "signInError") {
    // Sends the browser back to the application as a failed sign-in would, with the state
    // parameter it started with.
    res.status = 302;
    res.set_header("Location", options_.scheme + "://auth?error=" + Url::encodeQueryComponent(r.error) +
                                   echoedState(req));
  }
  return outcome;
}

// On false the 403 has already been written, so the caller just returns. A missing header reads as
// empty and is refused. The comparison takes constant time, so its duration does not hint at how
// much of a guess was right.
bool LocalRelay::controlAllowed(const httplib::Request& req, httplib::Response& res) {
  std::string key = req.get_header_value("X-Control-Key");
  if (key.empty() || !crypto::constantTimeEqual(key, controlKey_)) {
    answerError(res, 403, "control key required");
    return false;
  }
  return true;
}

// Returns the email the access token was issued for. Tokens carry no expiry; they work until a
// refresh or logout removes them. It takes mutex_ itself, so call it before locking.
std::optional<std::string> LocalRelay::bearerAccount(const httplib::Request& req) {
  std::string auth = req.get_header_value("Authorization");
  if (auth.rfind("Bearer ", 0) != 0) return std::nullopt;
  std::string token = auth.substr(7);
  std::lock_guard lock(mutex_);
  auto it = accessGrants_.find(token);
  if (it == accessGrants_.end()) return std::nullopt;
  return it->second.email;
}

// The refresh grant remembers its access token, so that a refresh or logout can remove both. Takes
// mutex_ itself: a caller still holding the lock would deadlock.
json LocalRelay::issueTokens(const std::string& email, const std::string& deviceId) {
  std::string refresh = randomToken();
  std::string access = randomToken();
  std::lock_guard lock(mutex_);
  refreshGrants_[refresh] = Grant{email, deviceId, access};
  accessGrants_[access] = Grant{email, deviceId, {}};
  // Leaves an existing account alone, so a display name survives later sign-ins.
  accounts_.try_emplace(email, std::nullopt);
  return json{{"refreshToken", refresh}, {"accessToken", access}, {"deviceId", deviceId}};
}

void LocalRelay::routes() {
  // Wraps a handler so that counting comes first and requests answered by a rule are counted too.
  // The cut flag is passed on as the last argument.
  auto relayCall = [this](auto handler) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      countConnection(req);
      Outcome o = applyRules(req, res);
      if (!o.handled) handler(req, res, o.cut);
    };
  };
  auto& s = *server_;
  // Goes through the rules like the other relay calls, so a rule for "*" also affects this check
  // and can be used up by it.
  s.Get("/healthz", relayCall([](const httplib::Request&, httplib::Response& res, bool) {
          res.status = 200;
          res.set_content("ok\n", "text/plain");
        }));
  s.Post("/v1/auth/email", relayCall([this](auto& req, auto& res, bool) { handleEmail(req, res); }));
  s.Post("/v1/auth/email/callback",
         relayCall([this](auto& req, auto& res, bool) { handleEmailCallback(req, res); }));
  s.Get("/v1/auth/email/verify",
        relayCall([this](auto& req, auto& res, bool) { handleEmailVerifyPage(req, res); }));
  s.Post("/v1/auth/exchange", relayCall([this](auto& req, auto& res, bool) { handleExchange(req, res); }));
  s.Post("/v1/auth/refresh", relayCall([this](auto& req, auto& res, bool) { handleRefresh(req, res); }));
  s.Get("/v1/me", relayCall([this](auto& req, auto& res, bool) { handleMe(req, res); }));
  s.Patch("/v1/me", relayCall([this](auto& req, auto& res, bool) { handleRename(req, res); }));
  s.Get("/v1/auth/providers", relayCall([this](auto&, auto& res, bool) {
          std::lock_guard lock(mutex_);
          answerJson(res, 200, json{{"methods", providers_}});
        }));
  s.Post("/v1/auth/logout", relayCall([this](auto& req, auto& res, bool) { handleLogout(req, res); }));
  s.Get("/v1/auth/google/start",
        relayCall([this](auto& req, auto& res, bool) { handleStart("google", req, res); }));
  s.Get("/v1/auth/apple/start",
        relayCall([this](auto& req, auto& res, bool) { handleStart("apple", req, res); }));
  s.Post("/v1/frame", relayCall([this](auto& req, auto& res, bool cut) { handleFrame(req, res, cut); }));

  // Switches. Control calls are left out of the counts, which describe relay calls only.
  s.Post("/control/rules", [this](const httplib::Request& req, httplib::Response& res) {
    if (!controlAllowed(req, res)) return;
    json body = json::parse(req.body, nullptr, false);
    // Rules are collected here first, so one bad entry refuses the whole request and leaves the
    // active rules unchanged.
    std::vector<Rule> added;
    std::string error;
    const json list = body.is_object() && body.contains("rules") ? body["rules"] : json::array({body});
    if (!list.is_array()) return answerError(res, 400, "\"rules\" must be a list");
    for (const json& item : list) {
      auto rule = ruleFromJson(item, error);
      if (!rule) return answerJson(res, 400, json{{"error", error}});
      added.push_back(*rule);
    }
    std::lock_guard lock(mutex_);
    // New rules go behind the existing ones, so an older rule that matches the same call wins
    // until it is used up or cleared.
    rules_.insert(rules_.end(), added.begin(), added.end());
    answerJson(res, 200, json{{"rules", rules_.size()}});
  });
  s.Delete("/control/rules", [this](const httplib::Request& req, httplib::Response& res) {
    if (!controlAllowed(req, res)) return;
    std::lock_guard lock(mutex_);
    rules_.clear();
    res.status = 204;
  });
  s.Post("/control/providers", [this](const httplib::Request& req, httplib::Response& res) {
    if (!controlAllowed(req, res)) return;
    auto body = jsonBody(req);
    if (!body || !body->contains("methods") || !(*body)["methods"].is_array())
      return answerError(res, 400, "\"methods\" must be a list");
    std::vector<std::string> methods;
    for (const json& m : (*body)["methods"]) {
      // Entries that are not text are skipped, and an empty list is accepted, which leaves no
      // sign-in method on offer.
      if (m.is_string()) methods.push_back(m.get<std::string>());
    }
    std::lock_guard lock(mutex_);
    providers_ = methods;
    res.status = 204;
  });
  s.Post("/control/rename-status", [this](const httplib::Request& req, httplib::Response& res) {
    if (!controlAllowed(req, res)) return;
    auto body = jsonBody(req);
    if (!body || !body->contains("status") || !(*body)["status"].is_number_integer())
      return answerError(res, 400, "\"status\" must be a whole number");
    std::lock_guard lock(mutex_);
    // Only 200 and 204 are possible: any number other than 200 selects 204.
    renameStatus_ = (*body)["status"].get<int>() == 200 ? 200 : 204;
    res.status = 204;
  });
  s.Get("/control/stats", [this](const httplib::Request& req, httplib::Response& res) {
    if (!controlAllowed(req, res)) return;
    std::lock_guard lock(mutex_);
    // Each refresh grant counts as a session. A link counts as pending until it is redeemed, even
    // after it has expired.
    answerJson(res, 200,
               json{{"connections", connections_.size()},
                    {"requests", requests_},
                    {"sessions", refreshGrants_.size()},
                    {"pendingLinks", links_.size()}});
  });
  s.Post("/control/stats/reset", [this](const httplib::Request& req, httplib::Response& res) {
    if (!controlAllowed(req, res)) return;
    std::lock_guard lock(mutex_);
    // Only the counts are reset. A connection that is still open is counted again with its next
    // request.
    connections_.clear();
    requests_ = 0;
    res.status = 204;
  });
}

// Starts an email sign-in. The PKCE challenge is stored with the link, so the code made from it
// can be exchanged only by whoever holds the matching verifier.
void LocalRelay::handleEmail(const httplib::Request& req, httplib::Response& res) {
  auto body = jsonBody(req);
  if (!body) return answerError(res, 400, "invalid_request");
  auto email = textMember(*body, "email");
  auto challenge = textMember(*body, "code_challenge");
  auto method = textMember(*body, "code_challenge_method");
  if (!email || !plausibleEmail(*email)) return answerError(res, 400, "invalid_email");
  if (!method || *method != "S256") return answerError(res, 400, "unsupported_challenge_method");
  // A SHA-256 digest is 32 bytes, which make 43 base64url characters without padding.
  if (!challenge || challenge->size() != 43 || !isBase64UrlText(*challenge))
    return answerError(res, 400, "invalid_challenge");

  std::string token = randomToken();
  {
    // The lock ends before the link file is written, so disk access does not hold up other
    // requests.
    std::lock_guard lock(mutex_);
    links_[token] = Link{*email, *challenge, Clock::now() + linkLife};
  }
  // In place of mail: the link lands in the data folder.
  if (!writeLinkFile(baseURL() + "v1/auth/email/verify?token=" + token))
    return answerError(res, 500, "mail_failed");
  res.status = 202;
  res.set_content("{}", "application/json");
}

// A link token becomes a one-time code bound to the link's PKCE challenge; the token works once.
static std::optional<std::string> redeemLink(std::mutex& m, auto& links, auto& codes,
                                             const std::string& token, auto codeLifeTime) {
  // Lookup and removal share one lock, so of two requests with the same token only one gets a
  // code.
  std::lock_guard lock(m);
  auto it = links.find(token);
  if (it == links.end()) return std::nullopt;
  // Copied because erase() destroys the entry. It is erased before the expiry check, so an expired
  // link is removed as well.
  auto link = it->second;
  links.erase(it);
  if (link.expires < Clock::now()) return std::nullopt;
  std::string code = randomToken();
  // The code's own lifetime starts now, whatever was left of the link's. The final 0 starts the
  // count of refused verifiers.
  codes[code] = {link.email, link.challenge, Clock::now() + codeLifeTime, 0};
  return code;
}

// Redeems a token posted as JSON. The code comes back in a redirect to the application's scheme,
// not in the body.
void LocalRelay::handleEmailCallback(const httplib::Request& req, httplib::Response& res) {
  auto body = jsonBody(req);
  auto token = body ? textMember(*body, "token") : std::nullopt;
  if (!token || token->empty()) return answerError(res, 400, "invalid_request");
  auto code = redeemLink(mutex_, links_, codes_, *token, codeLife);
  if (!code) return answerError(res, 401, "invalid_token");
  res.status = 302;
  res.set_header("Location", options_.scheme + "://auth?code=" + *code);
}

// The same redemption for a link opened in a browser, so failures are shown as a page instead of
// JSON. Opening the link uses it up.
void LocalRelay::handleEmailVerifyPage(const httplib::Request& req, httplib::Response& res) {
  std::string token = req.get_param_value("token");
  auto code = token.empty() ? std::nullopt : redeemLink(mutex_, links_, codes_, token, codeLife);
  if (!code) {
    res.status = 401;
    res.set_content("<!doctype html><title>Tarvo</title><p>This sign-in link is no longer valid.</p>\n",
                    "text/html");
    return;
  }
  std::string target = options_.scheme + "://auth?code=" + *code;
  res.status = 302;
  res.set_header("Location", target);
  // The page repeats the target as a link for browsers that do not follow a redirect to an
  // application scheme by themselves.
  res.set_content("<!doctype html><title>Tarvo</title><p><a href=\"" + target + "\">Open Tarvo AI</a></p>\n",
                  "text/html");
}

void LocalRelay::handleExchange(const httplib::Request& req, httplib::Response& res) {
  auto body = jsonBody(req);
  auto code = body ? textMember(*body, "code") : std::nullopt;
  auto verifier = body ? textMember(*body, "code_verifier") : std::nullopt;
  if (!code || !verifier) return answerError(res, 400, "invalid_request");

  std::string email;
  {
    // Held from lookup to removal, so two simultaneous exchanges cannot both use one code.
    std::lock_guard lock(mutex_);
    auto it = codes_.find(*code);
    if (it == codes_.end()) return answerError(res, 401, "invalid_code");
    if (it->second.expires < Clock::now()) {
      codes_.erase(it);
      return answerError(res, 401, "invalid_code");
    }
    // PKCE verifiers are 43 to 128 unreserved characters. One outside that range is not hashed,
    // but still counts as a refusal.
    bool verifierOk = verifier->size() >= 43 && verifier->size() <= 128 && isUnreservedText(*verifier);
    if (verifierOk) {
      auto digest = crypto::sha256(*verifier);
      // Repeats the client's S256 step: the base64url form of the verifier's SHA-256 digest must
      // equal the challenge sent with the email.
      std::string challenge = base64::encodeUrl(Bytes(digest.begin(), digest.end()));
      verifierOk = crypto::constantTimeEqual(challenge, it->second.challenge);
    }
    if (!verifierOk) {
      // A wrong verifier leaves the code usable for another try until the fifth refusal, when the
      // count goes from 4 to 5 and the code is removed.
      if (++it->second.refusals >= maxRefusedExchanges) codes_.erase(it);
      return answerError(res, 401, "invalid_verifier");
    }
    email = it->second.email;
    codes_.erase(it);
  }
  // Called after the lock has ended, because issueTokens() takes it again. Each exchange gets a
  // new device id: "dev-" and 16 random characters.
  answerJson(res, 200, issueTokens(email, "dev-" + randomToken().substr(0, 16)));
}

void LocalRelay::handleRefresh(const httplib::Request& req, httplib::Response& res) {
  auto body = jsonBody(req);
  auto token = body ? textMember(*body, "refreshToken") : std::nullopt;
  if (!token) return answerError(res, 400, "invalid_request");
  Grant grant;
  {
    std::lock_guard lock(mutex_);
    auto it = refreshGrants_.find(*token);
    if (it == refreshGrants_.end()) return answerError(res, 401, "invalid_refresh_token");
    // Copied before the erase, since the email and device id are needed afterwards. The device
    // keeps its id across refreshes.
    grant = it->second;
    // Rotation: the old pair stops working the moment a new one is issued.
    accessGrants_.erase(grant.accessToken);
    refreshGrants_.erase(it);
  }
  answerJson(res, 200, issueTokens(grant.email, grant.deviceId));
}

void LocalRelay::handleMe(const httplib::Request& req, httplib::Response& res) {
  auto email = bearerAccount(req);
  if (!email) return answerError(res, 401, "unauthorized");
  std::lock_guard lock(mutex_);
  json me{{"email", *email}};
  auto it = accounts_.find(*email);
  // Left out of the answer while no name has been set, instead of being sent as null.
  if (it != accounts_.end() && it->second) me["displayName"] = *it->second;
  answerJson(res, 200, me);
}

void LocalRelay::handleRename(const httplib::Request& req, httplib::Response& res) {
  auto email = bearerAccount(req);
  if (!email) return answerError(res, 401, "unauthorized");
  auto body = jsonBody(req);
  auto name = body ? textMember(*body, "displayName") : std::nullopt;
  // The limit is in bytes, so names in other scripts reach it with fewer characters. An empty name
  // is accepted and stored as such.
  if (!name || name->size() > 200) return answerError(res, 400, "invalid_display_name");
  std::lock_guard lock(mutex_);
  accounts_[*email] = *name;
  res.status = renameStatus_;
  if (renameStatus_ == 200) res.set_content("{}", "application/json");
}

// The refresh token alone identifies the session; no bearer token is needed. An unknown one also
// gets 204, so logging out twice succeeds.
void LocalRelay::handleLogout(const httplib::Request& req, httplib::Response& res) {
  auto body = jsonBody(req);
  auto token = body ? textMember(*body, "refreshToken") : std::nullopt;
  if (!token) return answerError(res, 400, "invalid_request");
  std::lock_guard lock(mutex_);
  if (auto it = refreshGrants_.find(*token); it != refreshGrants_.end()) {
    accessGrants_.erase(it->second.accessToken);
    refreshGrants_.erase(it);
  }
  res.status = 204;
}

void LocalRelay::handleStart(const std::string& provider, const httplib::Request& req,
                             httplib::Response& res) {
  // No provider is contacted: the call signs in at once as one fixed account per provider name,
  // with a new device id each time. Unlike the email path, the tokens travel in the redirect
  // itself, with no code to exchange.
  json tokens = issueTokens(provider + "-user@example.com", "dev-" + randomToken().substr(0, 16));
  std::string target =
      options_.scheme +
      "://auth?refreshToken=" + Url::encodeQueryComponent(tokens["refreshToken"].get<std::string>()) +
      "&accessToken=" + Url::encodeQueryComponent(tokens["accessToken"].get<std::string>()) +
      "&deviceId=" + Url::encodeQueryComponent(tokens["deviceId"].get<std::string>()) + echoedState(req);
  res.status = 302;
  res.set_header("Location", target);
  res.set_content("<!doctype html><title>Tarvo</title><p>Signed in. <a href=\"" + target +
                      "\">Return to Tarvo AI</a></p>\n",
                  "text/html");
}

void LocalRelay::handleFrame(const httplib::Request& req, httplib::Response& res, bool cut) {
  // The token is checked before the body is parsed, so an unauthorized call gets 401 whatever it
  // contains.
  if (!bearerAccount(req)) return answerError(res, 401, "unauthorized");
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("messages"))
    return answerJson(res, 400, json{{"reason", "bad_request"}});
  // Shaped like a chat completion. With cut, only finish_reason changes: "length" tells the client
  // the answer was truncated, though the text is the same. A "messages" member that is an empty
  // list is still answered, as "Captured content: 0 characters of text."
  json answer{
      {"id", "frame-local"},
      {"object", "chat.completion"},
      {"model", body.value("model", "local")},
      {"choices", json::array({json{{"index", 0},
                                    {"message", {{"role", "assistant"}, {"content", frameReply(body)}}},
                                    {"finish_reason", cut ? "length" : "stop"}}})},
  };
  answerJson(res, 200, answer);
}

}  // namespace tarvo::localrelay
