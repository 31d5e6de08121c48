#pragma once
// The usage figures of the home page, kept current without slowing it: a refresh compares a stamp
// of the timings log (size, modification time, day) and, when it changed, counts the log again in
// the background, one load at a time. GUI thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "history/UsageStats.h"
#include "support/Types.h"

namespace tarvo {

class MainExecutor;

class UsageTilesState {
 public:
  enum class Case { hidden, figures, loading, empty };

  // The log could not be used; the reason is never shown.
  static UsageTilesState hidden(std::string reason) {
    return UsageTilesState(Case::hidden, std::move(reason), {});
  }
  static UsageTilesState figures(UsageStats stats) {
    return UsageTilesState(Case::figures, {}, std::move(stats));
  }
  static UsageTilesState loading() { return UsageTilesState(Case::loading, {}, {}); }
  static UsageTilesState empty() { return UsageTilesState(Case::empty, {}, {}); }

  Case which() const { return case_; }
  const std::string& reason() const { return reason_; }  // hidden only
  const UsageStats& stats() const { return stats_; }     // figures only
  bool operator==(const UsageTilesState&) const = default;

 private:
  UsageTilesState(Case c, std::string reason, UsageStats stats)
      : case_(c), reason_(std::move(reason)), stats_(std::move(stats)) {}
  Case case_;
  std::string reason_;
  UsageStats stats_;
};

class UsageTilesModel final : public QObject {
  Q_OBJECT
 public:
  // Runs off the GUI thread: (log, now, IANA time-zone id) to the state to publish.
  using Loader = std::function<UsageTilesState(const std::filesystem::path&, Date, const std::string&)>;
  // Runs `work` off the GUI thread.
  using RunOffMain = std::function<void(std::function<void()> work)>;

  static constexpr std::uint64_t kDefaultByteCap = 33554432;  // 32 MiB

  // `main`: the GUI thread, where loads land; it outlives the model.
  UsageTilesModel(std::filesystem::path url, Loader load, MainExecutor& main, RunOffMain runOffMain);
  ~UsageTilesModel();
  UsageTilesModel(const UsageTilesModel&) = delete;
  UsageTilesModel& operator=(const UsageTilesModel&) = delete;

  const UsageTilesState& state() const { return state_; }
  const std::optional<std::string>& loadedStamp() const { return loadedStamp_; }
  bool inFlight() const { return inFlight_; }
  const std::filesystem::path& url() const { return url_; }
  // Forces the next refresh to load.
  void clearLoadedStamp() { loadedStamp_.reset(); }

  // Starts a load when none runs and the stamp differs from the loaded one; true when it did.
  // The result is published on the GUI thread (through `main`), unless the model is gone.
  bool refreshIfNeeded(Date now);

  // "<size>|<modification time>|<start of the day of now>", in the system's time zone.
  static std::string stamp(const std::filesystem::path& url, Date now);
  // Reads at most `byteCap` + 1 bytes. Safe on any thread.
  static UsageTilesState load(const std::filesystem::path& url, Date now, const std::string& timeZoneId,
                              std::uint64_t byteCap);
  static Loader defaultLoad();

 signals:
  // After `state` changed.
  void changed();

 private:
  std::filesystem::path url_;
  Loader load_;
  MainExecutor& main_;
  RunOffMain runOffMain_;
  UsageTilesState state_ = UsageTilesState::loading();
  std::optional<std::string> loadedStamp_;
  bool inFlight_ = false;
  std::shared_ptr<UsageTilesModel*> self_;  // loads hold this weakly
};

// Texts of the tiles.
namespace usage_text {
// "0 minutes", "1 minute", "1 hour 0 minutes", "2 hours 1 minute" (to the nearest minute).
std::string duration(std::int64_t secondsSaved);
// The number with the digit grouping of the ICU locale `localeId` ("" for the default locale).
std::string grouped(std::int64_t value, std::string_view localeId = "");
}  // namespace usage_text

}  // namespace tarvo
