/*
 * Drives the tracker with a hand-operated notifier, so a test decides when an activation happens.
 * The fixture's tracker is built unstarted on a manual clock: tests of notifications call start
 * first, while the others fill the history through record. The lifetime test builds its own
 * tracker in an inner scope to watch what its destructor does.
 */
#include "assistants/AppActivationTracker.h"

#include <gtest/gtest.h>

#include <map>

namespace tarvo {
namespace {

class FakeActivationNotifier final : public AppActivationNotifier {
 public:
  Token addActivationObserver(std::function<void(const RunningApplication&)> handler) override {
    // Incremented before use, so tokens begin at 1 and are not reused after a removal.
    observers_[++next_] = std::move(handler);
    return next_;
  }
  void removeActivationObserver(Token token) override { observers_.erase(token); }
  void activate(const RunningApplication& app) {
    // Looping over a copy lets a handler add or remove observers without invalidating the
    // iterator; one removed meanwhile is still called in this round.
    auto copy = observers_;
    for (auto& [token, handler] : copy) handler(app);
  }
  std::size_t observerCount() const { return observers_.size(); }

 private:
  Token next_ = 0;
  std::map<Token, std::function<void(const RunningApplication&)>> observers_;
};

class AppActivationTrackerTest : public testing::Test {
 protected:
  // Must stay above tracker_, as must clock_: members are built in this order and destroyed in
  // reverse, so both outlive the tracker that uses them.
  std::shared_ptr<FakeActivationNotifier> notifier_ = std::make_shared<FakeActivationNotifier>();
  ManualClock clock_;
  AppActivationTracker tracker_{notifier_, clock_};
};

TEST_F(AppActivationTrackerTest, RecordsActivationsWithTheirTime) {
  EXPECT_TRUE(tracker_.snapshot().empty());
  tracker_.start();
  notifier_->activate({"org.gnome.gedit", "Text Editor", 41});
  clock_.advance(Seconds(3));
  notifier_->activate({"org.gnome.gedit", "Text Editor", 41});
  const Date t0 = clock_.now() - std::chrono::seconds(3);
  EXPECT_EQ(tracker_.snapshot(),
            (std::vector<AppActivation>{{"org.gnome.gedit", 41, t0}, {"org.gnome.gedit", 41, clock_.now()}}))
      << "the same application twice gives two entries";
}

TEST_F(AppActivationTrackerTest, ApplicationWithoutIdentifierIsNotRecorded) {
  tracker_.start();
  notifier_->activate({"", "Mystery", 7});
  EXPECT_TRUE(tracker_.snapshot().empty());
}

TEST_F(AppActivationTrackerTest, KeepsTheNewestFifty) {
  // app.0 to app.50 make 51 entries, one over the capacity, so app.0 is dropped.
  for (int i = 0; i < 51; ++i) tracker_.record({"app." + std::to_string(i), i, clock_.now()});
  const auto history = tracker_.snapshot();
  ASSERT_EQ(history.size(), 50u);
  EXPECT_EQ(history.front().bundleID, "app.1");
  EXPECT_EQ(history.back().bundleID, "app.50");
}

TEST_F(AppActivationTrackerTest, StartTwiceRegistersOnceAndStopKeepsTheHistory) {
  tracker_.start();
  tracker_.start();
  EXPECT_EQ(notifier_->observerCount(), 1u);
  notifier_->activate({"a", "A", 1});
  EXPECT_EQ(tracker_.snapshot().size(), 1u);
  tracker_.stop();
  EXPECT_EQ(notifier_->observerCount(), 0u);
  // Sent while no observer is registered, so "b" leaves no entry and "c" later becomes the second
  // one.
  notifier_->activate({"b", "B", 2});
  ASSERT_EQ(tracker_.snapshot().size(), 1u);
  tracker_.start();
  notifier_->activate({"c", "C", 3});
  ASSERT_EQ(tracker_.snapshot().size(), 2u);
  EXPECT_EQ(tracker_.snapshot().back().bundleID, "c");
}

TEST_F(AppActivationTrackerTest, SnapshotIsACopy) {
  tracker_.record({"a", 1, clock_.now()});
  const auto before = tracker_.snapshot();
  tracker_.record({"b", 2, clock_.now()});
  EXPECT_EQ(before.size(), 1u);
  EXPECT_EQ(tracker_.snapshot().size(), 2u);
}

TEST(AppActivationTrackerLifetimeTest, DestructionUnregisters) {
  auto notifier = std::make_shared<FakeActivationNotifier>();
  {
    AppActivationTracker tracker(notifier);
    tracker.start();
  }
  EXPECT_EQ(notifier->observerCount(), 0u);
  notifier->activate({"a", "A", 1});
}

}  // namespace
}  // namespace tarvo
