/*
 * Decides whether and how an old data folder is moved, while the MigrationFileManager passed in
 * does the disk work. With no destination yet, the data goes through copy, comparison and rename,
 * and only then is the old folder removed. With a destination already present nothing is copied:
 * the old folder goes only if its files are all found there. No state is kept between runs, so a
 * repeated call judges afresh from what stands on disk.
 */
#include "migration/DirectoryMove.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// For "x/captures/" the filename is empty and parent_path() is "x/captures", so the staging name
// would become "x/captures/.migrating", inside the destination instead of beside it. A root path
// is returned unchanged.
fs::path withoutTrailingSlash(const fs::path& p) {
  if (p.has_filename() || p == p.root_path()) return p;
  return p.parent_path();
}

// Compares path text only, so both paths must be resolved first. Equal paths give "." and count as
// within; "/a/b" in "/a" gives "b"; "/ab" against "/a" gives "../ab" and does not count.
bool isWithin(const fs::path& inner, const fs::path& outer) {
  auto rel = inner.lexically_relative(outer);
  return !rel.empty() && *rel.begin() != "..";
}

// Old and new are the same folder, or one holds the other (through links); then "matching"
// proves nothing and removing the old folder would remove the data itself.
bool overlap(const fs::path& old, const fs::path& destination, MigrationFileManager& fileManager) {
  auto a = fileManager.resolve(old);
  auto b = fileManager.resolve(destination);
  // If the old folder cannot be resolved, regularFilesMatch fails on the same step and the old
  // folder stays.
  if (!a || !b) return false;
  return isWithin(*a, *b) || isWithin(*b, *a);
}

}  // namespace

fs::path stagingFolderFor(const fs::path& destination) {
  fs::path dest = withoutTrailingSlash(destination);
  return dest.parent_path() / (dest.filename().string() + ".migrating");
}

bool regularFilesMatch(const fs::path& other, const fs::path& source, MigrationFileManager& fileManager) {
  auto root = fileManager.resolve(source);
  if (!root) return false;
  auto files = fileManager.regularFilesUnder(*root);
  if (!files) return false;
  // An empty list matches, so a source holding only folders passes. The root and relative path are
  // handed over separately so that contentsEqual can check each step below the root for links.
  for (const auto& relative : *files) {
    if (!fileManager.contentsEqual(*root / relative, other, relative)) return false;
  }
  return true;
}

MigrationStep removeOldDirectory(const fs::path& old, MigrationFileManager& fileManager) {
  // A failure here leaves the full copy at the destination. The next run takes the
  // existing-destination branch, and since the comparison is one-way, a partly removed old folder
  // still matches.
  if (auto ec = fileManager.removeItem(old)) {
    return MigrationStep::failed("copied and verified, old not removable: " + ec.message());
  }
  return MigrationStep::migrated();
}

MigrationStep migrateDirectory(const fs::path& old, const fs::path& destination,
                               MigrationFileManager& fileManager) {
  if (fileManager.kindAt(old) != MigrationFileManager::Kind::directory) return MigrationStep::nothingToDo();

  if (fileManager.existsAt(destination)) {
    // Must come before the comparison: an old folder without regular files matches anything, even
    // itself seen through a link.
    if (overlap(old, destination, fileManager)) return MigrationStep::destinationExists();
    if (regularFilesMatch(destination, old, fileManager)) return removeOldDirectory(old, fileManager);
    return MigrationStep::destinationExists();
  }

  const fs::path staging = stagingFolderFor(destination);
  // If the left-over cannot be removed, copyItem refuses the existing target and the run ends as
  // "copy failed".
  fileManager.removeItem(staging);  // a left-over of an interrupted run; errors show up below
  std::error_code ec = fileManager.createDirectories(withoutTrailingSlash(destination).parent_path());
  if (!ec) ec = fileManager.copyItem(old, staging);
  if (ec) {
    fileManager.removeItem(staging);
    return MigrationStep::failed("copy failed: " + ec.message());
  }
  if (!regularFilesMatch(staging, old, fileManager)) {
    fileManager.removeItem(staging);
    return MigrationStep::failed("verification failed, old left in place");
  }
  // The rename makes the whole copy appear at once, so an interrupted run never leaves a
  // half-filled destination. If something has appeared there meanwhile, the move fails and the old
  // folder stays.
  if (auto moveError = fileManager.moveItem(staging, destination)) {
    fileManager.removeItem(staging);
    return MigrationStep::failed("promote failed: " + moveError.message());
  }
  return removeOldDirectory(old, fileManager);
}

}  // namespace tarvo
