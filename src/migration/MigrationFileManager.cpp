/*
 * Carries out the disk operations of the folder move with Linux system calls, so that links, modes
 * and flushing are under direct control. Copying walks the tree recursively, flushing each file
 * and then its folder; the rename flushes the destination's parent. Together these put the copy on
 * disk before the caller removes the original. Comparison opens both files afresh and refuses
 * anything that could be the original seen by another route.
 */
#include "migration/MigrationFileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/Fd.h"
#include "support/Paths.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Must be called right after the failing call, before another one changes errno. In a return
// statement it runs before the local descriptors are closed, so their closing cannot alter the
// result.
std::error_code lastError() {
  return std::error_code(errno, std::generic_category());
}

// The mode and times come from the caller's earlier stat. They are applied after the data, since
// writing would update the modification time again.
std::error_code copyFile(const fs::path& from, const fs::path& to, const struct stat& st) {
  // Replaced by a pipe or device since it was looked at: refused rather than waited on.
  fd::UniqueFd in(paths::openRegularFile(AT_FDCWD, from));
  if (in.get() < 0) return lastError();
  // O_EXCL makes the open fail if anything already has this name, so no existing file is
  // overwritten.
  fd::UniqueFd out(
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
  if (out.get() < 0) return lastError();
  char buffer[65536];
  while (true) {
    const ssize_t n = fd::readSome(in.get(), buffer, sizeof buffer);
    if (n < 0) return lastError();
    if (n == 0) break;
    if (!fd::writeAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(n)))) return lastError();
  }
  ::fchmod(out.get(), st.st_mode & 0777);
  // The fchmod above restores permission bits that the umask removed at creation. Set-id and
  // sticky bits are masked out and not carried over.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.get(), times);
  // The old copy is removed afterwards, so the new one must be on disk first.
  if (::fsync(out.get()) != 0) return lastError();
  // Closed by hand because a late write error can surface here, and a destructor could not report
  // it.
  if (::close(out.release()) != 0) return lastError();
  return {};
}

// `relative` below `root`, opened as a regular file without following a symbolic link at any step
// below `root`; -1 otherwise.
int openWithoutLinks(const fs::path& root, const fs::path& relative) {
  // "nested/deeper/b.txt" gives three parts: the loop opens the first two as folders, and the last
  // is opened as the file.
  const std::vector<fs::path> parts(relative.begin(), relative.end());
  if (parts.empty()) return -1;
  // The root itself may be a link; the ban on links starts below it.
  fd::UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; i + 1 < parts.size() && dir.get() >= 0; ++i) {
    if (parts[i] == "..") return -1;
    // Opens relative to the folder already held, so a parent swapped during the walk cannot
    // redirect it. O_NOFOLLOW makes a linked folder fail, which leaves dir at -1 and ends the
    // loop.
    fd::UniqueFd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    dir.reset(next.release());
  }
  if (dir.get() < 0 || parts.back() == "..") return -1;
  return paths::openRegularFile(dir.get(), parts.back());
}

// Flushing a folder puts its entries on disk; flushing a file does not by itself guarantee that
// its name is there.
void syncDirectory(const fs::path& dir) {
  const fd::UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

// followTop is true for the outermost call only, so an old folder that is itself a link is copied
// as a folder, while links inside stay links.
std::error_code copyTree(const fs::path& from, const fs::path& to, bool followTop) {
  struct stat st {};
  if ((followTop ? ::stat(from.c_str(), &st) : ::lstat(from.c_str(), &st)) != 0) return lastError();
  if (S_ISREG(st.st_mode)) return copyFile(from, to, st);
  if (S_ISLNK(st.st_mode)) {
    // For the target "nowhere" the size is 7 and the buffer 8. Some file systems report size 0 for
    // links, and then 256 bytes are used. readlink adds no terminator, so the string is cut to the
    // returned length below.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return lastError();
    target.resize(static_cast<std::size_t>(n));
    if (::symlink(target.c_str(), to.c_str()) != 0) return lastError();
    return {};
  }
  if (!S_ISDIR(st.st_mode)) return {};  // sockets, pipes and devices are not data to move
  // Fails when the folder already exists, so two trees are never merged. The chmod that follows
  // makes the mode exact whatever the umask is.
  if (::mkdir(to.c_str(), 0700) != 0) return lastError();
  ::chmod(to.c_str(), 0700);
  DIR* dir = ::opendir(from.c_str());
  if (dir == nullptr) return lastError();
  std::error_code result;
  while (true) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) result = lastError();
      break;
    }
    std::string_view name = entry->d_name;
    // Without this the recursion would enter the same folder again or climb to its parent.
    if (name == "." || name == "..") continue;
    result = copyTree(from / name, to / name, false);
    // Leaves the loop instead of returning, so that closedir still runs.
    if (result) break;
  }
  ::closedir(dir);
  if (!result) syncDirectory(to);
  return result;
}

}  // namespace

MigrationFileManager::Kind MigrationFileManager::kindAt(const fs::path& path) {
  struct stat st {};
  // A dangling link or an unreadable path gives none, the same as nothing there.
  if (::stat(path.c_str(), &st) != 0) return Kind::none;
  return S_ISDIR(st.st_mode) ? Kind::directory : Kind::other;
}

bool MigrationFileManager::existsAt(const fs::path& path) {
  struct stat st {};
  // lstat looks at the link itself, so a dangling link at the destination counts as occupied.
  return ::lstat(path.c_str(), &st) == 0;
}

std::error_code MigrationFileManager::removeItem(const fs::path& path) {
  std::error_code ec;
  // Links are removed as links and not followed, so clearing a tree does not reach what they point
  // to.
  fs::remove_all(path, ec);
  return ec;
}

std::error_code MigrationFileManager::createDirectories(const fs::path& path) {
  if (path.empty()) return std::make_error_code(std::errc::invalid_argument);
  fs::path current;
  // For "/a/b" this visits "/", "/a" and "/a/b". Folders that already stand keep their mode.
  for (const auto& part : path) {
    current /= part;
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
      continue;
    }
    // EEXIST means another process created the folder after the stat, which is just as good.
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return lastError();
    ::chmod(current.c_str(), 0700);
  }
  return {};
}

std::error_code MigrationFileManager::copyItem(const fs::path& from, const fs::path& to) {
  // Any item in the way counts, even a dangling link.
  if (existsAt(to)) return std::make_error_code(std::errc::file_exists);
  return copyTree(from, to, true);
}

std::error_code MigrationFileManager::moveItem(const fs::path& from, const fs::path& to) {
  // No replacing: a plain rename would silently put the copy over an empty folder that
  // appeared in the meantime.
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return lastError();
  }
  // Flushes the new name before the caller goes on to remove the old folder.
  syncDirectory(to.parent_path());
  return {};
}

bool MigrationFileManager::contentsEqual(const fs::path& original, const fs::path& copyRoot,
                                         const fs::path& relative) {
  fd::UniqueFd fa(paths::openRegularFile(AT_FDCWD, original));
  fd::UniqueFd fb(openWithoutLinks(copyRoot, relative));
  if (fa.get() < 0 || fb.get() < 0) return false;
  struct stat a {
  }, b{};
  if (::fstat(fa.get(), &a) != 0 || ::fstat(fb.get(), &b) != 0) return false;
  // The same device and inode mean one file under two names. Different sizes settle the answer
  // without reading.
  if ((a.st_dev == b.st_dev && a.st_ino == b.st_ino) || a.st_size != b.st_size) return false;
  static constexpr std::size_t kChunk = 65536;
  std::string ba(kChunk, '\0'), bb(kChunk, '\0');
  while (true) {
    std::size_t na = 0, nb = 0;
    if (!fd::readFully(fa.get(), ba.data(), kChunk, na) || !fd::readFully(fb.get(), bb.data(), kChunk, nb))
      return false;
    if (na != nb || ba.compare(0, na, bb, 0, nb) != 0) return false;
    // A short chunk marks the end of both files. A file of exactly 65536 bytes takes a second
    // round that reads 0 bytes from each and then returns true.
    if (na < kChunk) return true;
  }
}

std::optional<fs::path> MigrationFileManager::resolve(const fs::path& path) {
  std::error_code ec;
  // canonical needs the whole path to exist, so a missing item or dangling link gives none.
  auto resolved = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

std::optional<std::vector<fs::path>> MigrationFileManager::regularFilesUnder(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ec;
  // With no options set, linked folders are not entered and a folder without read permission is an
  // error instead of being skipped.
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return std::nullopt;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    std::error_code statError;
    auto status = it->symlink_status(statError);
    // symlink_status describes the link and not its target, so a link to a file is left out.
    if (statError || !fs::is_regular_file(status)) continue;
    out.push_back(it->path().lexically_relative(root));
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops before its own
  // check. Without this test a partial list would pass as complete, and the old folder could be
  // removed with files never compared.
  if (ec) return std::nullopt;
  return out;
}

}  // namespace tarvo
