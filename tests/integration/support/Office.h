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

// The sheet the Calc presses read: two cells beside many empty ones.
inline std::string writeFruitSheet(const std::filesystem::path& path) {
  std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet><table:table table:name="Fruit">
  <table:table-row><table:table-cell/><table:table-cell><text:p>Quince</text:p></table:table-cell>
   <table:table-cell><text:p>Medlar</text:p></table:table-cell></table:table-row>
 </table:table></office:spreadsheet></office:body>
</office:document>
)";
  return path.string();
}

}  // namespace tarvo::testing
