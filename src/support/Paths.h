#pragma once
// Every path of the product lives under the home folder; tests point HOME at a temporary folder.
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
// The login user's name (the password database, else $USER, else "user").
std::string loginUserName();

}  // namespace tarvo::paths
