/*
 * Loads usage figures from a timings file away from the main thread and announces them when they
 * are ready. refreshIfNeeded compares a stamp of the file and the day with that of the last
 * finished load, and starts a job only if they differ and none is running. The job reads and
 * computes, then posts its result to the main executor, where the state is replaced and `changed`
 * is emitted. The text helpers at the end format the figures for the tiles.
 */
#include "ui/home/UsageTilesModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <unicode/calendar.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>

#include "support/Fd.h"
#include "support/Iso8601.h"
#include "support/MainExecutor.h"
#include "support/Text.h"

namespace tarvo {
namespace {

// Milliseconds since the epoch of the start of the day holding `now` in the system's zone.
std::int64_t startOfDay(Date now) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::TimeZone::createDefault(), status));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Checked before the calendar is used, as it may be null after a failure. The fallback is the
  // start of the day in UTC.
  if (U_FAILURE(status)) return ms - ms % 86400000;
  calendar->setTime(double(ms), status);
  calendar->set(UCAL_HOUR_OF_DAY, 0);
  calendar->set(UCAL_MINUTE, 0);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  const double start = calendar->getTime(status);
  return U_FAILURE(status) ? ms : static_cast<std::int64_t>(start);
}

std::string readFailure(int error) {
  return "timings.csv could not be read: " + std::string(std::strerror(error));
}

}  // namespace

UsageTilesModel::UsageTilesModel(std::filesystem::path url, Loader load, MainExecutor& main,
                                 RunOffMain runOffMain)
    : url_(std::move(url)),
      load_(std::move(load)),
      main_(main),
      runOffMain_(std::move(runOffMain)),
      self_(std::make_shared<UsageTilesModel*>(this)) {}

UsageTilesModel::~UsageTilesModel() = default;

// Joins size, modification time and start of day. The day is included because the weekly figure
// depends on the date, so an untouched file is counted afresh after midnight. A file that cannot
// be examined gives size 0 and "distant-past".
std::string UsageTilesModel::stamp(const std::filesystem::path& url, Date now) {
  struct stat st {};
  std::int64_t size = 0;
  std::string modified = "distant-past";
  if (::stat(url.c_str(), &st) == 0) {
    size = st.st_size;
    modified = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return std::to_string(size) + "|" + modified + "|" + std::to_string(startOfDay(now));
}

bool UsageTilesModel::refreshIfNeeded(Date now) {
  std::string next = stamp(url_, now);
  if (inFlight_) return false;
  if (loadedStamp_ && *loadedStamp_ == next) return false;
  inFlight_ = true;
  // The job works on copies and never touches the model. It keeps only a pointer to the executor,
  // which must therefore outlive it.
  runOffMain_([weak = std::weak_ptr(self_), load = load_, main = &main_, url = url_, now,
               zone = UsageStats::systemTimeZoneId(), next = std::move(next)]() mutable {
    UsageTilesState result = load(url, now, zone);
    main->post([weak, result = std::move(result), next = std::move(next)]() mutable {
      // The lock shows that the model still exists but does not keep it alive, so the model must
      // be destroyed on the thread that runs these posts.
      auto self = weak.lock();
      if (!self) return;
      UsageTilesModel& model = **self;
      model.state_ = std::move(result);
      // This stamp was taken before the read. If the file grew meanwhile, the next refresh sees a
      // different stamp and loads again.
      model.loadedStamp_ = std::move(next);
      model.inFlight_ = false;
      emit model.changed();
    });
  });
  return true;
}

UsageTilesState UsageTilesModel::load(const std::filesystem::path& url, Date now,
                                      const std::string& timeZoneId, std::uint64_t byteCap) {
  struct stat st {};
  // A missing file just means nothing was recorded yet; other failures hide the tiles and carry a
  // reason.
  if (::stat(url.c_str(), &st) != 0 && errno == ENOENT) return UsageTilesState::empty();
  fd::UniqueFd fd(::open(url.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return UsageTilesState::hidden(readFailure(errno));
  std::string bytes;
  // One byte more than allowed is asked for, which tells a file exactly at the cap from one over
  // it.
  const std::uint64_t want = byteCap + 1;
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, 1u << 20)));
  std::size_t got = 0;
  while (got < want) {
    // The buffer doubles but stops at `want`: with a cap of 3 MiB it goes from 1 to 2 MiB and then
    // to 3 MiB plus one byte.
    if (got == bytes.size())
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, bytes.size() * 2)));
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because closing the descriptor may change errno.
      const int error = errno;
      fd.reset();
      return UsageTilesState::hidden(readFailure(error));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  if (got > byteCap) {
    return UsageTilesState::hidden("timings.csv is over " + std::to_string(byteCap / 1048576) + " MB");
  }
  const std::string text = text::isValidUtf8(bytes) ? std::move(bytes) : text::sanitizeUtf8(bytes);
  UsageStats stats = UsageStats::compute(text, now, timeZoneId);
  if (stats.captures == 0) return UsageTilesState::empty();
  return UsageTilesState::figures(std::move(stats));
}

UsageTilesModel::Loader UsageTilesModel::defaultLoad() {
  return [](const std::filesystem::path& url, Date now, const std::string& timeZoneId) {
    return load(url, now, timeZoneId, kDefaultByteCap);
  };
}

namespace usage_text {

std::string duration(std::int64_t secondsSaved) {
  // Rounds to the nearest minute: 89 seconds give 1 and 90 give 2. From 3570 seconds on the text
  // switches to hours, starting with "1 hour 0 minutes".
  const std::int64_t minutes = (secondsSaved + 30) / 60;
  auto unit = [](std::int64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  if (minutes < 60) return unit(minutes, "minute");
  return unit(minutes / 60, "hour") + " " + unit(minutes % 60, "minute");
}

std::string grouped(std::int64_t value, std::string_view localeId) {
  // The view is copied into a string because ICU expects a terminated one.
  const icu::Locale locale =
      localeId.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeId).c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString formatted = icu::number::NumberFormatter::withLocale(locale)
                                     .grouping(UNUM_GROUPING_AUTO)
                                     .formatInt(value, status)
                                     .toString(status);
  // If formatting fails, the plain digits are shown without grouping.
  if (U_FAILURE(status)) return std::to_string(value);
  std::string out;
  formatted.toUTF8String(out);
  return out;
}

}  // namespace usage_text

}  // namespace tarvo
