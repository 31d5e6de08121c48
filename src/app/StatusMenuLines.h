#pragma once
// The status menu's two information lines: the last delivered capture (from the tail of the
// timings log) and the account, fed by a mirror that loads the stored session off the GUI thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/TimingRow.h"
#include "ui/home/AccountState.h"

namespace tarvo {

namespace MenuStatus {

inline const std::vector<std::size_t> kTailSizes = {65536, 524288, 2097152};

// Delivered-capture rows of the log's tail, newest first; grows the tail until one is found.
std::vector<HomeTimingRow> recentTimingRows(const std::filesystem::path& file,
                                            const std::vector<std::size_t>& tailSizes = kTailSizes);
std::optional<std::pair<HomeTimingRow, Date>> latestCaptureRow(const std::vector<HomeTimingRow>& rows);
// "Last capture 3:41 PM · Mail", "Last capture Yesterday, 3:41 PM", "No captures yet". The time
// zone is an Olson id ("" for the system's) and the locale an ICU locale id ("" for the desktop's).
std::string lastCaptureLine(const std::vector<HomeTimingRow>& rows, Date now,
                            std::string_view timeZoneID = "", std::string_view localeID = "");

struct AccountItem {
  std::string title;
  bool enabled = true;
  bool operator==(const AccountItem&) const = default;
};
AccountItem accountItem(const std::optional<AccountState>& state);

}  // namespace MenuStatus

// One shared instance; every field is used on the GUI thread only.
class MenuAccountMirror {
 public:
  using Load = std::function<SessionLoad()>;
  // Runs `work` off the GUI thread; production: a detached thread.
  using RunOffMain = std::function<void(std::function<void()> work)>;

  MenuAccountMirror(Load load, std::function<bool()> refusedPending, RunOffMain runOffMain = {});
  static MenuAccountMirror& shared();

  std::optional<AccountState> state;
  std::int64_t generation = 0;

  // Loads once more and then calls `completion` on the GUI thread. While a load runs, calls are
  // queued and served together by one more load.
  void refresh(std::function<void()> completion);
  bool inFlight() const { return inFlight_; }

 private:
  Load load_;
  std::function<bool()> refusedPending_;
  RunOffMain runOffMain_;
  bool inFlight_ = false;
  std::vector<std::function<void()>> queued_;
};

}  // namespace tarvo
