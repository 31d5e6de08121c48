#include "platform/ax/linux/AtspiWindowOrder.h"

#include <gtest/gtest.h>

namespace tarvo::ax::atspi {
namespace {

using screen::Frame;
using screen::WindowInfo;

WindowInfo onScreen(std::string title, Frame frame) {
  WindowInfo w;
  w.title = std::move(title);
  w.frame = frame;
  return w;
}

TEST(AtspiWindowOrder, FollowsTheStackingOrderByTitleAndFrame) {
  // Frames on screen hold a 4-pixel border and a 20-pixel title bar around the client area.
  const std::vector<WindowFacts> accessible = {
      {"Main", Frame{104, 120, 800, 600}},  // client area of "Main"
      {"Find", Frame{304, 220, 300, 100}},  // a dialog in front of it
      {"Hidden", Frame{0, 0, 100, 100}},    // not on screen
      {"", Frame{1004, 120, 200, 200}},     // untitled palette
      {"Stale title", Frame{604, 520, 400, 300}},
  };
  struct Case {
    const char* what;
    std::vector<WindowInfo> windows;
    std::vector<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {"dialog in front",
       {onScreen("Find", {300, 200, 308, 124}), onScreen("Main", {100, 100, 808, 624})},
       {1, 0, 2, 3, 4}},
      {"main in front",
       {onScreen("Main", {100, 100, 808, 624}), onScreen("Find", {300, 200, 308, 124})},
       {0, 1, 2, 3, 4}},
      {"untitled and retitled windows by frame",
       {onScreen("Palette", {1000, 100, 208, 224}), onScreen("New title", {600, 500, 408, 324})},
       {3, 4, 0, 1, 2}},
      {"the closest frame wins among windows inside",
       {onScreen("Other", {100, 100, 808, 624})},
       {0, 1, 2, 3, 4}},
      {"nothing matches", {onScreen("Else", {2000, 2000, 50, 50})}, {0, 1, 2, 3, 4}},
      {"no window system", {}, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(frontToBack(accessible, c.windows), c.expected) << c.what;
}

TEST(AtspiWindowOrder, TitleOutweighsFrameAndEachWindowPairsOnce) {
  const std::vector<WindowFacts> accessible = {
      {"Notes", Frame{10, 10, 100, 100}},
      {"Report", std::nullopt},
      {"Report", Frame{300, 300, 50, 50}},
  };
  // "Report" on screen holds the frame of "Notes", but the titles decide; the second "Report"
  // window takes the other accessible "Report", not the same one again.
  EXPECT_EQ(
      frontToBack(accessible, {onScreen("Report", {0, 0, 200, 200}), onScreen("Report", {900, 900, 10, 10})}),
      (std::vector<std::size_t>{1, 2, 0}));
}

}  // namespace
}  // namespace tarvo::ax::atspi
