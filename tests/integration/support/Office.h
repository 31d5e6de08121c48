#pragma once
// LibreOffice on the headless desktop, with a profile of its own in the scratch folder and VCL's
// GTK 3 plugin (so it talks AT-SPI). Test-only.
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../ax/ChildProcess.h"

namespace tarvo::testing {

// The launcher starts the office program, again after the first start of a new profile: the
// process on the bus is the soffice.bin of the launcher's process group.
inline pid_t office(pid_t group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    if (line.substr(open + 1, close - open - 1) != "soffice.bin") continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    pid_t parent = 0, pgrp = 0;
    rest >> state >> parent >> pgrp;
    if (pgrp == group) return static_cast<pid_t>(std::stoi(name));
  }
  return 0;
}

// `module` ("--writer", "--calc") opening `document`, with a fresh profile in `dir`.
inline std::unique_ptr<ChildProcess> startOffice(const std::string& module, const std::filesystem::path& dir,
                                                 const std::string& document) {
  std::filesystem::create_directories(dir / "profile");
  setenv("SAL_USE_VCLPLUGIN", "gtk3", 1);
  return std::make_unique<ChildProcess>(
      "soffice",
      std::vector<std::string>{module, "--norestore", "--nologo", "--nofirststartwizard",
                               "-env:UserInstallation=file://" + (dir / "profile").string(), document});
}

}  // namespace tarvo::testing
