#pragma once
// The application's Info dictionary (Info.json, configured at build time) and its resources.
// Both are found in $TARVO_RESOURCES_DIR when set, else in ../share/tarvo beside the executable.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tarvo::bundle {

std::filesystem::path resourcesDirectory();
// The Info dictionary, or none when Info.json is missing or not a JSON object. Read afresh.
std::optional<nlohmann::json> info();
std::optional<nlohmann::json> infoValue(std::string_view key);
// Path of resource `name` with extension `type` ("frame-prompt", "txt"), when the file exists.
std::optional<std::filesystem::path> resource(std::string_view name, std::string_view type);
std::optional<std::string> resourceText(std::string_view name, std::string_view type);
// Tests point the bundle at another folder (empty path: back to the default lookup).
void setResourcesDirectoryForTests(const std::filesystem::path& dir);

}  // namespace tarvo::bundle
