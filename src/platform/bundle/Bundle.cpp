#include "platform/bundle/Bundle.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "support/Paths.h"

namespace tarvo::bundle {
namespace {

std::mutex gMutex;
std::filesystem::path gOverride;

std::filesystem::path executableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

// A resource name may name a file in a sub-folder, never one outside the resources folder.
bool isSafeRelative(const std::filesystem::path& p) {
  if (p.empty() || p.is_absolute()) return false;
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

std::filesystem::path resourcesDirectory() {
  {
    std::lock_guard lock(gMutex);
    if (!gOverride.empty()) return gOverride;
  }
  const char* env = std::getenv("TARVO_RESOURCES_DIR");
  if (env != nullptr && *env != '\0') return std::filesystem::path(env);
  auto exeDir = executableDirectory();
  if (exeDir.empty()) return {};
  return (exeDir / ".." / "share" / "tarvo").lexically_normal();
}

std::optional<nlohmann::json> info() {
  auto dir = resourcesDirectory();
  if (dir.empty()) return std::nullopt;
  auto contents = paths::readFile(dir / "Info.json");
  if (!contents) return std::nullopt;
  auto parsed = nlohmann::json::parse(*contents, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

std::optional<nlohmann::json> infoValue(std::string_view key) {
  auto dict = info();
  if (!dict) return std::nullopt;
  auto it = dict->find(key);
  if (it == dict->end()) return std::nullopt;
  return *it;
}

std::optional<std::filesystem::path> resource(std::string_view name, std::string_view type) {
  std::string fileName(name);
  if (!type.empty()) {
    fileName += '.';
    fileName += type;
  }
  std::filesystem::path relative(fileName);
  if (name.empty() || !isSafeRelative(relative)) return std::nullopt;
  auto dir = resourcesDirectory();
  if (dir.empty()) return std::nullopt;
  auto path = dir / relative;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::optional<std::string> resourceText(std::string_view name, std::string_view type) {
  auto path = resource(name, type);
  if (!path) return std::nullopt;
  return paths::readFile(*path);
}

void setResourcesDirectoryForTests(const std::filesystem::path& dir) {
  std::lock_guard lock(gMutex);
  gOverride = dir;
}

}  // namespace tarvo::bundle
