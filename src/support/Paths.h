#pragma once
// Every path of the product lives under the home folder; tests point HOME at a temporary folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/Types.h"

namespace tarvo::paths {

// $HOME when set and not empty, else the password database's entry for this user.
std::filesystem::path home();
// home() / relative, e.g. homePath("Library/Logs/Tarvo").
std::filesystem::path homePath(std::string_view relative);
// Creates the folder and any missing parents with mode 0700; true when it exists as a folder afterwards.
bool createPrivateDirectories(const std::filesystem::path& dir);
// Writes through a temporary file in the same folder, fsync and rename; the file gets `mode`.
bool atomicWrite(const std::filesystem::path& file, std::string_view contents, unsigned mode = 0600);
// Whole file, or none when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& file);
// Opens `name` (relative to the folder `dirFd`, or any path with AT_FDCWD) for reading only when it
// is a regular file reached without a symbolic link at its last component; -1 with errno set
// otherwise. A pipe or device named like a file is never opened in a way that waits. The caller
// closes the result.
int openRegularFile(int dirFd, const std::filesystem::path& name);
// Whole file as openRegularFile finds it in a folder of ours, or none when it is not such a file,
// holds more than `maxBytes` or cannot be read.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes);
// The login user's name (the password database, else $USER, else "user").
std::string loginUserName();

}  // namespace tarvo::paths
