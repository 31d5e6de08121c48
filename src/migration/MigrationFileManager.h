#pragma once
// The file operations the folder move needs, behind an interface so tests can make any one of
// them fail. Errors come back as error codes; nothing throws.
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace tarvo {

class MigrationFileManager {
 public:
  enum class Kind { none, directory, other };

  virtual ~MigrationFileManager() = default;
  // What stands at `path`, following symbolic links.
  virtual Kind kindAt(const std::filesystem::path& path);
  // Whether anything at all stands at `path`, a dangling symbolic link included.
  virtual bool existsAt(const std::filesystem::path& path);
  // Removes the item and everything below it; removing nothing succeeds.
  virtual std::error_code removeItem(const std::filesystem::path& path);
  // Creates the folder and missing parents, each with mode 0700.
  virtual std::error_code createDirectories(const std::filesystem::path& path);
  // Copies the folder `from` (followed when it is a link) to `to`, which must not exist yet:
  // folders are created 0700, regular files keep their mode and modification time and are
  // flushed to disk, symbolic links are copied as links, other special files are left out.
  virtual std::error_code copyItem(const std::filesystem::path& from, const std::filesystem::path& to);
  // Renames `from` to `to`; fails rather than replace anything standing at `to`.
  virtual std::error_code moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
  // True when `relative` below `copyRoot` is a regular file with exactly the bytes of `original`,
  // reached from `copyRoot` through no symbolic link and not the original file itself (a file seen
  // through a link or a hard link into the old folder is no copy: removing the old would lose it).
  virtual bool contentsEqual(const std::filesystem::path& original, const std::filesystem::path& copyRoot,
                             const std::filesystem::path& relative);
  // Symbolic links resolved; none when that fails.
  virtual std::optional<std::filesystem::path> resolve(const std::filesystem::path& path);
  // Relative paths of every regular file below `root` (links not followed, hidden files
  // included); none when any part of the tree cannot be listed.
  virtual std::optional<std::vector<std::filesystem::path>> regularFilesUnder(
      const std::filesystem::path& root);
};

}  // namespace tarvo
