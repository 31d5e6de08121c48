/*
 * Passes a later start's request to the instance already running, as lines of text over a Unix
 * socket. The later start calls sendToRunning, which encodes the request and waits for "ok". The
 * running one has called listen, whose handlers check the peer's user, gather bytes up to the end
 * line, decode them, answer and then call `onRequest_`. The limits on URL count and size are
 * enforced in decode. The file at the socket path marks the running instance: listen replaces it
 * only when nobody serves it, and the destructor removes it.
 */
#include "app/InstanceChannel.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QLocalServer>
#include <QLocalSocket>

#include <system_error>

#include "assistants/MCPSocketServer.h"
#include "support/Paths.h"

namespace tarvo {
namespace {

// Room for the largest valid message: 16 * (8192 + 8) + 64 = 131264 bytes. A URL line adds 6 bytes
// to its URL ("open " and the newline); the reopen and end lines together take 11.
constexpr std::size_t kMaxMessage = InstanceChannel::kMaxURLs * (InstanceChannel::kMaxURLBytes + 8) + 64;

bool samePeerUser(qintptr descriptor) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // The kernel fills in these credentials, not the peer; a failed query counts as a different
  // user.
  if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return false;
  return credentials.uid == getuid();
}

}  // namespace

std::filesystem::path InstanceChannel::socketPath() {
  return paths::homePath("Library/Application Support/Tarvo/instance/app.sock");
}

std::string InstanceChannel::encode(const Request& request) {
  std::string text;
  if (request.reopen) text += "reopen\n";
  for (const auto& url : request.urls) text += "open " + url + "\n";
  return text + "end\n";
}

std::optional<InstanceChannel::Request> InstanceChannel::decode(const std::string& text) {
  if (text.size() > kMaxMessage) return std::nullopt;
  Request request;
  std::size_t start = 0;
  bool ended = false;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == "end") {
      ended = true;
      break;
    }
    if (line == "reopen") {
      request.reopen = true;
    } else if (line.starts_with("open ")) {
      std::string url = line.substr(5);
      if (url.empty() || url.size() > kMaxURLBytes || request.urls.size() >= kMaxURLs) return std::nullopt;
      request.urls.push_back(std::move(url));
    } else {
      return std::nullopt;
    }
  }
  // "reopen\nend\nmore\n" stops at byte 11 of 16, so it is refused, as is text without an end
  // line.
  if (!ended || start != text.size()) return std::nullopt;
  return request;
}

bool InstanceChannel::sendToRunning(const Request& request, const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path.string()));
  if (!socket.waitForConnected(kWaitMs)) return false;
  const std::string message = encode(request);
  socket.write(message.data(), static_cast<qint64>(message.size()));
  if (!socket.waitForBytesWritten(kWaitMs)) return false;
  QByteArray answer;
  // The answer may come in pieces. Each wait has its own kWaitMs limit, and an answer longer than
  // 16 bytes is given up.
  while (!answer.contains('\n')) {
    if (!socket.waitForReadyRead(kWaitMs)) return false;
    answer += socket.readAll();
    if (answer.size() > 16) return false;
  }
  return answer == "ok\n";
}

InstanceChannel::ListenOutcome InstanceChannel::listen(std::function<void(const Request&)> onRequest,
                                                       const std::filesystem::path& path) {
  onRequest_ = std::move(onRequest);
  if (!paths::createPrivateDirectories(path.parent_path())) return ListenOutcome::failed;
  std::error_code ec;
  // Looks at the path itself, so a symbolic link there is not followed to its target.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (std::filesystem::is_socket(status)) {
    MCPSocketServer::removeDeadSocket(path.string(), getuid());
    // A socket file that survives removeDeadSocket is taken as a live instance's.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
      return ListenOutcome::anotherInstance;
  } else if (std::filesystem::exists(status)) {
    std::filesystem::remove(path, ec);
  }
  server_ = new QLocalServer(this);
  // Has to come before listen, which creates the socket with this access.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(QString::fromStdString(path.string()))) {
    // Another start took the path between the look above and here.
    const bool taken = server_->serverError() == QAbstractSocket::AddressInUseError;
    delete server_;
    server_ = nullptr;
    return taken ? ListenOutcome::anotherInstance : ListenOutcome::failed;
  }
  QObject::connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      if (!samePeerUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      // One buffer per connection, kept alive by the readyRead handler, because a request may
      // arrive in several chunks.
      auto buffer = std::make_shared<std::string>();
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        const QByteArray chunk = socket->readAll();
        buffer->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        if (buffer->size() > kMaxMessage) {
          socket->abort();
          return;
        }
        if (!buffer->ends_with("end\n")) return;
        auto request = decode(*buffer);
        socket->write(request ? "ok\n" : "bad\n");
        socket->flush();
        socket->disconnectFromServer();
        // Runs last, after the answer is sent, so the sender does not wait for the work the
        // request starts.
        if (request && onRequest_) onRequest_(*request);
      });
    }
  });
  return ListenOutcome::listening;
}

InstanceChannel::~InstanceChannel() {
  // Null unless listen succeeded, so a start that found another instance leaves that one's file
  // alone.
  if (server_) {
    const QString name = server_->fullServerName();
    server_->close();
    std::error_code ec;
    if (!name.isEmpty()) std::filesystem::remove(name.toStdString(), ec);
  }
}

}  // namespace tarvo
