#pragma once
// The building blocks of tarvo-mcp: choosing the token and the socket path, connecting, stamping the
// token on request lines and writing lines. main.cpp joins them into the two pumps.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::bridge {

// Value of an environment variable, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;
using HomeFolderLookup = std::function<std::string()>;
using ExistenceTest = std::function<bool(const std::string& path)>;

inline constexpr std::string_view kCurrentSocket = "Library/Application Support/Tarvo/mcp.sock";
inline constexpr std::string_view kFormerSocket = "Library/Application Support/Vesk/mcp.sock";
// The longest socket path accepted, in UTF-8 bytes (the Mac's address field less its NUL).
inline constexpr std::size_t kMaxSocketPathBytes = 103;
// The server closes a connection that sends a longer line; a request line is cut here (and then
// dropped as no JSON) rather than held whole, however long it runs.
inline constexpr std::size_t kMaxRequestLineBytes = 1048576;
// Request lines nested deeper than this are dropped so that no line can exhaust the stack.
inline constexpr int kMaxNestingDepth = 512;

// "TARVO_TOKEN" when set and not empty, else "VESK_TOKEN" when set (even empty), else "".
std::string chooseToken(const EnvironmentLookup& env);

// "TARVO_SOCKET_PATH", else "VESK_SOCKET_PATH" (each only when not empty, used unchanged), else the
// current socket under the home folder when something exists there, else the former one when
// something exists there, else the current one. The home folder is asked for only when needed.
std::string chooseSocketPath(const EnvironmentLookup& env, const HomeFolderLookup& home,
                             const ExistenceTest& exists);

// $HOME when set and not empty, else the password database's entry for this user.
std::string homeFolder();
// Something exists at the path (symbolic links followed).
bool pathExists(const std::string& path);
// `home` joined with a relative path.
std::string joinHome(const std::string& home, std::string_view relative);

enum class ConnectFailure { socketCreateFailed, pathTooLong, notRunning };

// The start-up message for a failure, without its LF.
std::string_view failureMessage(ConnectFailure failure);

// A connected Unix-domain stream socket to `path`. The connect waits a bounded time when the
// server's queue is full.
std::expected<int, ConnectFailure> connectToApplication(const std::string& path);

// The request line with its top-level "veskToken" set to `token`, as compact JSON with the top-level
// "id" exactly as written; none when the line is empty, not JSON, not an object, nested too deeply,
// or cannot be written back.
std::optional<std::string> stampToken(std::string_view line, const std::string& token);

// Writes the bytes and one LF; a write that takes nothing ends the attempt silently. With
// `noSignal` a vanished peer gives an error instead of SIGPIPE (for sockets).
void writeLine(int fd, std::string_view bytes, bool noSignal);

}  // namespace tarvo::bridge
