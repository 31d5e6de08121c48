/*
 * Checks the move from its single steps up to the process-wide guard. The step tables call
 * migratePrefs and migrateSecret on in-memory doubles and compare the outcome with what both sides
 * hold afterwards. MigrationRunTest calls run on a hand-built plan over temporary folders, twice
 * where a second start matters. LivePlanTest works on process-wide state (preferences, the shared
 * secret store, the once-guard) under a temporary home, so its setup and teardown reset that state
 * around each test.
 */
#include "migration/MigrationPlan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/prefs/FakePreferences.h"
#include "platform/prefs/Preferences.h"
#include "platform/secrets/FakeSecretStore.h"
#include "support/Paths.h"

#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Plays either end of the preferences move: the one readAll overrides the method of both
// interfaces.
class FakeDomain final : public PrefsSource, public PrefsSink {
 public:
  // The parentheses matter: initialising a nlohmann json from another one with braces can wrap it
  // in an array.
  explicit FakeDomain(Json values = Json::object()) : values(std::move(values)) {}
  Json readAll() override {
    // Counted so that a test can prove a domain was not even looked at.
    ++reads;
    return values;
  }
  void removeDomain() override {
    // Kept apart from the emptied values, so that a removal can be told from a domain that was
    // empty all along.
    removed = true;
    values = Json::object();
  }
  void set(std::string_view key, const Json& value) override {
    sets.emplace_back(std::string(key), value);
    // The write is lost without any error, which migratePrefs can notice only by reading back.
    if (dropWrites) return;
    values[std::string(key)] = value;
  }
  Json values;
  bool dropWrites = false;
  bool removed = false;
  int reads = 0;
  std::vector<std::pair<std::string, Json>> sets;
};

// One secret item with a failure to inject at each operation.
class FakeSlot final : public SecretSlot {
 public:
  explicit FakeSlot(std::optional<std::string> item = std::nullopt) : item(std::move(item)) {}
  KeychainPresence presence() const override {
    calls.push_back("presence");
    // Takes precedence over the item, so a slot can hold "tokens" and still report that its
    // presence is unknown.
    if (presenceError) return KeychainPresence::error(*presenceError);
    return item ? KeychainPresence::present() : KeychainPresence::absent();
  }
  KeychainRead read() const override {
    calls.push_back("read");
    // Separate from presenceError, so a slot can report its item as present and then fail to hand
    // it out.
    if (readError) return KeychainRead::failure(*readError);
    if (!item) return KeychainRead::missing();
    return KeychainRead::value(*item);
  }
  bool write(const std::string& text) const override {
    calls.push_back("write");
    if (failWrite) return false;
    // Reports success but stores "tokens?" for "tokens"; only a comparison of the texts reveals
    // it.
    item = garbleWrite ? text + "?" : text;
    return true;
  }
  bool remove() const override {
    calls.push_back("remove");
    if (failRemove) return false;
    item.reset();
    return true;
  }
  // Mutable, like calls, because the operations of SecretSlot are const even where they change the
  // stored item.
  mutable std::optional<std::string> item;
  std::optional<std::int32_t> presenceError, readError;
  bool failWrite = false, garbleWrite = false, failRemove = false;
  mutable std::vector<std::string> calls;
};

// A row gives both domains before the step and the new one after it. In "existing keys win",
// captureRetention stays "off" and onboardingComplete stays true, as a key already there is not
// touched, so only grants is copied; the old domain is removed all the same. In "moved, onboarding
// asked again" the new domain has no onboardingComplete, so it is written as false.
TEST(MigratePrefs, StepTable) {
  struct Case {
    const char* name;
    Json oldValues;
    Json newValues;
    bool dropWrites;
    MigrationStep expected;
    Json expectedNew;
    // True just for the rows that end in migrated; a failure, an empty move or a full overlap
    // leaves the old domain alone.
    bool oldRemoved;
  } cases[] = {
      {"nothing there", Json::object(), Json::object(), false, MigrationStep::nothingToDo(), Json::object(),
       false},
      {"only excluded keys",
       {{"screenRecordingCardSeen", true}, {"legacyMigrationDone", true}},
       Json::object(),
       false,
       MigrationStep::nothingToDo(),
       Json::object(),
       false},
      {"moved, onboarding asked again",
       {{"captureRetention", "7d"}, {"onboardingComplete", true}, {"screenRecordingCardSeen", true}},
       {{"outputMode", "keepOnly"}},
       false,
       MigrationStep::migrated(),
       {{"captureRetention", "7d"}, {"onboardingComplete", false}, {"outputMode", "keepOnly"}},
       true},
      {"existing keys win",
       {{"captureRetention", "7d"}, {"onboardingComplete", true}, {"grants", {1, 2}}},
       {{"captureRetention", "off"}, {"onboardingComplete", true}},
       false,
       MigrationStep::migrated(),
       {{"captureRetention", "off"}, {"onboardingComplete", true}, {"grants", {1, 2}}},
       true},
      {"every key already there",
       {{"captureRetention", "7d"}},
       {{"captureRetention", "off"}},
       false,
       MigrationStep::destinationExists(),
       {{"captureRetention", "off"}},
       false},
      {"read-back failure",
       {{"captureRetention", "7d"}},
       Json::object(),
       true,
       MigrationStep::failed("preference captureRetention did not read back"),
       Json::object(),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDomain oldDomain(c.oldValues), newDomain(c.newValues);
    newDomain.dropWrites = c.dropWrites;
    EXPECT_EQ(MigrationPlan::migratePrefs(oldDomain, newDomain), c.expected);
    EXPECT_EQ(newDomain.values, c.expectedNew);
    EXPECT_EQ(oldDomain.removed, c.oldRemoved);
    // Not removed also has to mean not changed, excluded keys included.
    if (!c.oldRemoved) {
      EXPECT_EQ(oldDomain.values, c.oldValues);
    }
  }
}

// Without changes a row starts with "tokens" in the old slot and an empty new one, which is the
// "moved" case. The status numbers only have to turn up unchanged in the reason text. In the rows
// where the copy is refused, garbled or unreadable, the new slot must end up empty again and the
// old one keep its item; when the old item cannot be removed, both slots hold "tokens".
TEST(MigrateSecret, StepTable) {
  struct Case {
    const char* name;
    // Runs on the finished slots, so that a row states nothing but its departure from the plain
    // move.
    std::function<void(FakeSlot& oldSlot, FakeSlot& newSlot)> arrange;
    MigrationStep expected;
    std::optional<std::string> oldAfter;
    std::optional<std::string> newAfter;
  } cases[] = {
      {"moved", [](FakeSlot&, FakeSlot&) {}, MigrationStep::migrated(), std::nullopt, "tokens"},
      {"no former item", [](FakeSlot& o, FakeSlot&) { o.item.reset(); }, MigrationStep::nothingToDo(),
       std::nullopt, std::nullopt},
      {"former item locked", [](FakeSlot& o, FakeSlot&) { o.presenceError = -25308; },
       MigrationStep::failed("old Keychain item unreadable (-25308)"), "tokens", std::nullopt},
      {"no secret service for the new item", [](FakeSlot&, FakeSlot& n) { n.presenceError = -25291; },
       MigrationStep::failed("new Keychain item unreadable (-25291)"), "tokens", std::nullopt},
      {"new item exists", [](FakeSlot&, FakeSlot& n) { n.item = "newer"; },
       MigrationStep::destinationExists(), "tokens", "newer"},
      {"former item unreadable", [](FakeSlot& o, FakeSlot&) { o.readError = -25293; },
       MigrationStep::failed("old Keychain item could not be read"), "tokens", std::nullopt},
      {"write refused", [](FakeSlot&, FakeSlot& n) { n.failWrite = true; },
       MigrationStep::failed("Keychain copy did not read back"), "tokens", std::nullopt},
      {"read-back differs", [](FakeSlot&, FakeSlot& n) { n.garbleWrite = true; },
       MigrationStep::failed("Keychain copy did not read back"), "tokens", std::nullopt},
      {"read-back fails", [](FakeSlot&, FakeSlot& n) { n.readError = -25308; },
       MigrationStep::failed("Keychain copy did not read back"), "tokens", std::nullopt},
      {"former item not removable", [](FakeSlot& o, FakeSlot&) { o.failRemove = true; },
       MigrationStep::failed("copied and verified, old Keychain item not removable"), "tokens", "tokens"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSlot oldSlot("tokens"), newSlot;
    c.arrange(oldSlot, newSlot);
    EXPECT_EQ(MigrationPlan::migrateSecret(oldSlot, newSlot), c.expected);
    EXPECT_EQ(oldSlot.item, c.oldAfter);
    EXPECT_EQ(newSlot.item, c.newAfter);
  }
}

// The first attempt stores "tokens?", sees the mismatch and removes it. Had that copy stayed, the
// second attempt would find the new slot occupied and return destinationExists, with the old item
// never moved.
TEST(MigrateSecret, AnUnverifiedCopyIsRetriedAtTheNextStart) {
  FakeSlot oldSlot("tokens"), newSlot;
  newSlot.garbleWrite = true;
  EXPECT_TRUE(MigrationPlan::migrateSecret(oldSlot, newSlot).isFailed());
  newSlot.garbleWrite = false;
  EXPECT_EQ(MigrationPlan::migrateSecret(oldSlot, newSlot), MigrationStep::migrated());
  EXPECT_EQ(newSlot.item, "tokens");
  EXPECT_FALSE(oldSlot.item);
}

// A plan with fake preferences and secrets but real folders. markDone sets the same done_ that
// isDone reads, so two calls of run in one test behave like two starts of the program.
class MigrationRunTest : public ::testing::Test {
 protected:
  testing::TempDir temp_{"tarvo-migration"};

  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    root_ = temp_.path();
    oldPrefs_ = std::make_shared<FakeDomain>();
    newPrefs_ = std::make_shared<FakeDomain>();
    oldSession_ = std::make_shared<FakeSlot>();
    newSession_ = std::make_shared<FakeSlot>();
    // None of these folders is created here; a test that leaves them out gets nothingToDo for
    // captures and timings.
    plan_.oldCaptures = root_ / "old/captures";
    plan_.newCaptures = root_ / "new/captures";
    plan_.oldLogs = root_ / "old/logs";
    plan_.newLogs = root_ / "new/logs";
    plan_.oldPrefs = oldPrefs_;
    plan_.newPrefs = newPrefs_;
    plan_.oldSession = oldSession_;
    plan_.newSession = newSession_;
    plan_.isDone = [this] { return done_; };
    plan_.markDone = [this] { done_ = true; };
    plan_.log = [this](const std::string& line) { lines_.push_back(line); };
    plan_.fileManager = std::make_shared<MigrationFileManager>();
  }

  fs::path root_;
  std::shared_ptr<FakeDomain> oldPrefs_, newPrefs_;
  std::shared_ptr<FakeSlot> oldSession_, newSession_;
  bool done_ = false;
  std::vector<std::string> lines_;
  MigrationPlan plan_;
};

// There is data to move, yet the flag must stop the run before any domain or slot is touched. The
// result is empty, not four entries of nothingToDo.
TEST_F(MigrationRunTest, DoneFlagStopsEverything) {
  done_ = true;
  oldPrefs_->values = {{"a", 1}};
  EXPECT_TRUE(plan_.run().empty());
  EXPECT_EQ(oldPrefs_->reads + newPrefs_->reads, 0);
  EXPECT_TRUE(oldSession_->calls.empty());
  EXPECT_TRUE(lines_.empty());
}

// A new user's first start: nothingToDo is no failure, so the flag is set at once, and it is not
// worth a log line either.
TEST_F(MigrationRunTest, NothingToDoAnywhereMarksDoneQuietly) {
  auto result = plan_.run();
  MigrationPlan::Result expected{{"prefs", MigrationStep::nothingToDo()},
                                 {"captures", MigrationStep::nothingToDo()},
                                 {"timings", MigrationStep::nothingToDo()},
                                 {"session", MigrationStep::nothingToDo()}};
  EXPECT_EQ(result, expected);
  EXPECT_TRUE(done_);
  EXPECT_TRUE(lines_.empty());
}

// Only the session has data on both sides, so exactly one line is expected. The flag is set
// although the old item still exists.
TEST_F(MigrationRunTest, DestinationExistsIsLoggedAndStillMarksDone) {
  oldSession_->item = "former";
  newSession_->item = "current";
  auto result = plan_.run();
  EXPECT_EQ(result.at("session"), MigrationStep::destinationExists());
  EXPECT_TRUE(done_);
  EXPECT_EQ(lines_,
            (std::vector<std::string>{"session: something already exists at the new location; nothing "
                                      "was copied and the old data was left in place"}));
  EXPECT_EQ(oldSession_->item, "former");
}

TEST_F(MigrationRunTest, FailuresAreLoggedInKeyOrderAndRetriedUntilARunSucceeds) {
  oldPrefs_->values = {{"captureRetention", "7d"}};
  newPrefs_->dropWrites = true;
  ASSERT_TRUE(paths::createPrivateDirectories(plan_.oldLogs));
  ASSERT_TRUE(paths::atomicWrite(plan_.oldLogs / "timings.csv", "ts,app\n"));
  // A file where the new logs folder's parent should be: the copy cannot be made.
  ASSERT_TRUE(paths::createPrivateDirectories(plan_.newLogs.parent_path().parent_path()));
  // newLogs is root_/new/logs, so the blocking file is root_/new itself. newCaptures has the same
  // parent, but with no old captures that step does not fail.
  ASSERT_TRUE(paths::atomicWrite(plan_.newLogs.parent_path(), "blocks the parent folder"));
  oldSession_->item = "tokens";

  auto result = plan_.run();
  EXPECT_TRUE(result.at("prefs").isFailed());
  EXPECT_TRUE(result.at("timings").isFailed());
  EXPECT_EQ(result.at("session"), MigrationStep::migrated());
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(
      lines_[0],
      "prefs: preference captureRetention did not read back; old data left in place, will retry next launch");
  // rfind with position 0 tests for a prefix. The text after it comes from the failed copy, so
  // only the beginning and the ending of the line are checked.
  EXPECT_EQ(lines_[1].rfind("timings: copy failed: ", 0), 0u) << lines_[1];
  EXPECT_NE(lines_[1].find("; old data left in place, will retry next launch"), std::string::npos);
  EXPECT_FALSE(done_);

  // Next start: the faults are gone.
  newPrefs_->dropWrites = false;
  fs::remove(plan_.newLogs.parent_path());
  // Drops the first run's lines, so that the check for silence below is about the second run
  // alone.
  lines_.clear();
  result = plan_.run();
  EXPECT_EQ(result.at("prefs"), MigrationStep::migrated());
  EXPECT_EQ(result.at("timings"), MigrationStep::migrated());
  // Already moved in the first run, so the repeated step finds no old item; a retry of the others
  // does no harm to the new one.
  EXPECT_EQ(result.at("session"), MigrationStep::nothingToDo());
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(done_);
  EXPECT_EQ(paths::readFile(plan_.newLogs / "timings.csv"), "ts,app\n");
  EXPECT_EQ(newSession_->item, "tokens");
}

// Each test gets its own home folder and fake secret store, while the state behind them is shared
// by the whole process.
class LivePlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    Preferences::resetForTests();
    secrets_ = std::make_shared<FakeSecretStore>();
    SecretStore::installShared(secrets_);
  }
  void TearDown() override {
    SecretStore::installShared(nullptr);
    Preferences::resetForTests();
    // With no source set, runOnce would use live() again. The reset that follows also waits for a
    // session worker still running, so that none goes on into the next test.
    MigrationPlan::setPlanSourceForTests(nullptr);
    MigrationPlan::resetOnceForTests();
  }
  testing::TempDir temp_{"tarvo-live"};
  // The order of these members counts: home_ is read from temp_, and scopedHome_ takes home_.
  // Destruction goes the other way round, so scopedHome_ ends before temp_.
  fs::path home_ = temp_.path();
  testing::ScopedHome scopedHome_{home_};
  std::shared_ptr<FakeSecretStore> secrets_;
};

// The last case shows that the rule excludes just the empty and the former identifier.
TEST_F(LivePlanTest, NoPlanWithoutAnIdentifierOrUnderTheFormerOne) {
  EXPECT_FALSE(MigrationPlan::liveFor("", home_));
  EXPECT_FALSE(MigrationPlan::liveFor("com.vesk.mac", home_));
  EXPECT_TRUE(MigrationPlan::liveFor("com.tarvoai.mac", home_));
}

// Puts data at each old place that liveFor names, so that all four steps must come out as
// migrated; a wrong path in the plan would show as nothingToDo instead. The preferences, files and
// secrets are then checked at the literal new places, independently of the plan's own fields.
TEST_F(LivePlanTest, MovesEverythingFromTheFormerPlacesOnce) {
  const std::string account = paths::loginUserName();
  auto prefs = Preferences::domain("com.vesk.mac");
  ASSERT_TRUE(prefs->replaceAll(Json{{"captureRetention", "7d"}, {"onboardingComplete", true}}));
  ASSERT_TRUE(paths::createPrivateDirectories(home_ / "Library/Application Support/Vesk/captures"));
  ASSERT_TRUE(paths::atomicWrite(home_ / "Library/Application Support/Vesk/captures/a.txt", "# app=X\nbody"));
  ASSERT_TRUE(paths::createPrivateDirectories(home_ / "Library/Logs/Vesk"));
  ASSERT_TRUE(paths::atomicWrite(home_ / "Library/Logs/Vesk/timings.csv", "ts\n", 0644));
  secrets_->put("com.vesk.session", account, R"({"accessToken":"t"})");

  auto plan = MigrationPlan::liveFor("com.tarvoai.mac", home_);
  ASSERT_TRUE(plan);
  auto result = plan->run();
  for (const auto& [key, step] : result) EXPECT_EQ(step, MigrationStep::migrated()) << key;

  auto current = Preferences::domain("com.tarvoai.mac");
  EXPECT_EQ(current->string("captureRetention"), "7d");
  // The old value was true; the move writes false so that onboarding is shown again.
  EXPECT_EQ(current->boolean("onboardingComplete"), false);
  EXPECT_EQ(current->boolean("legacyMigrationDone"), true);
  EXPECT_FALSE(fs::exists(home_ / "Library/Preferences/com.vesk.mac.json"));
  EXPECT_EQ(paths::readFile(home_ / "Library/Application Support/Tarvo/captures/a.txt"), "# app=X\nbody");
  EXPECT_EQ(paths::readFile(home_ / "Library/Logs/Tarvo/timings.csv"), "ts\n");
  EXPECT_FALSE(fs::exists(home_ / "Library/Logs/Vesk"));
  EXPECT_EQ(secrets_->read("com.tarvoai.session", account).value, R"({"accessToken":"t"})");
  EXPECT_EQ(secrets_->presence("com.vesk.session", account), secret_status::itemNotFound);

  // The same plan now finds the flag that its own markDone stored in the preferences, and gives an
  // empty result.
  EXPECT_TRUE(plan->run().empty());  // done for good
}

// Four threads read a preference at about the same time and must share one move. isDone serves as
// the probe: moveFiles calls it once per run, and its true ends the run there, so no session
// worker starts and the plan needs no other members.
TEST_F(LivePlanTest, RunOnceRunsOneMoveForEveryThreadAndGuardsTheStandardDomain) {
  std::atomic<int> runs{0};
  MigrationPlan::setPlanSourceForTests([&]() -> std::optional<MigrationPlan> {
    MigrationPlan plan;
    plan.isDone = [&] {
      ++runs;
      // The move may read preferences itself without waiting for itself.
      Preferences::standard().set("touchedDuringMove", true);
      // Keeps the phase at running for a while, so that the other threads are likely to arrive in
      // the middle of the move.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return true;
    };
    return plan;
  });
  // Comes after the plan source, since from here on the first preference access starts the move.
  MigrationPlan::installGuard();
  std::vector<std::thread> threads;
  std::atomic<int> sawMoveDone{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      auto& prefs = Preferences::standard();
      // Whoever gets here found the move finished.
      if (prefs.boolean("touchedDuringMove") == true) ++sawMoveDone;
    });
  }
  for (auto& t : threads) t.join();
  // A call after the move is done must not start another one, so runs stays at 1.
  MigrationPlan::runOnce();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(sawMoveDone, 4);
}

// Shows both halves of the promise: runOnce returns while the secret store is still silent, and
// runOnceWithSession does not return until it has answered.
TEST_F(LivePlanTest, TheSessionItemMovesOnAWorkerAndOnlySessionReadsWaitForIt) {
  // A Secret Service that answers only when let go.
  class StalledSlot final : public SecretSlot {
   public:
    // A shared_future, because both slots get the same answer and a plain future cannot be copied.
    explicit StalledSlot(std::shared_future<void> answer) : answer_(std::move(answer)) {}
    KeychainPresence presence() const override {
      // Once released, the old slot reports no item, so migrateSecret ends with nothingToDo. The
      // other three operations are there for the interface and are not reached.
      answer_.wait();
      return KeychainPresence::absent();
    }
    KeychainRead read() const override { return KeychainRead::missing(); }
    bool write(const std::string&) const override { return false; }
    bool remove() const override { return true; }

   private:
    std::shared_future<void> answer_;
  };
  std::promise<void> letGo;
  auto answer = letGo.get_future().share();
  MigrationPlan::setPlanSourceForTests([&]() -> std::optional<MigrationPlan> {
    // With isDone unset moveFiles always returns a result, and a result is what makes runOnce
    // start the worker.
    MigrationPlan plan;
    plan.oldSession = std::make_shared<StalledSlot>(answer);
    plan.newSession = std::make_shared<StalledSlot>(answer);
    return plan;
  });
  // Run on another thread, so that a guard that blocks shows up as a timeout and does not hang the
  // test itself.
  auto launch = std::async(std::launch::async, [] { MigrationPlan::runOnce(); });
  const auto launched = launch.wait_for(std::chrono::seconds(10));
  // Must come before the ASSERT: that returns from the test, and the destructor of a future from
  // std::async waits for its task, which would still be blocked.
  if (launched != std::future_status::ready) letGo.set_value();
  ASSERT_EQ(launched, std::future_status::ready) << "the launch's once-guard waited for the Secret Service";
  auto sessionRead = std::async(std::launch::async, [] { MigrationPlan::runOnceWithSession(); });
  // The worker is stalled at this point, so a session reader must still be waiting after 50 ms.
  EXPECT_EQ(sessionRead.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Reached only if the release above was skipped; a promise can be set once, and a second
  // set_value would throw.
  letGo.set_value();
  sessionRead.wait();
}

}  // namespace
}  // namespace tarvo
