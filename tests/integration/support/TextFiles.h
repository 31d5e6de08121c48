#pragma once
// Whole text files read and written by the desktop tests. Test-only.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tarvo::testing {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Its folders made first; private to the user unless `mode` says otherwise.
inline void writeFile(const std::filesystem::path& path, const std::string& text,
                      std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
  std::filesystem::permissions(path, mode);
}

}  // namespace tarvo::testing
