#pragma once
// The timings log and the saved captures as the home page reads them: the log followed as it grows
// into the row index, the captures folder listed again only when its modification time changed.
// Bound to no thread, used by one at a time: a model loads a new history on a worker (a heavy
// user's first read takes seconds) and then keeps it on the GUI thread, where each later reload
// costs what changed. Only the first reload reads the log whole: a later one that finds it
// replaced, rewritten or gone, or grown by more than a tick reads, says so and keeps its rows, and
// the model loads a new history as it loaded the first.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "history/CaptureListCache.h"

namespace tarvo {

class HomeRowIndex;
class TimingsLogFollower;

class HomeHistory {
 public:
  HomeHistory(std::filesystem::path log, std::filesystem::path captures, const std::string& timeZoneId);
  ~HomeHistory();
  HomeHistory(const HomeHistory&) = delete;
  HomeHistory& operator=(const HomeHistory&) = delete;

  struct Changes {
    bool rows = false;      // rows were added or the log was read anew
    bool captures = false;  // the captures folder was listed again
    bool zone = false;      // days are now counted in another time zone
    bool replaced = false;  // the rows held are no longer all of the log's; nothing of it was read
    std::uint64_t logBytesRead = 0;
  };
  // Reads what changed since the last reload; days of the rows count in `timeZoneId`.
  Changes reload(const std::string& timeZoneId);

  const HomeRowIndex& rows() const { return *rows_; }
  // Newest first, as CaptureStore::list gives them.
  const CaptureListCache::Captures& captures() const { return captures_->last(); }

 private:
  std::filesystem::path capturesFolder_;
  std::unique_ptr<TimingsLogFollower> log_;
  std::unique_ptr<HomeRowIndex> rows_;
  std::unique_ptr<CaptureListCache> captures_;
  std::optional<std::int64_t> capturesStamp_;
  bool capturesListed_ = false;
  bool logPolled_ = false;
  std::string zone_;
};

}  // namespace tarvo
