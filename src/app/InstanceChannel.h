#pragma once
// One running instance per user: the first start listens on a local socket in a private (0700)
// folder; a later start hands its URLs (or a plain re-open) to it and exits. Only processes of
// the same user are heard (the folder's mode and a peer-credential check). GUI thread only;
// the QCoreApplication must exist.
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;

namespace tarvo {

class InstanceChannel final : public QObject {
 public:
  // A message holds at most this many URLs of at most kMaxURLBytes each.
  static constexpr std::size_t kMaxURLs = 16;
  static constexpr std::size_t kMaxURLBytes = 8192;
  static constexpr int kWaitMs = 2000;

  struct Request {
    bool reopen = false;
    std::vector<std::string> urls;
    bool operator==(const Request&) const = default;
  };

  // "Library/Application Support/Tarvo/instance/app.sock" under the home folder.
  static std::filesystem::path socketPath();

  // Hands the request to a running instance; true when it confirmed. Bounded by kWaitMs.
  static bool sendToRunning(const Request& request, const std::filesystem::path& path = socketPath());

  enum class ListenOutcome {
    listening,
    anotherInstance,  // something accepts connections on the socket: an instance that did not answer
    failed,
  };
  // Starts listening. A socket file is taken over only when nothing accepts a connection on it
  // (left by an instance that is gone); a live instance keeps its socket however slow it answers.
  ListenOutcome listen(std::function<void(const Request&)> onRequest,
                       const std::filesystem::path& path = socketPath());
  ~InstanceChannel() override;

  // The wire form: "reopen\n" or "open <url>\n" lines, then "end\n".
  static std::string encode(const Request& request);
  static std::optional<Request> decode(const std::string& text);

 private:
  QLocalServer* server_ = nullptr;
  std::function<void(const Request&)> onRequest_;
};

}  // namespace tarvo
