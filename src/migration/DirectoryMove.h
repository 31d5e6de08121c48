#pragma once
// Moves one data folder to its new place without ever removing the old folder before a verified
// copy stands at the new one: copy into a staging folder beside the destination, compare every
// regular file, promote the staging folder with one rename, remove the old folder last.
#include <filesystem>

#include "migration/MigrationFileManager.h"
#include "migration/MigrationStep.h"

namespace tarvo {

// `new` with ".migrating" appended to its name.
std::filesystem::path stagingFolderFor(const std::filesystem::path& destination);

// Every regular file under `source` has a regular file with identical contents at the same
// relative path under `other`. One-way: files only under `other` are not looked at.
bool regularFilesMatch(const std::filesystem::path& other, const std::filesystem::path& source,
                       MigrationFileManager& fileManager);

// `migrated`, or `failed` when the old folder cannot be removed.
MigrationStep removeOldDirectory(const std::filesystem::path& old, MigrationFileManager& fileManager);

MigrationStep migrateDirectory(const std::filesystem::path& old, const std::filesystem::path& destination,
                               MigrationFileManager& fileManager);

}  // namespace tarvo
