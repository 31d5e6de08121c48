#pragma once
// A preference domain kept in ~/Library/Preferences/<name>.json. Instances for the same file
// share one lock and one cached copy; the file is re-read whenever its identity, size or
// modification time changed, so writes by another instance or process are seen. A damaged file is
// set aside before the first write replaces it; when it cannot be, the write is refused and what
// it asked for holds in memory only, until the application quits. Either way the file's owner
// hears of it through onTrouble, whichever instance wrote.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/prefs/Preferences.h"

namespace tarvo {

class JsonFileDomain final : public PreferenceDomain {
 public:
  // `name` is a plain file name (no "/", not "." or ".."); other names give a domain that
  // reads empty and refuses every write.
  explicit JsonFileDomain(std::string name);

  // A file nested deeper is treated like a damaged one: every copy of the value would recurse
  // once per level. Real preference files nest a few levels.
  static constexpr int kMaxNestingDepth = 128;
  // A file whose text runs past this many bytes is treated like a damaged one and not read on:
  // parsing tens of megabytes would hold every caller (the GUI thread first) for seconds. The
  // product's own settings take a few kilobytes. NUL bytes that end the file (what a crash can
  // leave behind) are no part of its text.
  static constexpr std::size_t kMaxBytes = 1u << 20;

  std::optional<nlohmann::json> value(std::string_view key) override;
  bool set(std::string_view key, const nlohmann::json& value) override;
  bool remove(std::string_view key) override;
  nlohmann::json all() override;
  bool replaceAll(const nlohmann::json& object) override;
  bool removeDomain() override;
  void onTrouble(PreferenceTroubleHandler handler) override;

  // Where the domain lives now (follows $HOME).
  std::filesystem::path file() const;
  static bool isValidName(std::string_view name);

  // How a damaged file is set aside: a rename that never replaces `to` (errno EEXIST when it is
  // taken). Tests put one in its place that fails as a full or broken disk would; none restores it.
  using SetAside = bool (*)(const std::filesystem::path& from, const std::filesystem::path& to);
  static void setSetAsideForTests(SetAside setAside);

  struct State;  // shared by every instance for one file

 private:
  std::shared_ptr<State> state() const;
  std::string name_;
};

}  // namespace tarvo
