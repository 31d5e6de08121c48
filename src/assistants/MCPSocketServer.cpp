#include "assistants/MCPSocketServer.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "support/Fd.h"
#include "support/Log.h"

namespace tarvo {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kReadChunk = 65536;
constexpr int kBacklog = 8;
constexpr auto kStopWait = 2s;
// Pause after an accept error other than an interruption, so that a lasting one (no descriptors
// left) does not spin.
constexpr auto kAcceptErrorPause = 100ms;
// How long a probe connect may wait for room in a live server's queue.
constexpr time_t kProbeConnectSeconds = 2;

MCPSocketError failure(MCPSocketError::Kind kind, int code = 0) {
  return MCPSocketError{kind, code};
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
  if (path.size() > MCPSocketServer::kMaxPathBytes) return false;
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

fd::UniqueFd probeSocket() {
  fd::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd) {
    timeval tv{};
    tv.tv_sec = kProbeConnectSeconds;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  return fd;
}

// 0 on success, else errno.
int connectTo(int fd, const sockaddr_un& address) {
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

void nameThisThread(const char* name) {
  ::pthread_setname_np(::pthread_self(), name);
}

std::expected<void, MCPSocketError> prepareFolder(const std::string& path) {
  std::string folder;
  if (const auto slash = path.rfind('/'); slash == std::string::npos) {
    folder = ".";
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(failure(MCPSocketError::Kind::directoryUnavailable));
  }
  if (errno != ENOENT) return std::unexpected(failure(MCPSocketError::Kind::directoryUnavailable));
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The process mask may have taken bits away; the folder is private either way.
    ::chmod(folder.c_str(), 0700);
    return {};
  }
  if (errno == EEXIST) return {};
  return std::unexpected(failure(MCPSocketError::Kind::directoryUnavailable));
}

std::expected<void, MCPSocketError> clearStaleSocket(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return {};
  fd::UniqueFd probe = probeSocket();
  if (!probe) return std::unexpected(failure(MCPSocketError::Kind::directoryUnavailable));
  sockaddr_un address;
  if (!fillAddress(path, address)) return std::unexpected(failure(MCPSocketError::Kind::pathTooLong));
  const int error = connectTo(probe.get(), address);
  probe.reset();
  // EAGAIN: a live server whose queue stayed full for the whole probe.
  if (error == 0 || error == EAGAIN) return std::unexpected(failure(MCPSocketError::Kind::alreadyRunning));
  if (error == ECONNREFUSED || error == ENOENT) {
    ::unlink(path.c_str());
    return {};
  }
  return std::unexpected(failure(MCPSocketError::Kind::directoryUnavailable));
}

}  // namespace

struct MCPSocketServer::Shared {
  Shared(std::string p, Handler h) : path(std::move(p)), handler(std::move(h)) {}

  const std::string path;
  const Handler handler;

  mutable std::mutex stateLock;  // guards isRunning and listenFD
  std::condition_variable stateChanged;
  bool isRunning = false;
  fd::UniqueFd listenFD;

  std::mutex connectionsLock;  // guards connectionFDs and connectionsClosed
  std::set<int> connectionFDs;
  bool connectionsClosed = false;

  std::mutex threadsLock;  // guards the two counts below
  std::condition_variable threadsChanged;
  bool acceptLoopExited = true;
  int liveConnectionThreads = 0;

  bool running() const {
    std::lock_guard lock(stateLock);
    return isRunning;
  }

  static void acceptLoop(const std::shared_ptr<Shared>& self);
  static void serveConnection(const std::shared_ptr<Shared>& self, int fd);
  void connectionThreadEnded();
};

void MCPSocketServer::Shared::acceptLoop(const std::shared_ptr<Shared>& self) {
  nameThisThread("mcp-accept");
  int listening;
  {
    std::lock_guard lock(self->stateLock);
    listening = self->listenFD.get();
  }
  while (self->running()) {
    fd::UniqueFd connection(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      std::unique_lock lock(self->stateLock);
      self->stateChanged.wait_for(lock, kAcceptErrorPause, [&] { return !self->isRunning; });
      continue;
    }
    {
      std::lock_guard lock(self->connectionsLock);
      if (self->connectionsClosed) {
        connection.reset();
        continue;
      }
      self->connectionFDs.insert(connection.get());
    }
    {
      std::lock_guard lock(self->threadsLock);
      ++self->liveConnectionThreads;
    }
    try {
      std::thread(serveConnection, self, connection.get()).detach();
      // The connection thread owns it from here.
      (void)connection.release();
    } catch (const std::system_error& e) {
      TARVO_LOG(assistants, "no thread for a connection (", e.code().value(), "); closing it");
      {
        std::lock_guard lock(self->connectionsLock);
        self->connectionFDs.erase(connection.get());
        connection.reset();
      }
      self->connectionThreadEnded();
    }
  }
  {
    // The accept thread owns the listening descriptor once started; closing it under the lock
    // keeps stop from shutting down a number that was reused.
    std::lock_guard lock(self->stateLock);
    self->listenFD.reset();
  }
  {
    std::lock_guard lock(self->threadsLock);
    self->acceptLoopExited = true;
  }
  self->threadsChanged.notify_all();
}

void MCPSocketServer::Shared::serveConnection(const std::shared_ptr<Shared>& self, int connection) {
  nameThisThread("mcp-connection");
  fd::UniqueFd owned(connection);
  const int fd = owned.get();
  std::vector<char> chunk(kReadChunk);
  std::string pending;
  std::size_t searchFrom = 0;
  bool ended = false;
  while (!ended && self->running()) {
    const ssize_t n = fd::readSome(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    pending.append(chunk.data(), static_cast<std::size_t>(n));
    std::size_t lineStart = 0;
    for (;;) {
      const auto lf = pending.find('\n', std::max(searchFrom, lineStart));
      if (lf == std::string::npos) break;
      const std::string line = pending.substr(lineStart, lf - lineStart);
      lineStart = lf + 1;
      searchFrom = 0;
      if (line.empty()) continue;
      // Lines read along with earlier ones are dropped once the server has stopped (what they
      // would reach may be going away) or the client has gone (nobody would get the result).
      if (!self->running()) {
        ended = true;
        break;
      }
      std::optional<std::string> reply;
      try {
        reply = self->handler(line);
      } catch (...) {
        reply.reset();  // a failing handler answers nothing; the connection goes on
        TARVO_LOG(assistants, "request handler threw ", log::currentExceptionType(), " on a ", line.size(),
                  "-byte line; no answer sent");
      }
      if (reply) {
        reply->push_back('\n');
        if (!fd::writeAll(fd, *reply, fd::WriteVia::sendNoSignal)) {
          ended = true;
          break;
        }
      }
    }
    if (ended) break;
    pending.erase(0, lineStart);
    // The next search looks only at bytes that arrive later.
    searchFrom = pending.size();
    if (pending.size() > kMaxPendingBytes) break;
  }
  {
    std::lock_guard lock(self->connectionsLock);
    self->connectionFDs.erase(fd);
    owned.reset();
  }
  self->connectionThreadEnded();
}

void MCPSocketServer::Shared::connectionThreadEnded() {
  {
    std::lock_guard lock(threadsLock);
    --liveConnectionThreads;
  }
  threadsChanged.notify_all();
}

MCPSocketServer::MCPSocketServer(std::string path, Handler handler)
    : shared_(std::make_shared<Shared>(std::move(path), std::move(handler))) {}

MCPSocketServer::~MCPSocketServer() {
  stop();
}

bool MCPSocketServer::isRunning() const {
  return shared_->running();
}

const std::string& MCPSocketServer::path() const {
  return shared_->path;
}

std::expected<void, MCPSocketError> MCPSocketServer::start() {
  std::lock_guard lifecycle(lifecycle_);
  Shared& s = *shared_;
  if (s.running()) return {};
  if (auto r = prepareFolder(s.path); !r) return r;
  if (auto r = clearStaleSocket(s.path); !r) return r;

  fd::UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listening) return std::unexpected(failure(MCPSocketError::Kind::socketCreateFailed, errno));
  sockaddr_un address;
  if (!fillAddress(s.path, address)) return std::unexpected(failure(MCPSocketError::Kind::pathTooLong));
  if (::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(failure(MCPSocketError::Kind::bindFailed, errno));
  }
  auto abandon = [&](MCPSocketError error) {
    listening.reset();
    ::unlink(s.path.c_str());
    return std::unexpected(error);
  };
  // The mode is set before listen, so nobody can connect while the file is more open; the
  // process-wide mask is left alone since other threads create files meanwhile.
  struct stat st {};
  if (::chmod(s.path.c_str(), 0600) != 0 || ::stat(s.path.c_str(), &st) != 0) {
    return abandon(failure(MCPSocketError::Kind::bindFailed, errno));
  }
  if (const int bits = static_cast<int>(st.st_mode & 0777); bits != 0600) {
    return abandon(failure(MCPSocketError::Kind::unexpectedSocketMode, bits));
  }
  if (::listen(listening.get(), kBacklog) != 0) {
    return abandon(failure(MCPSocketError::Kind::listenFailed, errno));
  }

  {
    std::lock_guard lock(s.stateLock);
    s.listenFD = std::move(listening);
    s.isRunning = true;
  }
  {
    std::lock_guard lock(s.connectionsLock);
    s.connectionsClosed = false;
  }
  {
    std::lock_guard lock(s.threadsLock);
    s.acceptLoopExited = false;
  }
  try {
    std::thread(Shared::acceptLoop, shared_).detach();
  } catch (const std::system_error& e) {
    {
      std::lock_guard lock(s.stateLock);
      listening = std::move(s.listenFD);
      s.isRunning = false;
    }
    {
      std::lock_guard lock(s.threadsLock);
      s.acceptLoopExited = true;
    }
    return abandon(failure(MCPSocketError::Kind::listenFailed, e.code().value()));
  }
  return {};
}

void MCPSocketServer::stop() {
  std::lock_guard lifecycle(lifecycle_);
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.stateLock);
    if (!s.isRunning) return;
    s.isRunning = false;
    // Closing alone would not wake a blocked accept on Linux; the accept thread closes it.
    if (s.listenFD) ::shutdown(s.listenFD.get(), SHUT_RDWR);
  }
  s.stateChanged.notify_all();
  ::unlink(s.path.c_str());
  {
    std::unique_lock lock(s.threadsLock);
    s.threadsChanged.wait_for(lock, kStopWait, [&] { return s.acceptLoopExited; });
  }
  {
    // Under the lock: a connection thread closes its descriptor under the same lock, so no
    // number shut down here can belong to anything else.
    std::lock_guard lock(s.connectionsLock);
    s.connectionsClosed = true;
    for (const int fd : s.connectionFDs) ::shutdown(fd, SHUT_RDWR);
  }
  {
    std::unique_lock lock(s.threadsLock);
    s.threadsChanged.wait_for(lock, kStopWait, [&] { return s.liveConnectionThreads == 0; });
  }
}

bool MCPSocketServer::removeDeadSocket(const std::string& path, uid_t ownerUID) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ownerUID) return false;
  fd::UniqueFd probe = probeSocket();
  if (!probe) return false;
  sockaddr_un address;
  if (!fillAddress(path, address)) return false;
  const int error = connectTo(probe.get(), address);
  probe.reset();
  if (error != ECONNREFUSED) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace tarvo
