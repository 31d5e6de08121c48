#pragma once
// The one-time move of the former product's data (preferences, saved captures, logs and the
// session item) to the current places. It runs once per process, before anything reads a
// preference or the session item, and again at later starts until a run has no failed step.
// The session item's move talks to the Secret Service, which may take seconds to answer: the
// once-guard runs it on a worker, and only session reads wait for it.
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
  // run() in two halves: every step but the session item's (none when already done), then the
  // session item's, which also logs and marks the move done when no step failed.
  std::optional<Result> moveFiles() const;
  Result moveSession(Result files) const;

  static MigrationStep migratePrefs(PrefsSource& oldPrefs, PrefsSink& newPrefs);
  static MigrationStep migrateSecret(const SecretSlot& oldSlot, const SecretSlot& newSlot);

  // The plan for this process: none without a bundle identifier or under the former one.
  static std::optional<MigrationPlan> live();
  // Same, for a given bundle identifier and home folder.
  static std::optional<MigrationPlan> liveFor(std::string_view bundleIdentifier,
                                              const std::filesystem::path& home);

  // The process-wide once-guard: the first call builds the live plan and runs moveFiles on the
  // calling thread, then moveSession on a worker of its own; concurrent callers wait for the
  // first half; later calls (and calls from inside the run) return at once. Never fails towards
  // its caller.
  static void runOnce();
  // runOnce, then waits for the session item's move, for whoever reads the session item.
  static void runOnceWithSession();
  // Makes every access of the standard domain pass runOnce first, and every session load pass
  // runOnceWithSession. The entry point calls this, then runOnce(), after installing the
  // secrets backend and before anything else.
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
