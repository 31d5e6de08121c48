/*
 * Tests the DevTools runner in two layers: whole runs against a scripted endpoint on a loopback
 * port, and direct calls of its static helpers with literal input. In a whole run the endpoint's
 * own thread serves one connection after another and hands each request head to a handler, which
 * plays the tab list, the version answer, the browser socket or a page socket. Request heads and
 * page messages are recorded under a mutex, so the test thread can read them afterwards. The front
 * window, the listening process and the running Chrome are stubbed through Options, so these runs
 * need neither a browser nor an X server.
 */
#include "platform/chrome/linux/DevToolsScriptRunner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCryptographicHash>
#include "support/Fd.h"
#include "support/testing/LoopbackPort.h"

namespace tarvo::chrome {
namespace {

using nlohmann::json;

// The runner knows a source by its text and answers CompileFailure for one it does not know, so
// this string and wrapper() have to stay in step with what it accepts.
const std::string kCheck =
    "tell application \"Google Chrome\"\n    return execute front window's active tab javascript "
    "\"1+1\"\nend tell";

// The script goes into the quoted literal as it is, so the caller must already have escaped its
// quotes and backslashes; a bare quote would end the literal early.
std::string wrapper(std::string_view escapedScript) {
  return "tell application \"Google Chrome\"\n    set jsResult to execute front window's active tab "
         "javascript \"" +
         std::string(escapedScript) +
         "\"\n    set tabURL to URL of active tab of front window\n    set tabTitle to title of active tab "
         "of "
         "front window\n    return {jsResult, tabURL, tabTitle}\nend tell";
}

// The socket URL names port 9222 although the fake endpoint listens elsewhere. A run succeeds only
// if the runner takes the path from it and keeps to its own port.
std::string listEntry(const std::string& id, const std::string& title, const std::string& url,
                      const std::string& type = "page") {
  return json{{"id", id},
              {"type", type},
              {"title", title},
              {"url", url},
              {"webSocketDebuggerUrl", "ws://127.0.0.1:9222/devtools/page/" + id}}
      .dump();
}

// ---- a scripted DevTools endpoint on a loopback port ----

std::string readUntil(int fd, std::string& buffer, std::string_view end) {
  // Returns everything up to and including `end`, or an empty string when the peer closes or fails
  // first. Bytes received past `end` stay in `buffer`, where the next reader has to look before it
  // calls recv.
  std::size_t at;
  // The whole buffer is searched again after each read, so an end mark split across two reads is
  // still found.
  while ((at = buffer.find(end)) == std::string::npos) {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return {};
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  std::string head = buffer.substr(0, at + end.size());
  buffer.erase(0, at + end.size());
  return head;
}

// Makes sure `buffer` holds at least `count` bytes, without removing any; it may hold more, since
// one read can bring the start of the next frame. False means the peer closed or failed first.
bool readExact(int fd, std::string& buffer, std::size_t count) {
  while (buffer.size() < count) {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

void sendAll(int fd, std::string_view data) {
  fd::writeAll(fd, data, fd::WriteVia::sendNoSignal);
}

// Builds one unmasked WebSocket frame, as a server sends it. The first byte carries the final bit
// and the opcode: 0x81 is a whole text message, 0x01 a first fragment, 0x80 the last continuation,
// 0x89 a ping.
std::string frame(std::uint8_t firstByte, std::string_view payload) {
  std::string f(1, static_cast<char>(firstByte));
  // The length takes the shortest of three forms, high byte first. A payload of 5 bytes gives the
  // byte 5, one of 300 gives 126, 0x01, 0x2c, and one above 65535 gives 127 and eight bytes.
  if (payload.size() < 126) {
    f += static_cast<char>(payload.size());
  } else if (payload.size() <= 0xffff) {
    f += static_cast<char>(126);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xff);
  } else {
    f += static_cast<char>(127);
    for (int shift = 56; shift >= 0; shift -= 8)
      f += static_cast<char>((std::uint64_t{payload.size()} >> shift) & 0xff);
  }
  return f + std::string(payload);
}

// The client's next frame, unmasked.
std::string readClientFrame(int fd, std::string& buffer) {
  // The opcode and final bit in the first byte are not looked at, so any frame counts as a
  // message. An empty result means a hang-up as well as an empty payload.
  if (!readExact(fd, buffer, 2)) return {};
  std::size_t size = static_cast<std::uint8_t>(buffer[1]) & 0x7f;
  // `header` counts the bytes before the four mask bytes. With a payload of 300 bytes it is 4, the
  // mask lies at 4 to 7 and the payload starts at 8.
  std::size_t header = 2;
  if (size == 126) {
    header = 4;
    if (!readExact(fd, buffer, 4)) return {};
    size = (static_cast<std::size_t>(static_cast<std::uint8_t>(buffer[2])) << 8) |
           static_cast<std::uint8_t>(buffer[3]);
  } else if (size == 127) {
    header = 10;
    if (!readExact(fd, buffer, 10)) return {};
    size = 0;
    for (int i = 2; i < 10; ++i) size = (size << 8) | static_cast<std::uint8_t>(buffer[i]);
  }
  if (!readExact(fd, buffer, header + 4 + size)) return {};
  std::string payload = buffer.substr(header + 4, size);
  // Client frames are masked: payload byte i is combined by XOR with mask byte i mod 4. The mask
  // is still read from `buffer`, so the frame may be erased only after this loop.
  for (std::size_t i = 0; i < size; ++i) payload[i] ^= buffer[header + (i % 4)];
  buffer.erase(0, header + 4 + size);
  return payload;
}

struct Request {
  std::string head;  // request line and headers
  std::string body;  // the first WebSocket message, if any
};

// Serves one connection after another with `handler` until stopped.
class FakeEndpoint {
 public:
  // Answers for one connection: given the request head (and a way to talk), does the talking.
  using Handler = std::function<void(int fd, const std::string& head, std::string& buffer)>;

  // The port is left at zero for the bind, so the system picks a free one, and getsockname then
  // tells which. The listener is ready before the constructor returns, so a client may connect at
  // once.
  explicit FakeEndpoint(Handler handler) : handler_(std::move(handler)) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_.get(), 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last: by now the port is known and all members are constructed, including the mutex
    // and the lists declared after thread_.
    thread_ = std::thread([this] { serve(); });
  }
  // The join waits for a handler that is still talking, so a handler must return once its client
  // hangs up, or the test would hang here.
  ~FakeEndpoint() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t port() const { return port_; }
  // Answers a copy made under the lock, because the server thread may append while the test looks
  // at the list.
  std::vector<std::string> heads() {
    std::lock_guard lock(mutex_);
    return heads_;
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  void recordMessage(std::string m) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(m));
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_.get(), POLLIN, 0};
      // The 20 ms limit lets an idle loop come back to check stop_; with an endless wait the
      // destructor's join would never return.
      if (::poll(&p, 1, 20) <= 0) continue;
      // Closed at the end of each turn of the loop, so a connection lasts as long as its handler
      // runs, and the next client waits in the listen queue until then.
      const fd::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) continue;
      const int fd = connection.get();
      // Lives as long as the connection: bytes that arrived together with the head are passed on
      // to the handler, which reads its frames from here first.
      std::string buffer;
      const std::string head = readUntil(fd, buffer, "\r\n\r\n");
      {
        std::lock_guard lock(mutex_);
        // Recorded before the handler answers, so a test whose run got its answer finds the
        // request here. A client that leaves before its head is complete is recorded too, as an
        // empty string, but gets no handler.
        heads_.push_back(head);
      }
      if (!head.empty()) handler_(fd, head, buffer);
    }
  }

  Handler handler_;
  fd::UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> heads_;
  std::vector<std::string> messages_;
};

std::string httpAnswer(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Computes the handshake's proof: the client's key with the protocol's fixed text appended, hashed
// with SHA-1 and written in Base64. The header must be spelled exactly as in `marker`, as the
// search minds upper and lower case.
std::string acceptFor(const std::string& head) {
  const std::string marker = "Sec-WebSocket-Key: ";
  const auto at = head.find(marker);
  // The marker is 19 characters long. If it starts at 100 and its line ends at 143, the key begins
  // at 119 and has 143 - 100 - 19 = 24 characters.
  const std::string key = head.substr(at + marker.size(), head.find("\r\n", at) - at - marker.size());
  const QByteArray digest = QCryptographicHash::hash(
      QByteArray::fromStdString(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"), QCryptographicHash::Sha1);
  return digest.toBase64().toStdString();
}

void upgrade(int fd, const std::string& head) {
  sendAll(fd,
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
          "Upgrade\r\nSec-WebSocket-Accept: " +
              acceptFor(head) + "\r\n\r\n");
}

// The request's id is repeated because the runner passes over answers with another id. `result` is
// the outer member of the answer, so callers nest the evaluated value in a second "result" inside
// it.
std::string evaluateAnswer(const json& request, const json& result) {
  return json{{"id", request.at("id")}, {"result", result}}.dump();
}

// Chrome's window for a tab: its id and bounds.
json window(std::int64_t id, double left, double top, double width = 800, double height = 600) {
  // The state is "normal" since a minimised window counts as not shown and would tie no tab to the
  // front window.
  return {{"windowId", id},
          {"bounds",
           {{"left", left}, {"top", top}, {"width", width}, {"height", height}, {"windowState", "normal"}}}};
}

// An endpoint that lists `list` and answers every evaluation with `answer(request)` as frames.
struct Scripted {
  // Sent as the body of /json/list word for word, so a test can also list entries that are no
  // pages.
  std::string list;
  // Called with the parsed evaluation request, on the server thread. An empty string sends
  // nothing, which plays a Chrome that stays silent.
  std::function<std::string(const json& request)> frames;  // the raw frames to send back
  int listStatus = 200;
  // Applies to page sockets only; the browser socket is upgraded whatever this says, so a refusal
  // comes after the tab has been chosen.
  int upgradeStatus = 101;
  // Browser.getWindowForTarget by target id; every other target is in window 1 at 0,0 800x600.
  std::map<std::string, json> windows;
};

// The handler is needed to build the endpoint it reports to, hence the reference to a pointer that
// a test fills in afterwards. That pointer must be declared before the endpoint to outlive the
// server thread, and be set before the run connects. While it is null, messages are not recorded.
FakeEndpoint::Handler scripted(Scripted s, FakeEndpoint*& self) {
  return [s, &self](int fd, const std::string& head, std::string& buffer) {
    // Paths are matched from the most particular down: whatever is neither the tab list, the
    // version nor the browser socket is treated as a page socket.
    if (head.starts_with("GET /json/list ")) {
      sendAll(fd, httpAnswer(s.listStatus, s.list));
      return;
    }
    if (head.starts_with("GET /json/version ")) {
      sendAll(fd, httpAnswer(200, R"({"webSocketDebuggerUrl":"ws://127.0.0.1:9222/devtools/browser/B"})"));
      return;
    }
    if (head.starts_with("GET /devtools/browser/B ")) {
      upgrade(fd, head);
      for (;;) {
        // Parsing without exceptions turns a hang-up's empty string into a value that is no
        // object, which ends the loop. Until then one connection answers any number of window
        // requests.
        const json request = json::parse(readClientFrame(fd, buffer), nullptr, false);
        if (!request.is_object()) return;
        // A request without a target id yields an empty string, which falls through to the default
        // window unless a test lists that key.
        const std::string target = request["params"].value("targetId", "");
        const auto it = s.windows.find(target);
        sendAll(fd, frame(0x81, json{{"id", request["id"]},
                                     {"result", it != s.windows.end() ? it->second : window(1, 0, 0)}}
                                    .dump()));
      }
    }
    if (s.upgradeStatus != 101) {
      sendAll(fd, httpAnswer(s.upgradeStatus, "refused"));
      return;
    }
    upgrade(fd, head);
    const std::string message = readClientFrame(fd, buffer);
    // Kept as raw text and before parsing, so a test can check exactly what the runner sent.
    if (self) self->recordMessage(message);
    const json request = json::parse(message, nullptr, false);
    if (!request.is_object()) return;
    sendAll(fd, s.frames(request));
    // Hold the connection until the client hangs up, like Chrome does.
    char c;
    // What the client still sends, such as a pong, is read and dropped; recv gives 0 once it hangs
    // up. Returning earlier would close the socket, and a silent Chrome would look like one that
    // went away.
    while (::recv(fd, &c, 1, 0) > 0) {
    }
  };
}

// Stands for no real process; the stubbed listensOn only compares window owners with it.
constexpr int kBrowserPid = 4242;

// The front window: the browser's, at 0,0 800x600 unless told otherwise.
screen::WindowInfo frontWindow(std::string title, screen::Frame frame = {0, 0, 800, 600},
                               int pid = kBrowserPid) {
  return {7, pid, std::move(title), frame, 0};
}

// A runner whose front window belongs to the browser process and has the same bounds as the
// endpoint's default window, so a single listed tab is tied to it without further setup.
DevToolsScriptRunner runnerOn(std::uint16_t port, std::optional<std::string> windowTitle = std::nullopt,
                              bool chromeRunning = true) {
  DevToolsScriptRunner::Options options;
  options.port = port;
  // No title becomes an empty title, not a missing window, so the runner still has a frame and a
  // process to go by.
  options.frontWindow = [windowTitle](std::optional<int>) { return frontWindow(windowTitle.value_or("")); };
  options.listensOn = [](int pid, std::uint16_t) { return pid == kBrowserPid; };
  options.chromeRunning = [chromeRunning] { return chromeRunning; };
  return DevToolsScriptRunner(options);
}

// Bound, never listened: connections are refused.
std::uint16_t closedPort() {
  return tarvo::testing::unusedLoopbackPort();
}

// ---- the whole run against the fake endpoint ----

TEST(DevToolsScriptRunner, RunsTheWrappedScriptAndAnswersResultUrlAndTitle) {
  FakeEndpoint* self = nullptr;
  Scripted s;
  // The worker comes first on purpose: a runner that took the first entry without looking at its
  // type would open W1.
  s.list = "[" + listEntry("W1", "Worker", "https://w", "service_worker") + "," +
           listEntry("P1", "Docs", "https://example.org/docs") + "]";
  s.frames = [](const json& request) {
    // An unrelated event, a ping, then the answer in two fragments.
    const std::string answer = evaluateAnswer(
        request, {{"result", {{"type", "string"}, {"value", "{\"text\":\"hi \\\"there\\\"\"}"}}}});
    // The event has no id and must be passed over, and the ping falls between messages. The answer
    // is cut after 10 bytes, in the middle of its JSON, so it can be parsed only once both
    // fragments are joined.
    return frame(0x81, R"({"method":"Runtime.consoleAPICalled","params":{}})") + frame(0x89, "p") +
           frame(0x01, answer.substr(0, 10)) + frame(0x80, answer.substr(10));
  };
  FakeEndpoint endpoint(scripted(s, self));
  self = &endpoint;

  // The script is escaped once for the AppleScript literal. Undoing that turns \" into a quote and
  // four backslashes into two, which gives the expression checked below.
  auto result = runnerOn(endpoint.port()).run(wrapper(R"(JSON.stringify({text: \"a\\\\b\"}))"), Seconds(5));
  ASSERT_TRUE(std::holds_alternative<ScriptReply>(result));
  EXPECT_EQ(std::get<ScriptReply>(result),
            (ScriptReply{"{\"text\":\"hi \\\"there\\\"\"}", "https://example.org/docs", "Docs"}));

  auto messages = endpoint.messages();
  ASSERT_EQ(messages.size(), 1u);
  const json request = json::parse(messages[0]);
  EXPECT_EQ(request["method"], "Runtime.evaluate");
  EXPECT_EQ(request["params"]["expression"], R"(JSON.stringify({text: "a\\b"}))");
  EXPECT_EQ(request["params"]["returnByValue"], true);
  auto heads = endpoint.heads();
  // One connection each for the tab list, the version, the browser socket and the page socket. The
  // page socket must come last, because the tab is chosen from what the others answer.
  ASSERT_EQ(heads.size(), 4u);
  EXPECT_THAT(heads[3], ::testing::StartsWith("GET /devtools/page/P1 HTTP/1.1\r\n"));
  // Chrome turns down a DevTools handshake that names an origin it was not told to allow, so the
  // runner has to leave this header out.
  EXPECT_THAT(heads[3], ::testing::Not(::testing::HasSubstr("Origin:")));
}

TEST(DevToolsScriptRunner, AccessCheckAnswersTheNumberAsText) {
  FakeEndpoint* self = nullptr;
  Scripted s;
  s.list = "[" + listEntry("P1", "Docs", "https://example.org/") + "]";
  s.frames = [](const json& request) {
    return frame(0x81, evaluateAnswer(request, {{"result", {{"type", "number"}, {"value", 2}}}}));
  };
  FakeEndpoint endpoint(scripted(s, self));
  auto result = runnerOn(endpoint.port()).run(kCheck, Seconds(5));
  ASSERT_TRUE(std::holds_alternative<ScriptReply>(result));
  // The check script returns a single value, so the reply has one item without URL and title, and
  // the number 2 has become text.
  EXPECT_EQ(std::get<ScriptReply>(result), (ScriptReply{"2"}));
}

TEST(DevToolsScriptRunner, AnswersTheErrorNumbersTheProductClassifies) {
  struct Case {
    std::string name;
    int listStatus;
    int upgradeStatus;
    std::string list;
    std::int64_t number;
  };
  const std::string oneTab = "[" + listEntry("P1", "Docs", "https://example.org/") + "]";
  // A 403 gives the same number whether it comes from the list or from the page socket, while
  // another bad status gives 12. A list that holds only a worker counts as having no tab.
  for (const auto& c : std::vector<Case>{
           {"list refused with 403", 403, 101, oneTab, -1743},
           {"WebSocket refused with 403", 200, 403, oneTab, -1743},
           {"something else on the port", 404, 101, oneTab, 12},
           {"no tab open", 200, 101, "[" + listEntry("W1", "W", "https://w", "service_worker") + "]", -1728},
       }) {
    FakeEndpoint* self = nullptr;
    Scripted s;
    s.list = c.list;
    s.listStatus = c.listStatus;
    s.upgradeStatus = c.upgradeStatus;
    // None of these cases gets as far as an evaluation, so there is nothing to answer.
    s.frames = [](const json&) { return std::string(); };
    FakeEndpoint endpoint(scripted(s, self));
    auto result = runnerOn(endpoint.port()).run(kCheck, Seconds(5));
    ASSERT_TRUE(std::holds_alternative<ScriptError>(result)) << c.name;
    EXPECT_EQ(std::get<ScriptError>(result).number, c.number) << c.name;
  }
}

TEST(DevToolsScriptRunner, NoEndpointIsNotRunningOrJavaScriptOffByWhetherChromeRuns) {
  // Both runs use the same refused port, so only the answer of chromeRunning can make the
  // difference between -600 and 12.
  const std::uint16_t port = closedPort();
  auto withoutChrome = runnerOn(port, std::nullopt, false).run(kCheck, Seconds(5));
  ASSERT_TRUE(std::holds_alternative<ScriptError>(withoutChrome));
  EXPECT_EQ(std::get<ScriptError>(withoutChrome).number, -600);

  auto withChrome = runnerOn(port, std::nullopt, true).run(kCheck, Seconds(5));
  ASSERT_TRUE(std::holds_alternative<ScriptError>(withChrome));
  EXPECT_EQ(std::get<ScriptError>(withChrome).number, 12);
}

TEST(DevToolsScriptRunner, ASilentChromeEndsTheRunAtItsBound) {
  FakeEndpoint* self = nullptr;
  Scripted s;
  s.list = "[" + listEntry("P1", "Docs", "https://example.org/") + "]";
  s.frames = [](const json&) { return std::string(); };  // never answers the evaluation
  FakeEndpoint endpoint(scripted(s, self));
  // The endpoint keeps the page socket open and sends nothing, so only the bound of 0.3 seconds
  // can end this run.
  auto result = runnerOn(endpoint.port()).run(kCheck, Seconds(0.3));
  ASSERT_TRUE(std::holds_alternative<ScriptError>(result));
  EXPECT_EQ(std::get<ScriptError>(result).number, -1712);
}

TEST(DevToolsScriptRunner, AnUnknownScriptDoesNotCompile) {
  // Nothing listens on this port, and a run that tried to connect would end in a ScriptError.
  // CompileFailure therefore shows that the source is judged before any connection is made.
  auto result = runnerOn(closedPort()).run("tell application \"Google Chrome\" to quit", Seconds(1));
  EXPECT_TRUE(std::holds_alternative<CompileFailure>(result));
}

TEST(DevToolsScriptRunner, AnOversizedMessageIsRefusedNotBuffered) {
  FakeEndpoint* self = nullptr;
  Scripted s;
  s.list = "[" + listEntry("P1", "Docs", "https://example.org/") + "]";
  s.frames = [](const json&) {
    // The second byte, 0x7f, is 127 and announces an eight-byte length. No payload follows and the
    // connection stays open, so a runner that waited for the rest would end at its bound with
    // -1712 instead of the number expected below.
    std::string f = "\x81\x7f";
    for (int i = 0; i < 8; ++i) f += static_cast<char>(i == 0 ? 0x7f : 0xff);  // 2^63-ish bytes announced
    return f;
  };
  FakeEndpoint endpoint(scripted(s, self));
  auto result = runnerOn(endpoint.port()).run(kCheck, Seconds(5));
  ASSERT_TRUE(std::holds_alternative<ScriptError>(result));
  EXPECT_EQ(std::get<ScriptError>(result).number, -2700);
}

TEST(DevToolsScriptRunner, AnAimedRunReadsTheTabOfThatProcesssFrontWindow) {
  FakeEndpoint* self = nullptr;
  Scripted s;
  s.list = "[" + listEntry("P1", "Focused", "https://focused/") + "," +
           listEntry("P2", "Behind", "https://behind/") + "]";
  // The two windows lie 30 pixels apart, so the frame returned by frontWindow decides which tab is
  // read.
  s.windows = {{"P1", window(1, 0, 0)}, {"P2", window(2, 30, 30)}};
  s.frames = [](const json& request) {
    return frame(0x81, evaluateAnswer(request, {{"result", {{"type", "string"}, {"value", "{}"}}}}));
  };
  FakeEndpoint endpoint(scripted(s, self));
  DevToolsScriptRunner::Options options;
  options.port = endpoint.port();
  std::vector<std::optional<int>> asked;
  options.frontWindow = [&asked](std::optional<int> owner) {
    asked.push_back(owner);
    // With an owner the stub gives the window at 30,30 that holds P2; without one it gives the
    // default frame at 0,0, which fits P1.
    return owner ? frontWindow("Behind - Chromium", {30, 30, 800, 600}) : frontWindow("Focused - Chromium");
  };
  options.listensOn = [](int pid, std::uint16_t) { return pid == kBrowserPid; };
  options.chromeRunning = [] { return true; };
  DevToolsScriptRunner runner(options);

  auto pressed = runner.run(wrapper("1"), Seconds(5));
  ASSERT_TRUE(std::holds_alternative<ScriptReply>(pressed));
  EXPECT_EQ(std::get<ScriptReply>(pressed)[2], "Focused");

  auto aimed = runner.run(wrapper("1"), Seconds(5), kBrowserPid);
  ASSERT_TRUE(std::holds_alternative<ScriptReply>(aimed));
  EXPECT_EQ(std::get<ScriptReply>(aimed)[2], "Behind");
  EXPECT_EQ(std::get<ScriptReply>(aimed)[1], "https://behind/");
  // Each run asks for the front window exactly once, and the owner reaches the stub unchanged:
  // none for the first run, the browser's process for the second.
  EXPECT_EQ(asked, (std::vector<std::optional<int>>{std::nullopt, kBrowserPid}));
}

TEST(DevToolsScriptRunner, ReadsOnlyATabTiedToTheFrontWindow) {
  // Two windows whose tabs share a title; the front window's frame and process decide.
  struct Case {
    std::string name;
    std::map<std::string, json> windows;
    screen::WindowInfo front;
    std::optional<std::string> url;  // none: no tab is read
  };
  // Both tabs are titled "Same", so the title cannot decide between these windows.
  const std::map<std::string, json> cascaded = {{"P1", window(1, 10, 10)}, {"P2", window(2, 40, 40)}};
  // The title bar case works out as follows: the frame runs from -14 to 610 and Chrome's bounds
  // from 10 to 610, so only the top differs, by 24. Window 2 at 40,40 is off by at least 30 on
  // each side, so window 1 is nearer. Two windows with equal bounds remain a tie, and a tie reads
  // no tab.
  const std::vector<Case> cases = {
      {"the older window in front", cascaded, frontWindow("Same - Chromium", {10, 10, 800, 600}),
       "https://one/"},
      {"the newer window in front", cascaded, frontWindow("Same - Chromium", {40, 40, 800, 600}),
       "https://two/"},
      {"a title bar above Chrome's bounds", cascaded, frontWindow("Same - Chromium", {10, -14, 800, 624}),
       "https://one/"},
      {"another browser's window in front", cascaded,
       frontWindow("Same - Chromium", {10, 10, 800, 600}, kBrowserPid + 1), std::nullopt},
      {"a window that is none of Chrome's", cascaded, frontWindow("Same - Chromium", {300, 200, 400, 300}),
       std::nullopt},
      {"two windows with the same bounds",
       {{"P1", window(1, 10, 10)}, {"P2", window(2, 10, 10)}},
       frontWindow("Same - Chromium", {10, 10, 800, 600}),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEndpoint* self = nullptr;
    Scripted s;
    s.list =
        "[" + listEntry("P1", "Same", "https://one/") + "," + listEntry("P2", "Same", "https://two/") + "]";
    s.windows = c.windows;
    s.frames = [](const json& request) {
      return frame(0x81, evaluateAnswer(request, {{"result", {{"type", "string"}, {"value", "visible"}}}}));
    };
    FakeEndpoint endpoint(scripted(s, self));
    DevToolsScriptRunner::Options options;
    options.port = endpoint.port();
    options.frontWindow = [front = c.front](std::optional<int>) { return front; };
    options.listensOn = [](int pid, std::uint16_t) { return pid == kBrowserPid; };
    options.chromeRunning = [] { return true; };
    auto result = DevToolsScriptRunner(options).run(wrapper("1"), Seconds(5));
    if (c.url) {
      ASSERT_TRUE(std::holds_alternative<ScriptReply>(result));
      EXPECT_EQ(std::get<ScriptReply>(result)[1], c.url);
    } else {
      ASSERT_TRUE(std::holds_alternative<ScriptError>(result));
      // Doubt about the window gives the same number as a browser without an open tab.
      EXPECT_EQ(std::get<ScriptError>(result).number, -1728);
    }
  }
}

// ---- the pieces ----

TEST(DevToolsScriptRunner, ListKeepsPageTargetsWithALocalPageSocket) {
  // Two of the six entries may stay, A and C. The others are an iframe, a path whose decoded line
  // break would add a header line to the upgrade request, a page without a socket, and a plain
  // string. For C, dump is told to leave out the invalid byte 0xff, on which it would otherwise
  // throw.
  const std::string list =
      "[" + listEntry("A", "One", "https://one/") + "," + listEntry("B", "Two", "https://two/", "iframe") +
      "," +
      R"({"type":"page","title":"Evil","url":"x","webSocketDebuggerUrl":"ws://127.0.0.1:9222/devtools/page/x\r\nHost: y"},)" +
      R"({"type":"page","title":"NoSocket","url":"x"},)" + "\"junk\"," +
      json{{"type", "page"},
           {"title", "Bad \xff title"},
           {"url", "https://three/"},
           {"webSocketDebuggerUrl", "ws://localhost:9222/devtools/page/C"}}
          .dump(-1, ' ', false, json::error_handler_t::ignore) +
      "]";
  auto targets = DevToolsScriptRunner::pageTargets(list);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0], (DevToolsScriptRunner::PageTarget{"One", "https://one/", "/devtools/page/A"}));
  EXPECT_EQ(targets[1].webSocketPath, "/devtools/page/C");
  EXPECT_TRUE(DevToolsScriptRunner::pageTargets("not json").empty());
  // Valid JSON that is no array gives no targets either, just as text that does not parse.
  EXPECT_TRUE(DevToolsScriptRunner::pageTargets("{}").empty());
}

TEST(DevToolsScriptRunner, CandidatesFollowTheFocusedWindowTitle) {
  std::vector<DevToolsScriptRunner::PageTarget> targets = {
      {"Inbox", "u0", "/devtools/page/0"}, {"Inbox (3)", "u1", "/devtools/page/1"},
      {"News", "u2", "/devtools/page/2"},  {"News", "u3", "/devtools/page/3"},
      {"", "u4", "/devtools/page/4"},
  };
  struct Case {
    std::optional<std::string> windowTitle;
    std::vector<std::size_t> expected;
  };
  // A tab title has to equal the window title or be followed by " - ". So "Inbox (3) - Chromium"
  // does not match the tab "Inbox", and "Newsletter" does not match "News" and falls back to all
  // five. Equal titles all stay in, and the tab with an empty title appears only in the fallback.
  for (const auto& c : std::vector<Case>{
           {"Inbox (3) - Chromium", {1}},
           {"Inbox - Google Chrome - Work", {0}},
           {"Inbox", {0}},
           {"News - Chromium", {2, 3}},
           {"Newsletter - Chromium", {0, 1, 2, 3, 4}},
           {"", {0, 1, 2, 3, 4}},
           {std::nullopt, {0, 1, 2, 3, 4}},
       }) {
    EXPECT_EQ(DevToolsScriptRunner::candidates(targets, c.windowTitle), c.expected)
        << c.windowTitle.value_or("-");
  }
}

TEST(DevToolsScriptRunner, EvaluationResultsBecomeTextLikeChromesScripting) {
  struct Case {
    std::string result;  // the "result" member of the answer
    std::optional<std::string> text;
  };
  // Numbers lose a needless fraction, so 2.0 becomes "2", and a bigint loses its trailing n. NaN
  // has no JSON form and comes in unserializableValue. A proper surrogate pair becomes one
  // four-byte character, a lone half becomes the replacement character EF BF BD.
  for (const auto& c : std::vector<Case>{
           {R"({"result":{"type":"string","value":"hello"}})", "hello"},
           {R"({"result":{"type":"string","value":"\ud83d\ude00 \ud800!"}})",
            "\xF0\x9F\x98\x80 \xEF\xBF\xBD!"},
           {R"({"result":{"type":"number","value":2,"description":"2"}})", "2"},
           {R"({"result":{"type":"number","value":2.0}})", "2"},
           {R"({"result":{"type":"number","value":2.5}})", "2.5"},
           {R"({"result":{"type":"number","unserializableValue":"NaN"}})", "NaN"},
           {R"({"result":{"type":"bigint","unserializableValue":"12n"}})", "12"},
           {R"({"result":{"type":"boolean","value":true}})", "true"},
           {R"({"result":{"type":"undefined"}})", std::nullopt},
           {R"({"result":{"type":"object","subtype":"null","value":null}})", std::nullopt},
           {R"({"result":{"type":"object","value":{"a":1}}})", std::nullopt},
           {R"({"result":{"type":"object","subtype":"error"},"exceptionDetails":{"text":"Uncaught"}})",
            std::nullopt},
       }) {
    auto e = DevToolsScriptRunner::evaluation(R"({"id":7,"result":)" + c.result + "}", 7);
    ASSERT_TRUE(e) << c.result;
    // Holding the text alternative, even an empty one, means that the evaluation was answered; a
    // thrown exception is such an answer without text, not a ScriptError.
    ASSERT_TRUE(std::holds_alternative<std::optional<std::string>>(*e)) << c.result;
    EXPECT_EQ(std::get<std::optional<std::string>>(*e), c.text) << c.result;
  }
  // An event or an answer to another id gives nothing at all, which differs from an answer without
  // text: the run has to go on reading.
  EXPECT_FALSE(DevToolsScriptRunner::evaluation(R"({"method":"Runtime.executionContextCreated"})", 7));
  EXPECT_FALSE(DevToolsScriptRunner::evaluation(R"({"id":8,"result":{}})", 7));
  // A protocol error for the awaited id and a message that is no JSON both end the evaluation with
  // an error.
  for (const std::string bad :
       {R"({"id":7,"error":{"code":-32000,"message":"Target crashed"}})", "nonsense"}) {
    auto e = DevToolsScriptRunner::evaluation(bad, 7);
    ASSERT_TRUE(e && std::holds_alternative<ScriptError>(*e)) << bad;
    EXPECT_EQ(std::get<ScriptError>(*e).number, -2700);
  }
}

TEST(DevToolsScriptRunner, RepairsOnlyLoneSurrogateEscapes) {
  struct Case {
    std::string in, out;
  };
  for (const auto& c : std::vector<Case>{
           {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
           {R"(["a\ud800b"])", R"(["a\ufffdb"])"},
           {R"(["\udc00\ud800"])", R"(["\ufffd\ufffd"])"},
           {R"(["\\ud800"])", R"(["\\ud800"])"},
           {R"(["\ud800\u0041"])", R"(["\ufffd\u0041"])"},
           {R"(["end\ud800"])", R"(["end\ufffd"])"},
       }) {
    EXPECT_EQ(DevToolsScriptRunner::repairSurrogateEscapes(c.in), c.out) << c.in;
  }
}

TEST(DevToolsScriptRunner, PortComesFromTheEnvironmentWhenValid) {
  EXPECT_EQ(DevToolsScriptRunner::portFrom(nullptr), 9222);
  EXPECT_EQ(DevToolsScriptRunner::portFrom("9333"), 9333);
  // 0 and 65536 lie just outside the range, and the longest value would overflow a port. "92a2"
  // and " 9333" show that the whole string must be digits; a lenient parser would read a number
  // from either.
  for (const char* bad : {"", "0", "65536", "-1", "92a2", " 9333", "999999999999"}) {
    EXPECT_EQ(DevToolsScriptRunner::portFrom(bad), 9222) << bad;
  }
}

TEST(DevToolsScriptRunner, WindowAnswersGiveShownWindowsOnly) {
  using Answer = DevToolsScriptRunner::WindowAnswer;
  // The bounds become a frame in the order left, top, width, height.
  EXPECT_EQ(
      DevToolsScriptRunner::windowAnswer(
          R"({"id":3,"result":{"windowId":5,"bounds":{"left":1,"top":2,"width":300,"height":200,"windowState":"normal"}}})"),
      (Answer{3, DevToolsScriptRunner::TabWindow{5, {1, 2, 300, 200}}}));
  // The id is kept although there is no window, so the caller can tell which request has been
  // answered.
  EXPECT_EQ(
      DevToolsScriptRunner::windowAnswer(
          R"({"id":3,"result":{"windowId":5,"bounds":{"left":1,"top":2,"width":300,"height":200,"windowState":"minimized"}}})"),
      (Answer{3, std::nullopt}));
  EXPECT_EQ(DevToolsScriptRunner::windowAnswer(R"({"id":4,"error":{"message":"No target with given id"}})"),
            (Answer{4, std::nullopt}));
  // A bound of the wrong type, or one left out, counts as no window and must not throw.
  EXPECT_EQ(DevToolsScriptRunner::windowAnswer(R"({"id":4,"result":{"windowId":5,"bounds":{"left":"1"}}})"),
            (Answer{4, std::nullopt}));
  // Without an id the message answers no request, so the result itself is empty, not an answer
  // without a window.
  EXPECT_FALSE(DevToolsScriptRunner::windowAnswer(R"({"method":"Target.targetCreated"})"));
  EXPECT_FALSE(DevToolsScriptRunner::windowAnswer("nonsense"));
}

TEST(DevToolsScriptRunner, FindsTheProcessListeningOnAPort) {
  // The process id in the name keeps test processes running at the same time apart, and the
  // removal clears what an earlier one with the same id may have left.
  const auto root = std::filesystem::temp_directory_path() / ("chrome-net-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "net");
  // The table starts with a heading line, as the real one does, which the reader has to get past.
  const std::string columns =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  // 9222 is 0x2406: listening on 127.0.0.1 (inode 111), connected (222), and 9223 on every address (333).
  std::ofstream(root / "net/tcp")
      << columns
      << "   0: 0100007F:2406 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 111\n"
      << "   1: 0100007F:2406 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000 0 222\n"
      << "   2: 00000000:2407 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 333\n";
  // Holds a heading and no sockets, so every match below comes from the IPv4 table.
  std::ofstream(root / "net/tcp6") << "  sl  local_address remote_address st\n";
  // Imitates an open descriptor: a link in the process's fd directory whose target text names the
  // socket's inode. The link points at nothing, so it can only be read as text. The random number
  // stands alone in its directory, as each process gets one link.
  auto holds = [&](int pid, const std::string& inode) {
    std::filesystem::create_directories(root / std::to_string(pid) / "fd");
    std::filesystem::create_symlink(
        "socket:[" + inode + "]", root / std::to_string(pid) / "fd" / std::to_string(3 + std::rand() % 1000));
  };
  holds(10, "222");
  holds(20, "111");
  holds(30, "333");
  // Process 10 holds inode 222, which has the right port but state 01, a connection, where a
  // listener has 0A.
  EXPECT_FALSE(DevToolsScriptRunner::processListensOn(10, 9222, root.string()))
      << "a connection, not the listener";
  EXPECT_TRUE(DevToolsScriptRunner::processListensOn(20, 9222, root.string()));
  // Process 30 listens on every address, but on 9223, so it matches that port and not 9222.
  EXPECT_FALSE(DevToolsScriptRunner::processListensOn(30, 9222, root.string()));
  EXPECT_TRUE(DevToolsScriptRunner::processListensOn(30, 9223, root.string()));
  EXPECT_FALSE(DevToolsScriptRunner::processListensOn(40, 9222, root.string())) << "no such process";
  std::filesystem::remove_all(root);
}

TEST(DevToolsScriptRunner, FindsChromeProcessesOfThisUserOnly) {
  const auto root = std::filesystem::temp_directory_path() / ("chrome-proc-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  // Writes the process name with a line break at its end, as /proc does, so the reader must drop
  // it before comparing. The directories belong to the user who runs the test, which lets them
  // count as this user's processes.
  auto process = [&](const std::string& pid, const std::string& comm) {
    std::filesystem::create_directories(root / pid);
    std::ofstream(root / pid / "comm") << comm << "\n";
  };
  process("12", "bash");
  process("self", "chromium");  // not a process directory
  EXPECT_FALSE(DevToolsScriptRunner::chromeProcessRuns(root.string()));
  process("34", "chromium");
  EXPECT_TRUE(DevToolsScriptRunner::chromeProcessRuns(root.string()));
  std::filesystem::remove_all(root);
  // With the root directory gone the answer is a plain false, not an exception.
  EXPECT_FALSE(DevToolsScriptRunner::chromeProcessRuns(root.string()));
}

}  // namespace
}  // namespace tarvo::chrome
