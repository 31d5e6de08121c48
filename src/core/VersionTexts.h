#pragma once
// Version texts for the settings page and the diagnostics report.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvo {

// The Info dictionary's "TarvoBuildCommit" when it is a non-empty text, else "no-git-commit".
std::string buildCommit(const std::optional<nlohmann::json>& info);
// "CFBundleShortVersionString" of the Info dictionary, else "unknown".
std::string appVersionString();
std::string appVersionString(const std::optional<nlohmann::json>& info);
// The running kernel's version as major.minor.patch (the Linux stand-in for the system version).
std::string osVersionString();
std::string osVersionFromRelease(std::string_view release);
// A git-describe style identifier shortened to its hash (and "-dirty"); anything else unchanged.
std::string shortBuildIdentifier(std::string_view identifier);
// "Version 1.0.0 (abc1234)".
std::string versionLabel();
std::string versionLabel(const std::optional<nlohmann::json>& info);

}  // namespace tarvo
