#pragma once
// The application's end of the assistant socket: accepts connections on a thread of its own, reads
// each connection on a further thread, cuts the bytes into lines at LF and hands each non-empty
// line to the handler, writing its reply (if any) back with an LF. A reply that cannot be written
// ends its connection, and no line is handled once stop has begun: lines already read are dropped.
// Knows nothing of JSON-RPC.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarvo {

struct MCPSocketError {
  enum class Kind {
    socketCreateFailed,    // code: errno
    bindFailed,            // code: errno (bind, or examining the socket file after it)
    listenFailed,          // code: errno
    unexpectedSocketMode,  // code: the socket file's permission bits
    pathTooLong,
    directoryUnavailable,
    alreadyRunning,
  };
  Kind kind;
  int code = 0;

  bool operator==(const MCPSocketError&) const = default;
};

class MCPSocketServer {
 public:
  // Runs on the connection's thread, which waits for it; one line at a time per connection.
  // The line excludes its LF (a CR before it stays). None means no reply.
  using Handler = std::function<std::optional<std::string>(const std::string& line)>;

  // The longest socket path, in UTF-8 bytes (the Mac's address field less its NUL).
  static constexpr std::size_t kMaxPathBytes = 103;
  // A connection holding more pending bytes than this without an LF is closed.
  static constexpr std::size_t kMaxPendingBytes = 1048576;

  MCPSocketServer(std::string path, Handler handler);
  ~MCPSocketServer();  // stops
  MCPSocketServer(const MCPSocketServer&) = delete;
  MCPSocketServer& operator=(const MCPSocketServer&) = delete;

  // Creates the folder (0700) when missing, clears a stale socket, binds, makes the socket file
  // 0600 and listens. Does nothing when already running.
  std::expected<void, MCPSocketError> start();
  // Stops accepting, removes the socket file and shuts every connection down; waits at most
  // about 2 s for the accept thread and 2 s more for the connection threads.
  void stop();
  bool isRunning() const;
  const std::string& path() const;

  // Removes a socket file left behind at `path` by a process that is gone: only a socket owned by
  // `ownerUID` whose connect is refused. True only when it removed the file.
  static bool removeDeadSocket(const std::string& path, uid_t ownerUID);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::mutex lifecycle_;  // serialises start and stop
};

}  // namespace tarvo
