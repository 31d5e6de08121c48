/*
 * Brings the captures list, the log rows and the time zone up to date in one reload and reports
 * which of them changed. Each source is compared with what the last call remembered, so an
 * unchanged one costs little.
 */
#include "ui/home/HomeHistory.h"

#include <sys/stat.h>

#include <utility>

#include "history/TimingsLogFollower.h"
#include "ui/home/HomeRowIndex.h"

namespace tarvo {
namespace {

// The folder's modification time in nanoseconds; none when it cannot be read.
std::optional<std::int64_t> folderStamp(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  // Whole seconds are scaled up before the rest is added: 2 s and 5 ns give 2000000005.
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

HomeHistory::HomeHistory(std::filesystem::path log, std::filesystem::path captures,
                         const std::string& timeZoneId)
    : capturesFolder_(captures),
      log_(std::make_unique<TimingsLogFollower>(std::move(log))),
      rows_(std::make_unique<HomeRowIndex>(timeZoneId)),
      captures_(std::make_unique<CaptureListCache>(std::move(captures))),
      zone_(timeZoneId) {}

HomeHistory::~HomeHistory() = default;

HomeHistory::Changes HomeHistory::reload(const std::string& timeZoneId) {
  Changes changes;
  const auto stamp = folderStamp(capturesFolder_);
  // A folder's time moves when entries are added, removed or renamed, not when a file is rewritten
  // in place. The stamp is taken before listing, so a change during the listing is normally caught
  // next time. An unreadable folder is listed again on every call.
  if (!stamp || !capturesListed_ || stamp != capturesStamp_) {
    capturesStamp_ = stamp;
    capturesListed_ = true;
    captures_->list();
    changes.captures = true;
  }

  // Only the first poll asks for a whole read; later ones ask for a report.
  TimingsLogFollower::Update update = log_->poll(
      std::exchange(logPolled_, true) ? TimingsLogFollower::Whole::report : TimingsLogFollower::Whole::read);
  changes.logBytesRead = update.bytesRead;
  switch (update.kind) {
    case TimingsLogFollower::Update::Kind::unchanged:
      break;
    case TimingsLogFollower::Update::Kind::unreadable:
      // The old rows are kept, and losing the log matters only if there were some.
      changes.replaced = !rows_->rows().empty();
      break;
    case TimingsLogFollower::Update::Kind::replaced:
      changes.replaced = true;
      break;
    case TimingsLogFollower::Update::Kind::reset:
      rows_->clear();
      rows_->append(std::move(update.rows));
      changes.rows = true;
      break;
    case TimingsLogFollower::Update::Kind::appended:
      // Must be asked before the rows are moved away on the next line.
      changes.rows = !update.rows.empty();
      rows_->append(std::move(update.rows));
      break;
  }
  if (timeZoneId != zone_) {
    rows_->setTimeZone(timeZoneId);
    zone_ = timeZoneId;
    changes.zone = true;
  }
  return changes;
}

}  // namespace tarvo
