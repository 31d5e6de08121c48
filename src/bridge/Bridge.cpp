/*
 * Finds the token and the socket path, connects to the application's Unix-domain socket, and
 * prepares and writes single lines. The environment, the home folder and the existence test come
 * in as callbacks, so both choices can be made without touching the real system. A successful
 * connect hands the caller a bare descriptor to close. A request line then goes through
 * stampToken, and only a line that comes back belongs in writeLine; none means drop it. The
 * functions keep no state between calls.
 */
#include "bridge/Bridge.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "support/Fd.h"
#include "support/JsonText.h"

namespace tarvo::bridge {

namespace {

bool setAndNotEmpty(const char* value) {
  return value != nullptr && value[0] != '\0';
}

// How long a connect may wait for room in the server's queue.
constexpr time_t kConnectTimeoutSeconds = 5;

// On Linux the send timeout also bounds a blocking connect on a Unix-domain socket; zero seconds
// means wait without limit.
void setSendTimeout(int fd, time_t seconds) {
  timeval tv{};
  tv.tv_sec = seconds;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

std::string chooseToken(const EnvironmentLookup& env) {
  if (const char* tarvo = env("TARVO_TOKEN"); setAndNotEmpty(tarvo)) return tarvo;
  if (const char* vesk = env("VESK_TOKEN"); vesk != nullptr) return vesk;
  return {};
}

std::string chooseSocketPath(const EnvironmentLookup& env, const HomeFolderLookup& home,
                             const ExistenceTest& exists) {
  if (const char* p = env("TARVO_SOCKET_PATH"); setAndNotEmpty(p)) return p;
  if (const char* p = env("VESK_SOCKET_PATH"); setAndNotEmpty(p)) return p;
  const std::string folder = home();
  std::string current = joinHome(folder, kCurrentSocket);
  if (exists(current)) return current;
  std::string former = joinHome(folder, kFormerSocket);
  if (exists(former)) return former;
  return current;
}

std::string homeFolder() {
  if (const char* h = std::getenv("HOME"); setAndNotEmpty(h)) return h;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size, hence the fallback.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // A user without an entry gives return value 0 with a null result, so both are tested. pw_dir
  // points into `buf`; returning it as a string copies it before `buf` is freed.
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr) {
    return result->pw_dir;
  }
  return "/";
}

bool pathExists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

std::string joinHome(const std::string& home, std::string_view relative) {
  // "/h//" becomes "/h" and then "/h/"; "/" is kept by the size test and gets no second slash. An
  // empty home also becomes "/".
  std::string joined = home;
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  if (joined.empty() || joined.back() != '/') joined.push_back('/');
  joined.append(relative);
  return joined;
}

std::string_view failureMessage(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::socketCreateFailed:
      return "tarvo-mcp: could not create a socket";
    case ConnectFailure::pathTooLong:
      return "tarvo-mcp: socket path is too long";
    case ConnectFailure::notRunning:
      break;
  }
  return "tarvo-mcp: Tarvo does not appear to be running";
}

std::expected<int, ConnectFailure> connectToApplication(const std::string& path) {
  fd::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(ConnectFailure::socketCreateFailed);
  // Zeroed, so the bytes after the copied path serve as its terminating NUL.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Must stay ahead of the memcpy, which has no bound of its own.
  if (path.size() > kMaxSocketPathBytes) return std::unexpected(ConnectFailure::pathTooLong);
  std::memcpy(address.sun_path, path.data(), path.size());
  setSendTimeout(socket.get(), kConnectTimeoutSeconds);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(ConnectFailure::notRunning);
  }
  // Request writes may take as long as the server needs to read them.
  setSendTimeout(socket.get(), 0);
  // Gives up ownership; on the earlier returns UniqueFd closes the socket.
  return socket.release();
}

std::optional<std::string> stampToken(std::string_view line, const std::string& token) {
  // The depth is measured on the raw text, before the parser builds nested values from it.
  if (line.empty() || jsontext::nestsDeeperThan(line, kMaxNestingDepth)) return std::nullopt;
  // With exceptions off, bad JSON yields a discarded value, which is not an object and so is
  // dropped below.
  auto object = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  object["veskToken"] = token;
  // The id travels as the assistant wrote it: the server echoes it, and a number beyond 64 bits
  // would come back from the JSON writer as a rounded floating-point number.
  const auto idIn = jsontext::memberSpan(line, "id");
  // A placeholder that keeps the member in the output, where its span is looked up again.
  if (idIn) object["id"] = nullptr;
  std::string out;
  try {
    out = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    // A token that is not valid UTF-8 cannot be written as JSON.
    return std::nullopt;
  }
  if (idIn) {
    const auto idOut = jsontext::memberSpan(out, "id");
    if (!idOut) return std::nullopt;
    // With token "t", {"id":1e2} is dumped as {"id":null,"veskToken":"t"}, and the null then gives
    // way to the original 1e2.
    out.replace(idOut->first, idOut->second, line.substr(idIn->first, idIn->second));
  }
  return out;
}

void writeLine(int fd, std::string_view bytes, bool noSignal) {
  std::string out;
  // Line and LF share one buffer, so they go out through a single writeAll call.
  out.reserve(bytes.size() + 1);
  out.append(bytes);
  out.push_back('\n');
  fd::writeAll(fd, out, noSignal ? fd::WriteVia::sendNoSignal : fd::WriteVia::write);
}

}  // namespace tarvo::bridge
