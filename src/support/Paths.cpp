/*
 * Looks up the user's home folder and login name, creates private folders, and reads and writes
 * whole files through POSIX descriptors. home() and loginUserName() share passwordEntry, whose
 * strings live in a buffer the caller owns. atomicWrite fills a uniquely named temporary file
 * beside the target and renames it into place. readRegularFile goes through openRegularFile, which
 * checks the name first and then the opened descriptor. Failures come back as false, an empty
 * optional or -1.
 */
#include "support/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/Crypto.h"
#include "support/Fd.h"

namespace tarvo::paths {
namespace {

// The strings in the returned entry point into `buffer`, so the caller must keep the buffer alive
// and unchanged while using them.
std::optional<struct passwd> passwordEntry(std::vector<char>& buffer) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size, hence the fixed starting size.
  buffer.assign(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd entry {};
  struct passwd* result = nullptr;
  while (true) {
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
    // ERANGE means the buffer was too small. From 16384 it doubles six times to 1048576, after
    // which a further ERANGE ends the lookup.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // An unknown user is reported as rc 0 with a null result, so both are tested.
    if (rc != 0 || result == nullptr) return std::nullopt;
    return entry;
  }
}

// Six bytes give twelve hex digits, high half first: 0xAF becomes "af". Without random bytes the
// process id stands in.
std::string randomSuffix() {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  auto bytes = crypto::randomBytes(6);
  if (bytes) {
    for (auto b : *bytes) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  } else {
    out = std::to_string(::getpid());
  }
  return out;
}

}  // namespace

std::filesystem::path home() {
  const char* env = std::getenv("HOME");
  if (env != nullptr && *env != '\0') return std::filesystem::path(env);
  std::vector<char> buffer;
  if (auto entry = passwordEntry(buffer); entry && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
    return std::filesystem::path(entry->pw_dir);
  }
  return std::filesystem::path("/");
}

std::filesystem::path homePath(std::string_view relative) {
  // `relative` must not start with "/": operator/ would then drop the home folder and return
  // `relative` alone.
  return home() / std::filesystem::path(relative);
}

bool createPrivateDirectories(const std::filesystem::path& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  // A folder that already exists keeps the mode it has.
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::path current;
  for (const auto& part : dir) {
    // Grows one component at a time: "/a/b" is tried as "/", "/a", "/a/b".
    current /= part;
    if (std::filesystem::is_directory(current, ec)) continue;
    if (::mkdir(current.c_str(), 0700) == 0) {
      ::chmod(current.c_str(), 0700);  // the umask must not widen or narrow it
    } else if (errno != EEXIST) {
      return false;
    }
  }
  // EEXIST above may mean another process made the folder or that a file has the name; this check
  // tells them apart.
  return std::filesystem::is_directory(dir, ec);
}

bool atomicWrite(const std::filesystem::path& file, std::string_view contents, unsigned mode) {
  if (file.empty() || !file.has_filename()) return false;
  auto dir = file.parent_path();
  if (dir.empty()) dir = ".";
  // The same folder keeps both names on one file system, which rename needs.
  auto temp = dir / ("." + file.filename().string() + "." + randomSuffix() + ".tmp");
  fd::UniqueFd out(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode & 07777)));
  if (!out) return false;
  // fchmod restores mode bits the umask removed at open. fsync comes before the rename so the
  // final name does not reach the disk ahead of its contents.
  bool ok = ::fchmod(out.get(), static_cast<mode_t>(mode & 07777)) == 0 &&
            fd::writeAll(out.get(), contents) && ::fsync(out.get()) == 0;
  // close stands first so it runs even after a failure; release() keeps UniqueFd from closing the
  // descriptor twice.
  ok = (::close(out.release()) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here does not undo the write.
  if (const fd::UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder) {
    ::fsync(folder.get());
  }
  return true;
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
  const fd::UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return std::nullopt;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  // st_size describes the contents of regular files only, so other kinds pass 0.
  const std::size_t expected =
      S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  return fd::readAll(in.get(), std::string::npos, expected);
}

int openRegularFile(int dirFd, const std::filesystem::path& name) {
  // Looked at before opening too: opening a device can have effects of its own.
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  // O_NONBLOCK keeps the open from waiting if a pipe took the name after the check; O_NOFOLLOW
  // refuses a link put there.
  fd::UniqueFd opened(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!opened) return -1;
  // What was opened decides: the name may have been replaced in between.
  if (::fstat(opened.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // Closed before errno is set, because close may change errno.
    opened.reset();
    errno = EINVAL;
    return -1;
  }
  return opened.release();
}

std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes) {
  const fd::UniqueFd in(openRegularFile(AT_FDCWD, file));
  if (!in) return std::nullopt;
  struct stat st {};
  // The cap is inclusive: 4 bytes pass with maxBytes 4. It also goes to readAll, since the file
  // can grow after this check.
  if (::fstat(in.get(), &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) return std::nullopt;
  return fd::readAll(in.get(), maxBytes, static_cast<std::size_t>(st.st_size));
}

std::string loginUserName() {
  std::vector<char> buffer;
  // The database comes before the environment here, the reverse of home().
  if (auto entry = passwordEntry(buffer); entry && entry->pw_name != nullptr && *entry->pw_name != '\0') {
    return entry->pw_name;
  }
  const char* env = std::getenv("USER");
  if (env != nullptr && *env != '\0') return env;
  return "user";
}

}  // namespace tarvo::paths
