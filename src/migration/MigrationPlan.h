#pragma once
// The one-time move of the former product's data (preferences, saved captures, logs and the
// session item) to the current places. It runs once per process, before anything reads a
// preference or the session item, and again at later starts until a run has no failed step.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/KeychainStore.h"
#include "migration/MigrationFileManager.h"
#include "migration/MigrationStep.h"
#include "migration/PrefsDomains.h"

namespace tarvo {

inline constexpr std::string_view kFormerBundleIdentifier = "com.vesk.mac";
inline constexpr std::string_view kMigrationDoneKey = "legacyMigrationDone";

struct MigrationPlan {
  std::filesystem::path oldCaptures;
  std::filesystem::path newCaptures;
  std::filesystem::path oldLogs;
  std::filesystem::path newLogs;
  std::shared_ptr<PrefsSource> oldPrefs;
  std::shared_ptr<PrefsSink> newPrefs;
  std::shared_ptr<SecretSlot> oldSession;
  std::shared_ptr<SecretSlot> newSession;
  std::function<bool()> isDone;
  std::function<void()> markDone;
  std::function<void(const std::string&)> log;
  std::shared_ptr<MigrationFileManager> fileManager;

  // Step key ("captures", "prefs", "session", "timings") to outcome; empty when already done.
  using Result = std::map<std::string, MigrationStep>;
  Result run() const;

  static MigrationStep migratePrefs(PrefsSource& oldPrefs, PrefsSink& newPrefs);
  static MigrationStep migrateSecret(const SecretSlot& oldSlot, const SecretSlot& newSlot);

  // The plan for this process: none without a bundle identifier or under the former one.
  static std::optional<MigrationPlan> live();
  // Same, for a given bundle identifier and home folder.
  static std::optional<MigrationPlan> liveFor(std::string_view bundleIdentifier,
                                              const std::filesystem::path& home);

  // The process-wide once-guard: the first call builds the live plan and runs it on the calling
  // thread; concurrent callers wait for it; later calls (and calls from inside the run) return
  // at once. Never fails towards its caller.
  static void runOnce();
  // Makes every Preferences::standard() access pass runOnce first. The entry point calls this,
  // then runOnce(), after installing the secrets backend and before anything else.
  static void installGuard();

  // Tests: where runOnce gets its plan (none: live()), and a fresh once-guard.
  static void setPlanSourceForTests(std::function<std::optional<MigrationPlan>()> source);
  static void resetOnceForTests();
  // Tests of other folders whose code touches runOnce: it then moves nothing at all.
  static void disableForTests() {
    setPlanSourceForTests([] { return std::optional<MigrationPlan>(); });
  }
};

}  // namespace tarvo
