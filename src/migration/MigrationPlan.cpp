/*
 * Carries the former product's preferences, two folders and secret item over to their current
 * places. Each step puts its outcome in one map; moveSession adds the last entry, logs, and sets
 * the done flag if none failed, so it needs the map that moveFiles returned. Preferences and the
 * secret are read back before the old copy goes. runOnce runs the first half on the calling thread
 * and the second on a detached worker, with callers synchronised through one shared state.
 */
#include "migration/MigrationPlan.h"

#include "core/SessionStores.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "migration/DirectoryMove.h"
#include "platform/bundle/Bundle.h"
#include "platform/prefs/Preferences.h"
#include "support/Log.h"
#include "support/Paths.h"

namespace tarvo {
namespace {

using Json = nlohmann::json;

// "screenRecordingCardSeen" belongs to the former product's own permission flow. The done flag
// is never carried over: a former value would mark this move done before its other steps ran.
bool isExcludedKey(std::string_view key) {
  return key == "screenRecordingCardSeen" || key == kMigrationDoneKey;
}

// An array would otherwise be walked with its indices as keys; a value that is no object counts as
// no preferences.
Json objectOrEmpty(Json value) {
  return value.is_object() ? std::move(value) : Json::object();
}

// For a step whose old or new end is not set in the plan. As a failure it keeps the done flag
// unset.
MigrationStep unavailable() {
  return MigrationStep::failed("not available");
}

// The mutex guards phase, runner, sessionMoving and source; done repeats "phase is done" for a
// check without the lock. Two different conditions are awaited on the one cv, hence notify_all.
struct OnceState {
  std::mutex mutex;
  std::condition_variable cv;
  enum class Phase { idle, running, done } phase = Phase::idle;
  // Meaningful while phase is running: tells a re-entrant call from a concurrent one.
  std::thread::id runner;
  std::atomic<bool> done{false};
  bool sessionMoving = false;  // the worker of moveSession has not finished
  std::function<std::optional<MigrationPlan>()> source;
};

OnceState& onceState() {
  static OnceState state;
  return state;
}

}  // namespace

MigrationPlan::Result MigrationPlan::run() const {
  auto files = moveFiles();
  return files ? moveSession(std::move(*files)) : Result{};
}

// nullopt means already done; failures still come back as a result, so that moveSession can report
// them.
std::optional<MigrationPlan::Result> MigrationPlan::moveFiles() const {
  if (isDone && isDone()) return std::nullopt;
  Result result;
  std::shared_ptr<MigrationFileManager> files =
      fileManager ? fileManager : std::make_shared<MigrationFileManager>();
  result.emplace("prefs", oldPrefs && newPrefs ? migratePrefs(*oldPrefs, *newPrefs) : unavailable());
  result.emplace("captures", migrateDirectory(oldCaptures, newCaptures, *files));
  result.emplace("timings", migrateDirectory(oldLogs, newLogs, *files));
  return result;
}

MigrationPlan::Result MigrationPlan::moveSession(Result result) const {
  result.emplace("session",
                 oldSession && newSession ? migrateSecret(*oldSession, *newSession) : unavailable());

  bool anyFailed = false;
  for (const auto& [key, step] : result) {  // a std::map walks its keys in ascending order
    // Logged but not counted as a failure, or the whole move would be repeated at each start while
    // both copies stand.
    if (step.which() == MigrationStep::Case::destinationExists) {
      if (log) {
        log(key +
            ": something already exists at the new location; nothing was copied and the old data was left in "
            "place");
      }
    } else if (step.isFailed()) {
      anyFailed = true;
      if (log) log(key + ": " + step.reason() + "; old data left in place, will retry next launch");
    }
  }
  // One failure makes all steps run again next time; a session item already moved then yields
  // nothingToDo.
  if (!anyFailed && markDone) markDone();
  return result;
}

// Old {captureRetention: "7d", grants: [1,2]} and new {captureRetention: "off"} give {"off",
// [1,2]}: one key is written, and the old domain is removed along with its "7d".
MigrationStep MigrationPlan::migratePrefs(PrefsSource& oldPrefs, PrefsSink& newPrefs) {
  Json old = objectOrEmpty(oldPrefs.readAll());
  std::vector<std::pair<std::string, Json>> candidates;
  for (const auto& [key, value] : old.items()) {
    if (!isExcludedKey(key)) candidates.emplace_back(key, value);
  }
  if (candidates.empty()) return MigrationStep::nothingToDo();

  std::vector<std::pair<std::string, Json>> written;
  for (const auto& [key, value] : candidates) {
    if (objectOrEmpty(newPrefs.readAll()).contains(key)) continue;  // what is already there wins
    // The new product always shows its own onboarding once, even to a former user.
    Json toWrite = key == "onboardingComplete" ? Json(false) : value;
    newPrefs.set(key, toWrite);
    // Keeps the value as written, since the read-back of onboardingComplete must be compared with
    // false, not with the old value.
    written.emplace_back(key, std::move(toWrite));
  }
  // With no key copied the old domain stays, unlike after a partial overlap.
  if (written.empty()) return MigrationStep::destinationExists();

  // A mismatch returns before removeDomain, so the old preferences stay whole.
  for (const auto& [key, value] : written) {
    Json now = objectOrEmpty(newPrefs.readAll());
    auto it = now.find(key);
    if (it == now.end() || *it != value)
      return MigrationStep::failed("preference " + key + " did not read back");
  }
  oldPrefs.removeDomain();
  return MigrationStep::migrated();
}

MigrationStep MigrationPlan::migrateSecret(const SecretSlot& oldSlot, const SecretSlot& newSlot) {
  KeychainPresence oldPresence = oldSlot.presence();
  // An error must not pass for absence: nothingToDo would let the done flag be set and the item
  // would stay behind for good.
  if (oldPresence.isError()) {
    return MigrationStep::failed("old Keychain item unreadable (" + std::to_string(oldPresence.status()) +
                                 ")");
  }
  if (oldPresence.isAbsent()) return MigrationStep::nothingToDo();

  KeychainPresence newPresence = newSlot.presence();
  if (newPresence.isError()) {
    return MigrationStep::failed("new Keychain item unreadable (" + std::to_string(newPresence.status()) +
                                 ")");
  }
  if (newPresence.isPresent()) return MigrationStep::destinationExists();

  KeychainRead oldValue = oldSlot.read();
  if (!oldValue.isValue()) return MigrationStep::failed("old Keychain item could not be read");

  // The new item was absent a moment ago, so whatever stands there now is this copy. An
  // unverified copy is taken away again: left in place it would count as "already there" at
  // the next start and the former item would never be moved.
  bool verified = false;
  // A write that reports success is not enough; the stored text must equal the old one.
  if (newSlot.write(oldValue.text())) {
    KeychainRead back = newSlot.read();
    verified = back.isValue() && back.text() == oldValue.text();
  }
  if (!verified) {
    newSlot.remove();
    return MigrationStep::failed("Keychain copy did not read back");
  }
  // Both slots now hold the item. The next run therefore finds the new one present and ends with
  // destinationExists.
  if (!oldSlot.remove()) return MigrationStep::failed("copied and verified, old Keychain item not removable");
  return MigrationStep::migrated();
}

std::optional<MigrationPlan> MigrationPlan::live() {
  auto identifier = bundle::infoValue("CFBundleIdentifier");
  if (!identifier || !identifier->is_string()) return std::nullopt;
  return liveFor(identifier->get<std::string>(), paths::home());
}

std::optional<MigrationPlan> MigrationPlan::liveFor(std::string_view bundleIdentifier,
                                                    const std::filesystem::path& home) {
  // Under the former identifier the old and new preferences would be the same domain.
  if (bundleIdentifier.empty() || bundleIdentifier == kFormerBundleIdentifier) return std::nullopt;
  std::string id(bundleIdentifier);
  std::string account = paths::loginUserName();
  MigrationPlan plan;
  plan.oldCaptures = home / "Library" / "Application Support/Vesk/captures";
  plan.newCaptures = home / "Library" / "Application Support/Tarvo/captures";
  plan.oldLogs = home / "Library" / "Logs/Vesk";
  plan.newLogs = home / "Library/Logs/Tarvo";
  plan.oldPrefs = std::make_shared<PersistentPrefsDomain>(std::string(kFormerBundleIdentifier), id);
  plan.newPrefs = std::make_shared<PersistentPrefsDomain>(id, id);
  plan.oldSession = std::make_shared<KeychainStore>(keychain_items::formerSession, account);
  plan.newSession = std::make_shared<KeychainStore>(keychain_items::session, account);
  // The callbacks own a copy of the identifier because the plan outlives this call. A flag never
  // set reads as false.
  plan.isDone = [id] { return Preferences::domain(id)->boolean(kMigrationDoneKey).value_or(false); };
  plan.markDone = [id] { Preferences::domain(id)->set(kMigrationDoneKey, true); };
  plan.log = [](const std::string& line) {
    std::string out = "Tarvo migration: " + line + "\n";
    std::fputs(out.c_str(), stderr);
  };
  plan.fileManager = std::make_shared<MigrationFileManager>();
  return plan;
}

void MigrationPlan::runOnce() {
  OnceState& state = onceState();
  // Acquire pairs with the release store below, so a caller returning here sees what the first
  // half wrote.
  if (state.done.load(std::memory_order_acquire)) return;
  std::function<std::optional<MigrationPlan>()> source;
  {
    std::unique_lock lock(state.mutex);
    if (state.phase == OnceState::Phase::done) return;
    if (state.phase == OnceState::Phase::running) {
      // Re-entered from inside the move (a preference read of its own): go on.
      if (state.runner == std::this_thread::get_id()) return;
      state.cv.wait(lock, [&] { return state.phase == OnceState::Phase::done; });
      return;
    }
    // Claimed under the lock, so one thread gets the job. The move itself runs unlocked, because
    // its own preference reads come back into this function and take the mutex.
    state.phase = OnceState::Phase::running;
    state.runner = std::this_thread::get_id();
    source = state.source;
  }
  // Nothing stops the start-up; an unfinished move is retried at the next start.
  auto threw = [] {
    TARVO_LOG(migration, "the move threw ", log::currentExceptionType(), "; retried at the next start");
  };
  std::optional<MigrationPlan> plan;
  std::optional<Result> files;
  // After an exception files stays empty, yet the phase still becomes done below and the waiting
  // threads are let go.
  try {
    plan = source ? source() : live();
    if (plan) files = plan->moveFiles();
  } catch (...) {
    threw();
  }
  {
    // sessionMoving is set in the same locked block as the phase: a session reader released by
    // "done" must not find it false before the worker has started.
    std::lock_guard lock(state.mutex);
    state.phase = OnceState::Phase::done;
    state.sessionMoving = files.has_value();
    state.done.store(true, std::memory_order_release);
  }
  state.cv.notify_all();
  if (!files) return;
  // The worker owns the plan and the results, as this call returns before it ends. An exception
  // leaving a thread would terminate the process, hence the inner catch.
  std::thread([&state, plan = std::move(*plan), files = std::move(*files), threw]() mutable {
    try {
      plan.moveSession(std::move(files));
    } catch (...) {
      threw();
    }
    {
      // Reached after an exception too; otherwise session readers would wait forever.
      std::lock_guard lock(state.mutex);
      state.sessionMoving = false;
    }
    state.cv.notify_all();
  }).detach();
}

// The worker must not come through here, as it would wait for its own end.
void MigrationPlan::runOnceWithSession() {
  runOnce();
  OnceState& state = onceState();
  std::unique_lock lock(state.mutex);
  state.cv.wait(lock, [&] { return !state.sessionMoving; });
}

void MigrationPlan::installGuard() {
  Preferences::setGuard([] { MigrationPlan::runOnce(); });
  KeychainSessionStore::setLoadGuard([] { MigrationPlan::runOnceWithSession(); });
}

// Read when a run starts, so it has to be set before that; an empty function brings live() back.
void MigrationPlan::setPlanSourceForTests(std::function<std::optional<MigrationPlan>()> source) {
  OnceState& state = onceState();
  std::lock_guard lock(state.mutex);
  state.source = std::move(source);
}

// Waits for a running worker first, which would otherwise clear sessionMoving in the middle of a
// later run. The plan source is kept.
void MigrationPlan::resetOnceForTests() {
  OnceState& state = onceState();
  std::unique_lock lock(state.mutex);
  state.cv.wait(lock, [&] { return !state.sessionMoving; });
  state.phase = OnceState::Phase::idle;
  state.done.store(false);
}

}  // namespace tarvo
