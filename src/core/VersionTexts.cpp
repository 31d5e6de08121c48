/*
 * Builds version texts from an optional JSON dictionary and from the kernel release. The overloads
 * without arguments read the dictionary through bundle::info() and pass it on, so the rest depends
 * on its argument alone. versionLabel joins the app version with the commit after
 * shortBuildIdentifier has cut it. A missing or unusable value yields a fixed fallback text, not
 * an error.
 */
#include "core/VersionTexts.h"

#include <sys/utsname.h>

#include <vector>

#include "platform/bundle/Bundle.h"

namespace tarvo {

std::string buildCommit(const std::optional<nlohmann::json>& info) {
  if (info && info->is_object()) {
    auto it = info->find("TarvoBuildCommit");
    // An empty commit counts as missing here, whereas appVersionString returns an empty version as
    // it stands.
    if (it != info->end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return *it;
  }
  return "no-git-commit";
}

std::string appVersionString(const std::optional<nlohmann::json>& info) {
  if (info && info->is_object() && !info->empty()) {
    auto it = info->find("CFBundleShortVersionString");
    if (it != info->end() && it->is_string()) return *it;
  }
  return "unknown";
}

std::string appVersionString() {
  return appVersionString(bundle::info());
}

std::string osVersionFromRelease(std::string_view release) {
  // "6.1.0-18-amd64": the leading dotted numbers, padded with zeros to three.
  std::vector<unsigned long> parts;
  std::size_t i = 0;
  while (parts.size() < 3 && i < release.size() && release[i] >= '0' && release[i] <= '9') {
    unsigned long n = 0;
    // The bound ends a number after at most nine significant digits, so n cannot overflow even a
    // 32-bit unsigned long.
    while (i < release.size() && release[i] >= '0' && release[i] <= '9' && n < 100000000)
      n = n * 10 + (release[i++] - '0');
    parts.push_back(n);
    if (i < release.size() && release[i] == '.')
      ++i;
    else
      break;
  }
  while (parts.size() < 3) parts.push_back(0);
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string osVersionString() {
  struct utsname u {};
  if (uname(&u) != 0) return "0.0.0";
  return osVersionFromRelease(u.release);
}

std::string shortBuildIdentifier(std::string_view t) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dash = t.find('-', start);
    parts.push_back(t.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  std::string_view first = parts[0];
  // An empty identifier also leaves here, since the loop stores at least one part.
  if (first.size() < 7) return std::string(t);
  for (char c : first)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::string(t);
  if (parts.size() == 1) return std::string(t);
  // Only the part right after the hash is compared: "abc1234-dirty-x" gives "abc1234-dirty".
  if (parts[1] == "dirty") return std::string(first) + "-dirty";
  return std::string(first);
}

std::string versionLabel(const std::optional<nlohmann::json>& info) {
  return "Version " + appVersionString(info) + " (" + shortBuildIdentifier(buildCommit(info)) + ")";
}

std::string versionLabel() {
  return versionLabel(bundle::info());
}

}  // namespace tarvo
