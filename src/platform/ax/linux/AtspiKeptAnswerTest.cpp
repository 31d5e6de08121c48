#include "platform/ax/linux/AtspiKeptAnswer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tarvo::ax {
namespace {

// The bus behind a kept answer (here the accessibility switch): its value, and the asks it answered.
struct FakeStatus {
  std::optional<bool> value = true;
  int asks = 0;
  std::function<void()> whileAsked;

  AtspiKeptAnswer::Ask ask() {
    return [this](int) {
      ++asks;
      if (whileAsked) whileAsked();
      return value;
    };
  }
};

TEST(AtspiKeptAnswer, IsAskedOnceWhileChangesAreHeardAndAgainAfterEachChange) {
  FakeStatus bus;
  AtspiKeptAnswer accessibility(bus.ask());
  accessibility.hearing(true);
  for (int press = 0; press < 5; ++press) EXPECT_EQ(accessibility.get(100), true);
  EXPECT_EQ(bus.asks, 1);

  bus.value = false;
  EXPECT_EQ(accessibility.get(100), true) << "nothing heard yet";
  accessibility.changed();
  EXPECT_EQ(accessibility.get(100), false);
  EXPECT_EQ(accessibility.get(100), false);
  EXPECT_EQ(bus.asks, 2);

  bus.value = true;
  accessibility.changed();  // the bus's owner changed
  EXPECT_EQ(accessibility.get(100), true);
  EXPECT_EQ(bus.asks, 3);
}

TEST(AtspiKeptAnswer, AsksEveryTimeWhenNothingCanBeKept) {
  struct Case {
    const char* what;
    bool hearing;
    std::optional<bool> value;
    std::function<void(AtspiKeptAnswer&)> whileAsked;
  };
  const Case cases[] = {
      {"the change signal cannot be heard", false, true, nullptr},
      {"the bus does not answer", true, std::nullopt, nullptr},
      // The change may be later than the answer.
      {"a change is heard while asking", true, true, [](AtspiKeptAnswer& s) { s.changed(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStatus bus;
    bus.value = c.value;
    AtspiKeptAnswer accessibility(bus.ask());
    if (c.whileAsked) bus.whileAsked = [&] { c.whileAsked(accessibility); };
    accessibility.hearing(c.hearing);
    EXPECT_EQ(accessibility.get(100), c.value);
    EXPECT_EQ(accessibility.get(100), c.value);
    EXPECT_EQ(bus.asks, 2);
  }
}

TEST(AtspiKeptAnswerListener, ASignalMakesTheNextReadAsk) {
  FakeStatus bus;
  AtspiKeptAnswer accessibility(bus.ask());
  AtspiKeptAnswerListener listener(accessibility);
  accessibility.hearing(true);
  EXPECT_EQ(accessibility.get(100), true);
  bus.value = false;
  listener.onChanged(
      QDBusMessage::createSignal("/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged"));
  EXPECT_EQ(accessibility.get(100), false);
  EXPECT_EQ(bus.asks, 2);
}

}  // namespace
}  // namespace tarvo::ax
