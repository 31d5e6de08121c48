#include "platform/chrome/linux/DevToolsScriptRunner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/chrome/linux/ChromeScriptForm.h"
#include "platform/chrome/linux/DevToolsWire.h"
#include "platform/screen/linux/X11Screen.h"
#include "support/Log.h"
#include "support/Text.h"

namespace tarvo::chrome {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// The error numbers the product code classifies, and the ones it reports as they are.
constexpr std::int64_t kNotRunning = -600;
constexpr std::int64_t kNoEndpoint = 12;
constexpr std::int64_t kRefused = -1743;
constexpr std::int64_t kTimedOut = -1712;
constexpr std::int64_t kNoTab = -1728;
constexpr std::int64_t kUnknown = -2700;

constexpr std::size_t kMaxListBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;
constexpr std::size_t kMaxTitleBytes = 4096;
constexpr std::size_t kMaxUrlBytes = 64 * 1024;
constexpr std::size_t kMaxTargets = 500;
constexpr std::size_t kMaxProbes = 8;
constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;
constexpr std::int64_t kEvaluateId = 1;
constexpr std::string_view kPagePath = "/devtools/page/";
constexpr std::string_view kBrowserPath = "/devtools/browser/";
// How far a window manager's border or title bar may put a window's frame from Chrome's bounds.
constexpr double kDecoration = 48;

ScriptError scriptError(std::int64_t number, std::string message) {
  return ScriptError{number, std::move(message)};
}

// Valid UTF-8 of at most `limit` bytes, cut on a character boundary.
std::string cleanText(std::string_view raw, std::size_t limit) {
  std::string s = text::sanitizeUtf8(raw);
  if (s.size() > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
  }
  return s;
}

std::string memberText(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string numberText(const json& value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
      return std::to_string(static_cast<std::int64_t>(d));
    }
  }
  return value.dump();
}

// The path of a WebSocket URL when it points at one of our endpoint's sockets of that kind.
std::optional<std::string> webSocketPath(std::string_view url, std::string_view kind = kPagePath) {
  constexpr std::string_view scheme = "ws://";
  if (!url.starts_with(scheme)) return std::nullopt;
  url.remove_prefix(scheme.size());
  const std::size_t slash = url.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view path = url.substr(slash);
  if (!path.starts_with(kind) || path.size() > 256) return std::nullopt;
  const bool safe = std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '-' || c == '_' || c == '.';
  });
  if (!safe) return std::nullopt;
  return std::string(path);
}

ScriptError wireError(const WireFailure& failure, std::uint16_t port,
                      const std::function<bool()>& chromeRunning) {
  TARVO_LOG(platform_chrome, "DevTools on port ", port, ": wire failure kind ",
            static_cast<int>(failure.kind), ", HTTP status ", failure.status);
  switch (failure.kind) {
    case WireFailure::Kind::refused:
      if (chromeRunning && chromeRunning()) {
        return scriptError(kNoEndpoint,
                           "Chrome runs without its DevTools endpoint on 127.0.0.1:" + std::to_string(port) +
                               " (start it with --remote-debugging-port=" + std::to_string(port) + ")");
      }
      return scriptError(kNotRunning, "Chrome isn't running");
    case WireFailure::Kind::timedOut:
      return scriptError(kTimedOut, "Chrome did not answer in time");
    case WireFailure::Kind::httpStatus:
      if (failure.status == 403) {
        return scriptError(kRefused, "Chrome's DevTools endpoint refused this application (HTTP 403)");
      }
      return scriptError(kNoEndpoint, "no DevTools endpoint on 127.0.0.1:" + std::to_string(port) +
                                          " (HTTP " + std::to_string(failure.status) + ")");
    case WireFailure::Kind::closed:
    case WireFailure::Kind::protocol:
      break;
  }
  return scriptError(kUnknown, failure.detail);
}

// One Runtime.evaluate in the page behind `path`.
std::variant<std::optional<std::string>, ScriptError> evaluateIn(std::uint16_t port, const std::string& path,
                                                                 const std::string& javascript,
                                                                 Deadline deadline,
                                                                 const std::function<bool()>& chromeRunning) {
  auto socket = WebSocketClient::open(port, path, deadline);
  if (!socket) {
    // A WebSocket upgrade refused with any status is Chrome turning us away.
    if (socket.error().kind == WireFailure::Kind::httpStatus) {
      return scriptError(kRefused, "Chrome's DevTools endpoint refused this application (HTTP " +
                                       std::to_string(socket.error().status) + ")");
    }
    return wireError(socket.error(), port, chromeRunning);
  }
  const json request = {
      {"id", kEvaluateId},
      {"method", "Runtime.evaluate"},
      {"params",
       {{"expression", javascript}, {"returnByValue", true}, {"awaitPromise", false}, {"silent", true}}}};
  if (auto sent = socket->sendText(request.dump(-1, ' ', false, json::error_handler_t::replace), deadline);
      !sent) {
    return wireError(sent.error(), port, chromeRunning);
  }
  for (;;) {
    auto message = socket->receiveText(deadline, kMaxMessageBytes);
    if (!message) return wireError(message.error(), port, chromeRunning);
    auto result = DevToolsScriptRunner::evaluation(*message, kEvaluateId);
    if (!result) continue;  // an event, not our answer
    if (auto* error = std::get_if<ScriptError>(&*result)) return *error;
    return std::get<std::optional<std::string>>(*result);
  }
}

// Where Chrome shows each target, by one Browser.getWindowForTarget per target over the browser's
// own socket; none for a target whose window could not be had.
std::vector<std::optional<DevToolsScriptRunner::TabWindow>> tabWindows(
    std::uint16_t port, const std::vector<DevToolsScriptRunner::PageTarget>& targets, Deadline deadline) {
  std::vector<std::optional<DevToolsScriptRunner::TabWindow>> windows(targets.size());
  auto version = httpGet(port, "/json/version", deadline, kMaxAnswerBytes);
  if (!version || version->status != 200) return windows;
  const json info = json::parse(text::sanitizeUtf8(version->body), nullptr, false);
  auto path =
      info.is_object() ? webSocketPath(memberText(info, "webSocketDebuggerUrl"), kBrowserPath) : std::nullopt;
  if (!path) return windows;
  auto socket = WebSocketClient::open(port, *path, deadline);
  if (!socket) return windows;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const json request = {{"id", static_cast<std::int64_t>(i + 1)},
                          {"method", "Browser.getWindowForTarget"},
                          {"params", {{"targetId", DevToolsScriptRunner::targetId(targets[i])}}}};
    if (!socket->sendText(request.dump(-1, ' ', false, json::error_handler_t::replace), deadline))
      return windows;
  }
  for (std::size_t answered = 0; answered < targets.size();) {
    auto message = socket->receiveText(deadline, kMaxAnswerBytes);
    if (!message) break;
    auto answer = DevToolsScriptRunner::windowAnswer(*message);
    if (!answer || answer->id < 1 || answer->id > static_cast<std::int64_t>(targets.size())) continue;
    windows[static_cast<std::size_t>(answer->id - 1)] = answer->window;
    ++answered;
  }
  return windows;
}

}  // namespace

// ---- options ----

std::uint16_t DevToolsScriptRunner::portFrom(const char* value) {
  if (!value || !*value) return kDefaultPort;
  std::uint32_t port = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9' || p - value >= 5) return kDefaultPort;
    port = port * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  if (port == 0 || port > 65535) return kDefaultPort;
  return static_cast<std::uint16_t>(port);
}

DevToolsScriptRunner::Options DevToolsScriptRunner::defaultOptions() {
  Options options;
  options.port = portFrom(std::getenv(kPortVariable));
  options.frontWindow = [](std::optional<int> owner) { return x11FrontWindow(owner); };
  options.listensOn = [](int pid, std::uint16_t port) { return processListensOn(pid, port); };
  options.chromeRunning = [] { return chromeProcessRuns(); };
  return options;
}

DevToolsScriptRunner::DevToolsScriptRunner(Options options) : options_(std::move(options)) {}

// ---- targets ----

std::vector<DevToolsScriptRunner::PageTarget> DevToolsScriptRunner::pageTargets(std::string_view listJson) {
  std::vector<PageTarget> targets;
  const json list = json::parse(repairSurrogateEscapes(text::sanitizeUtf8(listJson)), nullptr, false);
  if (!list.is_array()) return targets;
  for (const auto& entry : list) {
    if (targets.size() >= kMaxTargets) break;
    if (!entry.is_object() || memberText(entry, "type") != "page") continue;
    auto path = webSocketPath(memberText(entry, "webSocketDebuggerUrl"));
    if (!path) continue;
    targets.push_back(PageTarget{cleanText(memberText(entry, "title"), kMaxTitleBytes),
                                 cleanText(memberText(entry, "url"), kMaxUrlBytes), std::move(*path)});
  }
  return targets;
}

std::string DevToolsScriptRunner::targetId(const PageTarget& target) {
  return target.webSocketPath.substr(std::min(target.webSocketPath.size(), kPagePath.size()));
}

std::optional<DevToolsScriptRunner::WindowAnswer> DevToolsScriptRunner::windowAnswer(
    std::string_view message) {
  const json answer = json::parse(text::sanitizeUtf8(message), nullptr, false);
  if (!answer.is_object()) return std::nullopt;
  auto id = answer.find("id");
  if (id == answer.end() || !id->is_number_integer()) return std::nullopt;
  WindowAnswer result{id->get<std::int64_t>(), std::nullopt};
  auto outer = answer.find("result");
  if (outer == answer.end() || !outer->is_object()) return result;
  auto windowId = outer->find("windowId");
  auto bounds = outer->find("bounds");
  if (windowId == outer->end() || !windowId->is_number_integer() || bounds == outer->end() ||
      !bounds->is_object() || memberText(*bounds, "windowState") == "minimized") {
    return result;
  }
  double numbers[4];
  const char* names[4] = {"left", "top", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    auto n = bounds->find(names[i]);
    if (n == bounds->end() || !n->is_number()) return result;
    numbers[i] = n->get<double>();
  }
  result.window = TabWindow{windowId->get<std::int64_t>(), {numbers[0], numbers[1], numbers[2], numbers[3]}};
  return result;
}

std::vector<std::size_t> DevToolsScriptRunner::tabsInFrontWindow(
    const std::vector<std::optional<TabWindow>>& windows, const screen::Frame& front) {
  // Each edge's distance from the frame's, summed; a window off by more than a decoration on
  // any side is not this window.
  auto distance = [&](const screen::Frame& b) {
    const double edges[4] = {b.x - front.x, b.y - front.y, (b.x + b.width) - (front.x + front.width),
                             (b.y + b.height) - (front.y + front.height)};
    double sum = 0;
    for (double e : edges) {
      if (!(std::fabs(e) <= kDecoration)) return std::numeric_limits<double>::infinity();
      sum += std::fabs(e);
    }
    return sum;
  };
  double best = std::numeric_limits<double>::infinity();
  for (const auto& w : windows)
    if (w) best = std::min(best, distance(w->bounds));
  std::vector<std::size_t> tabs;
  if (!std::isfinite(best)) return tabs;
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (windows[i] && distance(windows[i]->bounds) <= best + 1) tabs.push_back(i);
  return tabs;
}

std::vector<std::size_t> DevToolsScriptRunner::candidates(const std::vector<PageTarget>& targets,
                                                          const std::optional<std::string>& windowTitle) {
  std::vector<std::size_t> best;
  std::size_t bestLength = 0;
  if (windowTitle && !windowTitle->empty()) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const std::string& title = targets[i].title;
      if (title.empty()) continue;
      const bool matches = *windowTitle == title || windowTitle->starts_with(title + " - ");
      if (!matches || title.size() < bestLength) continue;
      if (title.size() > bestLength) best.clear();
      bestLength = title.size();
      best.push_back(i);
    }
  }
  if (best.empty()) {
    for (std::size_t i = 0; i < targets.size(); ++i) best.push_back(i);
  }
  return best;
}

// ---- evaluation answers ----

std::optional<DevToolsScriptRunner::Evaluation> DevToolsScriptRunner::evaluation(std::string_view message,
                                                                                 std::int64_t id) {
  const json answer = json::parse(repairSurrogateEscapes(text::sanitizeUtf8(message)), nullptr, false);
  if (!answer.is_object()) return Evaluation(scriptError(kUnknown, "Chrome sent an unreadable answer"));
  auto idMember = answer.find("id");
  if (idMember == answer.end()) return std::nullopt;
  if (!idMember->is_number_integer() || idMember->get<std::int64_t>() != id) return std::nullopt;

  if (auto error = answer.find("error"); error != answer.end()) {
    std::string detail = error->is_object() ? memberText(*error, "message") : std::string();
    return Evaluation(scriptError(kUnknown, "Chrome could not run the script: " + cleanText(detail, 1024)));
  }
  auto outer = answer.find("result");
  if (outer == answer.end() || !outer->is_object()) {
    return Evaluation(scriptError(kUnknown, "Chrome sent an unreadable answer"));
  }
  // A script that throws yields no value, as Chrome's own scripting does.
  if (outer->contains("exceptionDetails")) return Evaluation(std::optional<std::string>());
  auto result = outer->find("result");
  if (result == outer->end() || !result->is_object()) return Evaluation(std::optional<std::string>());

  const std::string type = memberText(*result, "type");
  auto value = result->find("value");
  const std::string unserializable = memberText(*result, "unserializableValue");
  if (type == "string" && value != result->end() && value->is_string()) {
    return Evaluation(std::optional<std::string>(value->get<std::string>()));
  }
  if (type == "number") {
    if (value != result->end() && value->is_number())
      return Evaluation(std::optional<std::string>(numberText(*value)));
    if (!unserializable.empty()) return Evaluation(std::optional<std::string>(unserializable));
  }
  if (type == "bigint" && !unserializable.empty()) {
    std::string digits = unserializable;
    if (digits.ends_with('n')) digits.pop_back();
    return Evaluation(std::optional<std::string>(digits));
  }
  if (type == "boolean" && value != result->end() && value->is_boolean()) {
    return Evaluation(std::optional<std::string>(value->get<bool>() ? "true" : "false"));
  }
  return Evaluation(std::optional<std::string>());
}

std::string DevToolsScriptRunner::repairSurrogateEscapes(std::string_view json) {
  auto hexValue = [&](std::size_t at) -> int {
    if (at + 4 > json.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const char c = json[i];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return -1;
      }
      v = v * 16 + d;
    }
    return v;
  };
  auto isHigh = [](int v) { return v >= 0xD800 && v <= 0xDBFF; };
  auto isLow = [](int v) { return v >= 0xDC00 && v <= 0xDFFF; };

  std::string out;
  out.reserve(json.size());
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (!inString) {
      if (c == '"') inString = true;
      out += c;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= json.size()) {
      out += c;
      continue;
    }
    if (json[i + 1] != 'u') {
      out.append(json.substr(i, 2));
      ++i;
      continue;
    }
    const int v = hexValue(i + 2);
    if (isHigh(v) && i + 12 <= json.size() && json[i + 6] == '\\' && json[i + 7] == 'u' &&
        isLow(hexValue(i + 8))) {
      out.append(json.substr(i, 12));
      i += 11;
    } else if (isHigh(v) || isLow(v)) {
      out += "\\ufffd";
      i += 5;
    } else {
      out.append(json.substr(i, 2));
      ++i;
    }
  }
  return out;
}

// ---- processes ----

bool DevToolsScriptRunner::chromeProcessRuns(const std::string& procRoot) {
  static constexpr std::array<std::string_view, 5> kNames = {"chrome", "chromium", "chromium-browse",
                                                             "google-chrome", "chromium-browser"};
  DIR* dir = ::opendir(procRoot.c_str());
  if (!dir) return false;
  const uid_t me = ::getuid();
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const std::string base = procRoot + "/" + std::string(name);
    struct stat info {};
    if (::stat(base.c_str(), &info) != 0 || info.st_uid != me) continue;
    std::ifstream comm(base + "/comm");
    std::string command;
    if (!std::getline(comm, command)) continue;
    found = std::find(kNames.begin(), kNames.end(), command) != kNames.end();
  }
  ::closedir(dir);
  return found;
}

bool DevToolsScriptRunner::processListensOn(int pid, std::uint16_t port, const std::string& procRoot) {
  // Addresses a connection to 127.0.0.1 reaches, as /proc/net/tcp{,6} writes them.
  static const std::set<std::string> kReached = {"0100007F", "00000000", "00000000000000000000000000000000",
                                                 "0000000000000000FFFF00000100007F"};
  constexpr std::string_view kListen = "0A";
  std::set<std::string> sockets;
  for (const char* table : {"/net/tcp", "/net/tcp6"}) {
    std::ifstream in(procRoot + table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode)) {
        continue;
      }
      const std::size_t colon = local.find(':');
      if (colon == std::string::npos || state != kListen || inode == "0") continue;
      if (!kReached.contains(local.substr(0, colon))) continue;
      if (std::strtoul(local.substr(colon + 1).c_str(), nullptr, 16) != port) continue;
      sockets.insert("socket:[" + inode + "]");
    }
  }
  if (sockets.empty()) return false;
  const std::string fdDir = procRoot + "/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fdDir.c_str());
  if (!dir) return false;
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    char target[64];
    const ssize_t n = ::readlink((fdDir + "/" + entry->d_name).c_str(), target, sizeof target);
    found = n > 0 && n < static_cast<ssize_t>(sizeof target) && sockets.contains(std::string(target, n));
  }
  ::closedir(dir);
  return found;
}

std::optional<screen::WindowInfo> x11FrontWindow(std::optional<int> owner) {
  screen::X11Screen screen;
  auto windows = screen.onScreenWindows();
  if (!windows) return std::nullopt;
  std::optional<screen::WindowInfo> front;
  if (owner) {
    const auto own = screen::windowsOf(*windows, *owner);
    if (!own.empty()) front = (*windows)[own.front()];
  } else if (auto active = screen.activeWindow()) {
    for (const auto& w : *windows)
      if (w.id == *active) front = w;
  }
  if (front) front->title = cleanText(front->title, kMaxTitleBytes);
  return front;
}

// ---- the run ----

std::variant<std::size_t, ScriptError> DevToolsScriptRunner::frontTab(const std::vector<PageTarget>& targets,
                                                                      std::optional<int> frontWindowOwner,
                                                                      Deadline deadline) const {
  const std::uint16_t port = options_.port;
  const std::string endpoint = "the browser on 127.0.0.1:" + std::to_string(port);
  const auto front = options_.frontWindow ? options_.frontWindow(frontWindowOwner) : std::nullopt;
  if (!front) return scriptError(kNoTab, "no window is in front");
  if (!front->ownerPid || !options_.listensOn || !options_.listensOn(*front->ownerPid, port)) {
    return scriptError(kNoTab, "the front window is not a window of " + endpoint);
  }
  // Lookups and probes get a share of the time left, so the script itself keeps most of it.
  const auto share = [&] {
    return Clock::now() + std::min<Clock::duration>((deadline - Clock::now()) / 4, std::chrono::seconds(1));
  };
  const auto windows = tabWindows(port, targets, share());
  const auto shown = tabsInFrontWindow(windows, front->frame);
  std::vector<PageTarget> shownTargets;
  for (std::size_t i : shown) shownTargets.push_back(targets[i]);
  std::vector<std::size_t> chosen;
  if (!shown.empty()) {
    for (std::size_t c : candidates(shownTargets, front->title)) chosen.push_back(shown[c]);
  }
  if (chosen.empty()) return scriptError(kNoTab, "no tab of " + endpoint + " is in the front window");
  // Windows with the same bounds: only a title naming tabs of one of them tells which is in front.
  for (std::size_t i : chosen) {
    if (windows[i]->windowId != windows[chosen.front()]->windowId) {
      return scriptError(kNoTab, "several windows of " + endpoint + " fit the front window");
    }
  }
  if (chosen.size() == 1) return chosen.front();
  // Several tabs of the window fit: the one the user sees is the visible one.
  const Deadline probeDeadline = share();
  for (std::size_t n = 0; n < chosen.size() && n < kMaxProbes && Clock::now() < probeDeadline; ++n) {
    auto state = evaluateIn(port, targets[chosen[n]].webSocketPath, "document.visibilityState", probeDeadline,
                            options_.chromeRunning);
    auto* text = std::get_if<std::optional<std::string>>(&state);
    if (text && *text == std::optional<std::string>("visible")) return chosen[n];
  }
  return chosen.front();
}

ScriptResult DevToolsScriptRunner::run(std::string_view source, Seconds bound,
                                       std::optional<int> frontWindowOwner) {
  auto form = ChromeScriptForm::parse(source);
  if (!form) return CompileFailure{};

  const double seconds = std::clamp(bound.count(), 0.0, 86400.0);
  const Deadline deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const std::uint16_t port = options_.port;

  auto list = httpGet(port, "/json/list", deadline, kMaxListBytes);
  if (!list) {
    const auto& failure = list.error();
    if (failure.kind == WireFailure::Kind::closed || failure.kind == WireFailure::Kind::protocol) {
      return scriptError(kNoEndpoint, "no DevTools endpoint on 127.0.0.1:" + std::to_string(port) + " (" +
                                          failure.detail + ")");
    }
    return wireError(failure, port, options_.chromeRunning);
  }
  if (list->status != 200) {
    return wireError(WireFailure{WireFailure::Kind::httpStatus, list->status, {}}, port,
                     options_.chromeRunning);
  }
  const auto targets = pageTargets(list->body);
  if (targets.empty()) return scriptError(kNoTab, "Chrome has no open tab");

  // The access check runs in any tab; the page script only in the front window's.
  std::size_t pick = 0;
  if (form->kind == ChromeScriptForm::Kind::evaluateWithTab) {
    auto front = frontTab(targets, frontWindowOwner, deadline);
    if (auto* error = std::get_if<ScriptError>(&front)) return *error;
    pick = std::get<std::size_t>(front);
  }
  const PageTarget& target = targets[pick];

  auto evaluated = evaluateIn(port, target.webSocketPath, form->javascript, deadline, options_.chromeRunning);
  if (auto* error = std::get_if<ScriptError>(&evaluated)) return *error;
  auto value = std::get<std::optional<std::string>>(std::move(evaluated));
  if (value) *value = text::sanitizeUtf8(*value);

  ScriptReply reply;
  reply.push_back(std::move(value));
  if (form->kind == ChromeScriptForm::Kind::evaluateWithTab) {
    reply.push_back(target.url.empty() ? std::nullopt : std::optional<std::string>(target.url));
    reply.emplace_back(target.title);
  }
  return reply;
}

}  // namespace tarvo::chrome
