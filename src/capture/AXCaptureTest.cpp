/*
 * Drives the accessibility reader against a fake element tree, a fake workspace and a manual
 * clock, so that time moves only when a fake read is given a delay or the reader sleeps. The tests
 * climb through the layers: the subtree walk and text joining, then the pure planning and
 * qualifying of focused regions, then the region walk, and last the whole capture. Capture tries a
 * long enough selection, then the region round the focused element, then the whole window. What
 * the reader did on the way is checked through static diagnostics on AXCapture, which outlive a
 * reader and so have to be reset between tests.
 */
#include "capture/AXCapture.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ax/FakeAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

using ax::FakeAccessibility;
using ax::FakeElement;
using Region = AXCapture::FocusedRegionAncestor;
using Frame = Region::Frame;
using TiledPosition = Region::TiledPosition;

std::string fixture(const std::string& name) {
  return (std::filesystem::path(TARVO_SOURCE_DIR) / "src/capture/fixtures" / name).string();
}

// Base for the tests that need a tree. Time, sleeps and elements are shared by every reader made
// in one test, so a delay spent by one reader is still on the clock for the next.
class AXCaptureTest : public ::testing::Test {
 protected:
  // The diagnostics are static, so without this a test that expects empty counters or no walk
  // source could see those of the test before it.
  void SetUp() override { AXCapture::resetDiagnostics(); }

  // Makes a fresh reader on each call, over the same fakes. The sleep callback moves the manual
  // clock instead of blocking, and without that step a poll with a time limit would never reach
  // it. The count goes up before onSleep runs, so a hook that tests sleeps == 3 acts during the
  // third sleep. The callback holds this, so a reader must not outlive the fixture.
  AXCapture reader() {
    return AXCapture(tree, workspace, clock, [this](Seconds s) {
      ++sleeps;
      clock.advance(s);
      if (onSleep) onSleep();
    });
  }
  // Turns a budget into an absolute point on the manual clock. Seconds holds fractions, hence the
  // cast to the clock's own duration. in(0) is the present moment, which the reader treats as
  // already expired.
  AXCapture::Deadline in(double seconds) {
    return clock.monotonic() + std::chrono::duration_cast<AXCapture::Deadline::duration>(Seconds(seconds));
  }
  // Adds a child with a role and a value but no position or size. Tests that need the zero-size or
  // outside-the-window rules set those afterwards.
  std::shared_ptr<FakeElement> text(std::shared_ptr<FakeElement> parent, const std::string& value,
                                    const std::string& role = "AXStaticText") {
    auto e = parent->addChild();
    e->set(ax::kRole, role);
    e->set(ax::kValue, value);
    return e;
  }
  // Walks from depth 0 and joins the lines as a second step, so the counters describe elements as
  // they were read, before repeated neighbours are dropped.
  std::string walk(ax::Element& root, AXCapture::WalkCounters& counters, double budget = 10) {
    std::vector<std::string> lines;
    reader().walkSubtree(root, 0, in(budget), lines, counters);
    return AXCapture::joinedText(lines);
  }

  // Has to stay above tree, whose initialiser takes the address of the clock; members are built in
  // the order of their declaration.
  ManualClock clock;
  FakeAccessibility tree{&clock};
  FakeWorkspace workspace;
  int sleeps = 0;
  std::function<void()> onSleep;
};

TEST(WalkSource, RawTexts) {
  using WS = AXCapture::WalkSource;
  // Each value is checked in both directions, so the text written for a source can be read back to
  // the same source.
  for (auto [source, raw] :
       std::vector<std::pair<WS, std::string_view>>{{WS::region, "region"},
                                                    {WS::windowNoFocus, "window-nofocus"},
                                                    {WS::windowNoRegion, "window-noregion"}}) {
    EXPECT_EQ(AXCapture::rawValue(source), raw);
    EXPECT_EQ(AXCapture::walkSourceFromRaw(raw), source);
  }
  // Parsing is exact: a different case or an empty text gives no value rather than a default
  // source.
  EXPECT_EQ(AXCapture::walkSourceFromRaw("Region"), std::nullopt);
  EXPECT_EQ(AXCapture::walkSourceFromRaw(""), std::nullopt);
}

// ---- subtree walk ----

TEST_F(AXCaptureTest, ExpiredDeadlineReadsNothing) {
  auto root = tree.newElement();
  text(root, "hello");
  std::vector<std::string> lines;
  AXCapture::WalkCounters counters;
  reader().walkSubtree(*root, 0, in(0), lines, counters);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(counters, AXCapture::WalkCounters{});
  // Not even the root's role is read, so the deadline is tested before the first call and not only
  // between children.
  EXPECT_EQ(tree.readCount(), 0u);
}

// The walk tells its root, once, how long it means to read below it; never the elements below.
TEST_F(AXCaptureTest, TheWalkAnnouncesItsSubtreeAtTheRootOnly) {
  auto root = tree.newElement();
  auto group = root->addChild();
  auto line = text(group, "hello");
  AXCapture::WalkCounters counters;
  EXPECT_EQ(walk(*root, counters, 2.5), "hello");
  // The clock has not moved since the deadline was made, so the hint is the entire budget of 2.5
  // s.
  EXPECT_EQ(root->subtreeHints, std::vector<Seconds>{Seconds(2.5)});
  EXPECT_TRUE(group->subtreeHints.empty());
  EXPECT_TRUE(line->subtreeHints.empty());
}

TEST_F(AXCaptureTest, ChildrenBeyondFourHundredAreCappedAndCounted) {
  // 400 is the largest count that loses nothing, and 450 leaves 50 over.
  for (int n : {400, 450}) {
    auto root = tree.newElement();
    for (int i = 0; i < n; ++i) text(root, "line " + std::to_string(i));
    AXCapture::WalkCounters counters;
    std::string joined = walk(*root, counters);
    SCOPED_TRACE(n);
    EXPECT_EQ(counters.capped, n - 400);
    EXPECT_EQ(counters.text, 400);
    // The root plus the 400 children that were entered. Those past the limit show up in capped
    // alone.
    EXPECT_EQ(counters.visited, 401);
    EXPECT_THAT(joined, ::testing::EndsWith("line 399"));
  }
}

TEST_F(AXCaptureTest, DepthFortyIsReadAndFortyOneIsNotEntered) {
  auto root = tree.newElement("d0");
  auto node = root;
  // The root is depth 0, so the loop makes one element at each of the depths 1 to 41, the last
  // being one level too deep.
  for (int depth = 1; depth <= 41; ++depth) {
    node = node->addChild("d" + std::to_string(depth));
    node->set(ax::kRole, std::string("AXStaticText"));
    node->set(ax::kValue, "depth " + std::to_string(depth));
  }
  AXCapture::WalkCounters counters;
  std::string joined = walk(*root, counters);
  // Depths 0 to 40 make 41 elements. The missing role read of d41 below shows that it was left
  // alone, not read and then thrown away.
  EXPECT_EQ(counters.visited, 41);
  EXPECT_THAT(joined, ::testing::EndsWith("depth 40"));
  EXPECT_FALSE(tree.wasRead("d41", ax::kRole));
}

// One row of the fallback table. The role is handed to elementText as an argument and not set on
// the element; an expected nullopt means no text at all, which differs from a text of one space.
struct TextCase {
  const char* name;
  std::string role;
  std::vector<std::pair<std::string_view, ax::Value>> attributes;
  std::optional<std::string> expected;
};

TEST_F(AXCaptureTest, ElementTextFallbacks) {
  // A button offers its title only: its value "v" is passed over, and an empty title does not fall
  // through to the description. The other roles go from value to title to description, moving on
  // when an attribute is absent, empty or not a string, as with the number 3.0. Nothing is
  // trimmed, so " " counts as text.
  const std::vector<TextCase> cases = {
      {"button ignores description",
       "AXButton",
       {{ax::kTitle, std::string()}, {ax::kDescription, std::string("Send")}},
       std::nullopt},
      {"button title", "AXButton", {{ax::kValue, std::string("v")}, {ax::kTitle, std::string("OK")}}, "OK"},
      {"empty value falls to title",
       "AXStaticText",
       {{ax::kValue, std::string()}, {ax::kTitle, std::string("Save")}},
       "Save"},
      {"number value falls to title",
       "AXTextField",
       {{ax::kValue, 3.0}, {ax::kTitle, std::string("Amount")}},
       "Amount"},
      {"then description",
       "AXTextField",
       {{ax::kValue, 3.0}, {ax::kDescription, std::string("Total")}},
       "Total"},
      {"a single space is text", "AXStaticText", {{ax::kValue, std::string(" ")}}, " "},
      {"nothing", "AXCell", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = tree.newElement();
    for (const auto& [name, value] : c.attributes) e->set(name, value);
    EXPECT_EQ(AXCapture::elementText(*e, c.role), c.expected);
  }
}

TEST_F(AXCaptureTest, CountersForZeroSizeAndMissingRoleStillWalkChildren) {
  auto root = tree.newElement();  // no role
  auto hidden = text(root, "hidden");
  // One side of zero is enough to make an element zero-size. Its own text is dropped, yet its
  // children are still walked, since a collapsed container can hold visible text.
  hidden->set(ax::kSize, ax::Size{0, 12});
  text(hidden, "below hidden");
  auto unsized = text(root, "unsized");  // no size: text still read
  text(root, " ");
  AXCapture::WalkCounters counters;
  std::string joined = walk(*root, counters);
  EXPECT_EQ(joined, "below hidden\nunsized\n ");
  // In order: visited, text, capped, zero, role. The five visited are the root, "hidden", "below
  // hidden", "unsized" and the space. Three gave text, "hidden" falls under zero and the root,
  // having no role, under role. Later tests show that an element with a non-text role, such as a
  // window, is counted under role too.
  EXPECT_EQ(counters, (AXCapture::WalkCounters{5, 3, 0, 1, 1}));
}

TEST_F(AXCaptureTest, DeadlineInsideWalkStopsBeforeNextChild) {
  auto root = tree.newElement();
  // Each read of this element takes 0.2 s, so the first one already passes the 0.1 s deadline. An
  // element that has been entered still delivers its text; the check comes before the next child.
  text(root, "first")->setDelay(0.2);
  text(root, "second");
  AXCapture::WalkCounters counters;
  std::string joined = walk(*root, counters, 0.1);
  EXPECT_EQ(joined, "first");
  EXPECT_EQ(counters.visited, 2);
}

TEST_F(AXCaptureTest, ConsecutiveDuplicatesAreRemovedCanonically) {
  // Only neighbours are compared, so the last "a" stays because "b" stands between it and the
  // others.
  EXPECT_EQ(AXCapture::joinedText({"a", "a", "b", "a"}), "a\nb\na");
  EXPECT_EQ(AXCapture::joinedText({}), "");
  // U+00E9 and e + U+0301 are the same text.
  EXPECT_EQ(AXCapture::joinedText({"caf\xC3\xA9", "cafe\xCC\x81", "x"}), "caf\xC3\xA9\nx");
  // Case and leading spaces count as differences. Of two equal neighbours the first spelling is
  // kept, as the composed form was above.
  EXPECT_EQ(AXCapture::joinedText({"A", "a", " a"}), "A\na\n a");
}

// ---- focused region ----

TEST(FocusedRegionPlan, SidebarLevelPlansTheContentPane) {
  // The chain runs from the focused element at index 0 up to the window at index 3. The focus is
  // in a 300-point sidebar, and the content pane next to it is not in the chain, so the plan can
  // only find it among the children of chain[2].
  std::vector<Region::ChainNode> chain = {
      {"AXStaticText", Frame{10, 100, 280, 20}},
      {"AXGroup", Frame{0, 0, 300, 800}},
      {"AXGroup", Frame{0, 0, 1200, 800}},
      {"AXWindow", Frame{0, 0, 1200, 800}},
  };
  // Records which levels had their children requested. Each request costs calls to another
  // application, so the plan should ask for few and never twice for the same level.
  std::vector<int> asked;
  auto children = [&](int index) -> std::optional<std::vector<Region::ChainNode>> {
    asked.push_back(index);
    if (index == 2) {
      // The sidebar spans x from 0 to 300 and the scroll area from 300 to 1200. Together they tile
      // the parent's full width, which makes the second one the rightmost tile.
      return std::vector<Region::ChainNode>{{"AXGroup", Frame{0, 0, 300, 800}},
                                            {"AXScrollArea", Frame{300, 0, 900, 800}}};
    }
    if (index == 3) return std::vector<Region::ChainNode>{chain[2]};
    return std::nullopt;
  };
  auto plan = Region::plan(chain, 3, children, 24);
  ASSERT_EQ(plan.size(), 2u);
  // The pane beside chain[1] comes first and the wider ancestor chain[2] after it, so the nearest
  // region is tried before the larger one. Sibling refers to a child found beside the chain,
  // Ancestor to an index within it.
  EXPECT_EQ(plan[0],
            (Region::Planned{{"AXScrollArea", Frame{300, 0, 900, 800}, TiledPosition::rightmost, true},
                             Region::Sibling{1, 1}}));
  EXPECT_EQ(plan[1], (Region::Planned{{"AXGroup", Frame{0, 0, 1200, 800}, TiledPosition::none, true},
                                      Region::Ancestor{2}}));
  // Going upwards, levels 2 and 3 are asked once each, and the focused element's own parent, level
  // 1, is not asked at all.
  EXPECT_EQ(asked, (std::vector<int>{2, 3}));
}

TEST(FocusedRegionPlan, EmptyForWindowItselfOrFramelessWindow) {
  std::vector<Region::ChainNode> chain = {{"AXWindow", Frame{0, 0, 100, 100}}};
  auto none = [](int) { return std::optional<std::vector<Region::ChainNode>>(); };
  // Window index 0 means that the focus is the window itself, so nothing lies between the two that
  // could be a region.
  EXPECT_TRUE(Region::plan(chain, 0, none, 24).empty());
  std::vector<Region::ChainNode> frameless = {{"AXGroup", Frame{0, 0, 10, 10}}, {"AXWindow", {}}};
  // Without a window frame there is no size to judge candidates against, so the plan is empty. An
  // index past the end of the chain, 5 for a chain of two, gives an empty plan as well.
  EXPECT_TRUE(Region::plan(frameless, 1, none, 24).empty());
  EXPECT_TRUE(Region::plan(frameless, 5, none, 24).empty());
}

TEST(FocusedRegionPlan, StopsAtLimit) {
  std::vector<Region::ChainNode> chain;
  // Thirty equal frames, each smaller than the window, with no children known: more usable levels
  // than the limit of 24. Equal frames are not merged, and unknown children do not stop the
  // planning.
  for (int i = 0; i < 30; ++i) chain.push_back({"AXGroup", Frame{0, 0, 500, 300}});
  chain.push_back({"AXWindow", Frame{0, 0, 1200, 800}});
  auto none = [](int) { return std::optional<std::vector<Region::ChainNode>>(); };
  EXPECT_EQ(Region::plan(chain, 30, none, 24).size(), 24u);
}

TEST(FocusedRegionQualifying, WindowSizedRules) {
  const Frame window{0, 0, 1200, 800};
  // Off from the window by 2, 3, 5 and 4 points in x, y, width and height. All are within the
  // tolerance of 8 used below, so this frame counts as window-sized.
  const Frame full{2, -3, 1205, 796};
  struct Case {
    const char* name;
    std::vector<Region::Candidate> candidates;
    // Positions in the candidate list, not the candidates themselves.
    std::vector<std::size_t> expected;
  };
  // In the first row both frames are window-sized, and the second is refused as the last in the
  // list. A rightmost tile is accepted whatever its role, here AXList, while an untiled AXList is
  // not. In the last row the width is off by 9, one more than the tolerance, so the group is an
  // ordinary smaller container and qualifies.
  const std::vector<Case> cases = {
      {"window-sized scroll area with a sibling qualifies unless last",
       {{"AXScrollArea", full, TiledPosition::none, false}, {"AXGroup", full, TiledPosition::none, false}},
       {0}},
      {"window-sized only child never qualifies", {{"AXGroup", full, TiledPosition::none, true}}, {}},
      {"non-container untiled never qualifies",
       {{"AXList", Frame{0, 0, 500, 300}, TiledPosition::none, true}},
       {}},
      {"small container qualifies", {{"AXGroup", Frame{0, 0, 500, 300}, TiledPosition::none, true}}, {0}},
      {"rightmost of any role; nonRightmost never",
       {{"AXList", Frame{300, 0, 900, 800}, TiledPosition::rightmost, true},
        {"AXGroup", Frame{0, 0, 500, 300}, TiledPosition::nonRightmost, true}},
       {0}},
      {"one point past the tolerance is not window-sized",
       {{"AXGroup", Frame{0, 0, 1209, 800}, TiledPosition::none, true}},
       {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Region::qualifying(c.candidates, window, 8), c.expected);
  }
}

TEST_F(AXCaptureTest, SidebarFixtureAcceptsTheContentPane) {
  tree.loadApplicationFile(fixture("sidebar-content.json"));
  // Gives the text together with a flag that says whether the pane was identified as the focused
  // one. An empty result means that no region was accepted and the caller has to look elsewhere.
  auto result = reader().walkFocusedRegion(tree.find("row"), in(1));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->first, "Meeting notes\nShip the reader on Friday.\nShare");
  EXPECT_TRUE(result->second);
  // The first number is how many candidates qualified, the second whether the deadline cut the
  // search short.
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{1, false}));
  EXPECT_EQ(
      AXCapture::lastRegionWinner(),
      (AXCapture::RegionWinner{0, "AXScrollArea", Frame{300, 0, 900, 800}, TiledPosition::rightmost, false}));
  EXPECT_EQ(AXCapture::lastWalkSource(), AXCapture::WalkSource::region);
  // Texts are counted during the walk, before repeated neighbours are joined, so the count can be
  // higher than the number of lines: four against three here.
  EXPECT_EQ(AXCapture::lastWalkCounters(), (AXCapture::WalkCounters{5, 4, 0, 0, 1}));
  // The split view's children were read once, for the plan; the sibling came from the cache.
  int splitChildren = 0;
  // The comparison adds 1 for each matching entry in the read log. The result of the same tree
  // read twice would look no different, so the log is the only evidence.
  for (const auto& r : tree.reads()) splitChildren += r.element == "split" && r.attribute == "AXChildren";
  EXPECT_EQ(splitChildren, 1);
}

// Builds window > parent > {pane, other}; the focused element sits in `pane`.
struct PaneTree {
  std::shared_ptr<FakeElement> window, parent, pane, focused;
};

// The parent fills the window, the pane takes the given role and frame, and the focused element
// has a text but no frame. The defaults give both the pane and its parent a sibling.
PaneTree paneTree(FakeAccessibility& tree, const std::string& role, Frame frame, const std::string& paneText,
                  bool secondChild = true) {
  PaneTree t;
  t.window = tree.newElement("window");
  t.window->set(ax::kRole, std::string("AXWindow"));
  t.window->setFrame(0, 0, 1200, 800);
  t.parent = t.window->addChild("parent");
  t.parent->set(ax::kRole, std::string("AXGroup"));
  t.parent->setFrame(0, 0, 1200, 800);
  t.pane = t.parent->addChild("pane");
  t.pane->set(ax::kRole, role);
  t.pane->setFrame(frame.x, frame.y, frame.width, frame.height);
  if (secondChild) {
    // With only one of these two, either the pane or its parent would still be an only child, and
    // a window-sized only child is refused as a region.
    t.parent->addChild("other");
    t.window->addChild("windowOther");
  }
  t.focused = t.pane->addChild("focused");
  t.focused->set(ax::kRole, std::string("AXStaticText"));
  t.focused->set(ax::kValue, paneText);
  return t;
}

TEST_F(AXCaptureTest, WindowSizedScrollAreaIsAdmittedByRootContentRule) {
  // Five characters are far fewer than the 400 asked of an ordinary group, so the pane can only be
  // accepted through the root content rule.
  auto t = paneTree(tree, "AXScrollArea", Frame{0, 0, 1200, 800}, "short");
  auto result = reader().walkFocusedRegion(t.focused, in(1));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->first, "short");
  EXPECT_TRUE(result->second);
  ASSERT_TRUE(AXCapture::lastRegionWinner());
  EXPECT_TRUE(AXCapture::lastRegionWinner()->admittedByRootContentRule);
  EXPECT_EQ(AXCapture::lastRegionWinner()->role, "AXScrollArea");
}

TEST_F(AXCaptureTest, WindowSizedOnlyChildGroupGivesNothing) {
  // Without siblings, the pane and its parent are both window-sized only children, so nothing
  // qualifies. The outcome {0, false} says the search ran to its end and was not cut off.
  auto t = paneTree(tree, "AXGroup", Frame{0, 0, 1200, 800}, "short", false);
  EXPECT_FALSE(reader().walkFocusedRegion(t.focused, in(1)));
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{0, false}));
  EXPECT_FALSE(AXCapture::lastRegionWinner());
}

TEST_F(AXCaptureTest, ShortPaneNeedsFourHundredCharacters) {
  for (std::size_t length : {399u, 400u}) {
    AXCapture::resetDiagnostics();
    // A tree for each length keeps the two sets of elements apart, as paneTree uses the same ids
    // every time. It shares the fixture's clock, on which in(1) is reckoned.
    FakeAccessibility local(&clock);
    auto t = paneTree(local, "AXGroup", Frame{0, 0, 500, 300}, std::string(length, 'x'));
    auto result = AXCapture(local, workspace, clock).walkFocusedRegion(t.focused, in(1));
    SCOPED_TRACE(length);
    // The group qualifies at both lengths and is counted; the length is judged after its text has
    // been walked.
    EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{1, false}));
    if (length == 400) {
      ASSERT_TRUE(result);
      // Text accepted for its length alone is returned, but without the claim that it is the
      // focused pane.
      EXPECT_FALSE(result->second);
      EXPECT_FALSE(AXCapture::lastRegionWinner()->admittedByRootContentRule);
    } else {
      EXPECT_FALSE(result);
    }
  }
}

TEST_F(AXCaptureTest, EmptyRightmostPaneIsIdentified) {
  auto window = tree.newElement("window");
  window->set(ax::kRole, std::string("AXWindow"));
  window->setFrame(0, 0, 1200, 800);
  auto split = window->addChild("split");
  split->setFrame(0, 0, 1200, 800);
  auto sidebar = split->addChild("sidebar");
  sidebar->setFrame(0, 0, 300, 800);
  auto content = split->addChild("content");
  content->set(ax::kRole, std::string("AXGroup"));
  content->setFrame(300, 0, 900, 800);
  // The focus is in the sidebar, which covers 0 to 300, and the group covers the remaining 300 to
  // 1200 as the rightmost tile.
  auto result = reader().walkFocusedRegion(sidebar, in(1));
  ASSERT_TRUE(result);
  // An identified pane that is empty is an answer in itself. Were it treated as a failure, the
  // caller would go on to read the entire window, sidebar included.
  EXPECT_EQ(result->first, "");
  EXPECT_TRUE(result->second);
}

TEST_F(AXCaptureTest, RegionChainLimitsAndMissingParent) {
  // 45 groups deep with the window above: the chain stops after 41 elements.
  auto window = tree.newElement("window");
  window->set(ax::kRole, std::string("AXWindow"));
  window->setFrame(0, 0, 1200, 800);
  auto node = window;
  for (int i = 0; i < 45; ++i) node = node->addChild();
  // The window is 45 steps above the focus and the chain ends after 40, so it never arrives at a
  // window and there is nothing to plan from.
  EXPECT_FALSE(reader().walkFocusedRegion(node, in(1)));
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{0, false}));

  auto orphan = tree.newElement();
  // The read of the parent fails here, which ends the chain just as a missing parent does.
  orphan->fail(ax::kParent);
  AXCapture::resetDiagnostics();
  EXPECT_FALSE(reader().walkFocusedRegion(orphan, in(1)));
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{0, false}));

  AXCapture::resetDiagnostics();
  EXPECT_FALSE(reader().walkFocusedRegion(window, in(1)));  // the window itself: empty plan
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{0, false}));

  AXCapture::resetDiagnostics();
  EXPECT_FALSE(reader().walkFocusedRegion(window, in(0)));
  // The same element as above with no time left: still no candidates, but the flag is now true, so
  // a cut-off search can be told from an empty plan.
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{0, true}));
}

TEST_F(AXCaptureTest, DeadlineBetweenCandidatesCountsEveryQualifyingOne) {
  // Two nested small groups: the inner one is walked (and slow), the outer is never reached.
  auto window = tree.newElement("window");
  window->set(ax::kRole, std::string("AXWindow"));
  window->setFrame(0, 0, 1200, 800);
  auto outer = window->addChild("outer");
  outer->set(ax::kRole, std::string("AXGroup"));
  outer->setFrame(0, 0, 500, 300);
  auto inner = outer->addChild("inner");
  inner->set(ax::kRole, std::string("AXGroup"));
  inner->setFrame(0, 0, 470, 250);  // too wide to be a tile of `outer`
  auto focused = inner->addChild("focused");
  focused->set(ax::kRole, std::string("AXStaticText"));
  focused->set(ax::kValue, std::string("slow"));
  focused->setDelay(0.2);
  // Chain and frames read `focused` three times (0.6 s); walking `inner` passes the deadline.
  auto result = reader().walkFocusedRegion(focused, in(1.0));
  // Its four characters would not reach 400 in any case, so the inner group cannot win and the
  // search would have to go on to the outer one.
  EXPECT_FALSE(result);
  // Both groups count, although only the inner one was walked: qualifying is settled for the whole
  // plan before the first walk.
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{2, true}));
}

// ---- the reader ----

class AXReaderTest : public AXCaptureTest {
 protected:
  // Process 42 joins the two fakes: the workspace names it as frontmost and the tree holds its
  // elements. The base call has to stay, as it resets the diagnostics. No focused element is set,
  // so capture reads the whole window unless a test calls setFocused.
  void SetUp() override {
    AXCaptureTest::SetUp();
    workspace.setFrontmost(RunningApplication{"org.example.Notes", "Notes", 42});
    app = tree.addApplication(42);
    window = tree.newElement("window");
    window->set(ax::kRole, std::string("AXWindow"));
    window->set(ax::kTitle, std::string("Doc"));
    window->setFrame(0, 0, 1200, 800);
    app->addChild(window);
    app->set(ax::kFocusedWindow, ax::ElementRef(window));
  }
  void setFocused(ax::ElementRef e) { app->set(ax::kFocusedUIElement, std::move(e)); }

  std::shared_ptr<FakeElement> app, window;
};

TEST_F(AXCaptureTest, ReaderOnTheSidebarFixtureReturnsTheIdentifiedPane) {
  // This test uses the plain fixture, because the JSON file brings an application of its own,
  // while AXReaderTest would already have added one for process 42.
  workspace.setFrontmost(RunningApplication{"org.example.Notes", "Notes", 42});
  tree.loadApplicationFile(fixture("sidebar-content.json"));
  auto capture = reader().capture(Seconds(0.7));
  ASSERT_TRUE(capture);
  EXPECT_EQ(*capture, (Capture{"Notes", "org.example.Notes", "Notes", std::nullopt, CapturePath::ax, false,
                               "Meeting notes\nShip the reader on Friday.\nShare", std::nullopt, true}));
  EXPECT_EQ(AXCapture::lastWalkSource(), AXCapture::WalkSource::region);
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{1, false}));
  ASSERT_TRUE(AXCapture::lastRegionWinner());
  EXPECT_EQ(AXCapture::lastRegionWinner()->role, "AXScrollArea");
}

TEST_F(AXReaderTest, UntrustedGivesNothingAndZeroDiagnostics) {
  tree.trusted = false;
  // Long enough to be captured from the window, so the empty result comes from the missing trust
  // alone.
  text(window, std::string(120, 'w'));
  EXPECT_FALSE(reader().capture(Seconds(0.7)));
  EXPECT_EQ(AXCapture::lastWalkCounters(), AXCapture::WalkCounters{});
  EXPECT_FALSE(AXCapture::lastWalkSource());
  EXPECT_EQ(AXCapture::lastRegionOutcome(), AXCapture::RegionOutcome{});
  EXPECT_FALSE(AXCapture::lastRegionWinner());
  // Trust is checked before the application is even requested, which also explains why the
  // diagnostics are still blank.
  EXPECT_EQ(tree.applicationRequests(), 0);
}

TEST_F(AXReaderTest, SelectionThresholdIsEightyCharacters) {
  auto t = paneTree(tree, "AXScrollArea", Frame{0, 0, 1200, 800}, "pane text");
  // Replaces the window from SetUp, so that the focused element lies inside the window that is
  // read.
  app->set(ax::kFocusedWindow, ax::ElementRef(t.window));
  setFocused(t.focused);
  // 80 user-perceived characters, each two code points.
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "e\xCC\x81";
  t.focused->set(ax::kSelectedText, eighty);
  auto selection = reader().capture(Seconds(0.7));
  ASSERT_TRUE(selection);
  EXPECT_TRUE(selection->selectionOnly);
  EXPECT_EQ(selection->text, eighty);
  EXPECT_FALSE(selection->focusedPaneIdentified);
  // A selection of sufficient length ends the capture before any walk, so no source is recorded
  // and no pane is claimed.
  EXPECT_FALSE(AXCapture::lastWalkSource());

  // One character short: the selection is dropped altogether, not added to the text, and the
  // region is read in its place.
  t.focused->set(ax::kSelectedText, std::string(79, 's'));
  auto region = reader().capture(Seconds(0.7));
  ASSERT_TRUE(region);
  EXPECT_FALSE(region->selectionOnly);
  EXPECT_EQ(region->text, "pane text");
  EXPECT_TRUE(region->focusedPaneIdentified);
  EXPECT_EQ(AXCapture::lastWalkSource(), AXCapture::WalkSource::region);
}

TEST_F(AXReaderTest, NamesFallBackAndTitleMustBeText) {
  workspace.setFrontmost(RunningApplication{"", "", 42});
  // A title that is a number is not converted to text; the window title is left empty and the
  // capture goes on.
  window->set(ax::kTitle, 12.0);
  text(window, std::string(120, 'w'));
  auto capture = reader().capture(Seconds(0.7));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->appName, "Unknown");
  EXPECT_EQ(capture->bundleID, "");
  EXPECT_EQ(capture->windowTitle, "");
  EXPECT_EQ(capture->path, CapturePath::ax);

  workspace.setFrontmost(RunningApplication{"org.example.Notes", "", 42});
  // The name falls back first to the bundle ID and then, when that is empty too, to "Unknown".
  EXPECT_EQ(reader().capture(Seconds(0.7))->appName, "org.example.Notes");
}

TEST_F(AXReaderTest, WindowWithoutFocusedElement) {
  text(window, std::string(120, 'w'));
  auto capture = reader().capture(Seconds(0.7));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->text, std::string(120, 'w'));
  EXPECT_EQ(capture->windowTitle, "Doc");
  EXPECT_FALSE(capture->focusedPaneIdentified);
  EXPECT_EQ(AXCapture::lastWalkSource(), AXCapture::WalkSource::windowNoFocus);
  EXPECT_EQ(AXCapture::lastRegionOutcome(), AXCapture::RegionOutcome{});
  EXPECT_FALSE(AXCapture::lastRegionWinner());
  // Two elements visited: the child gave text, and the window, whose role bears none, is counted
  // under role.
  EXPECT_EQ(AXCapture::lastWalkCounters(), (AXCapture::WalkCounters{2, 1, 0, 0, 1}));
  // The comparison covers the whole list, so this is the one attribute that a capture may write,
  // once, and on the application rather than on an element below it.
  EXPECT_EQ(tree.writes(),
            (std::vector<std::pair<std::string, std::string>>{{"app42", "AXManualAccessibility"}}));
  // The time-out is set on the application, and the elements below inherit it.
  EXPECT_FLOAT_EQ(app->messagingTimeout(), 0.3f);
}

// GTK parks hidden widgets (a closed toolbar, its labels) at the far corner of the coordinate
// space, one pixel big; what lies wholly outside the window is not read nor walked into.
TEST_F(AXReaderTest, WhatLiesOutsideTheWindowIsNotRead) {
  auto shown = text(window, std::string(90, 'w'));
  shown->setFrame(10, 10, 900, 20);
  auto parked = text(window, "Open", "AXButton");
  parked->set(ax::kTitle, std::string("Open"));
  // One point wide and high, so the zero-size rule does not apply and only the position can
  // exclude it.
  parked->setFrame(-2147483648.0, -2147483648.0, 1, 1);
  auto toolbar = window->addChild();
  toolbar->set(ax::kRole, std::string("AXGroup"));
  toolbar->setFrame(-2147483648.0, -2147483648.0, 1, 1);
  auto hidden = text(toolbar, "New document");  // a text element: its own place is asked
  hidden->setFrame(-2147483648.0, -2147483648.0, 1, 1);
  text(hidden, "inside it");
  auto placeless = window->addChild();  // GTK's page tab: a place of -1, -1, -1 x -1
  // A negative size is no usable place, so the element cannot be called outside the window and its
  // child is still read.
  placeless->setFrame(-1, -1, -1, -1);
  text(placeless, std::string(" and more"));
  auto edge = text(window, "edge");
  edge->setFrame(1200, 800, 0, 0);  // no size, on the window's corner: inside, zero-size rule
  auto capture = reader().capture(Seconds(0.7));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->text, std::string(90, 'w') + "\n and more");
  // The missing text alone would not show this: the children of a parked element must not be asked
  // for, since every call costs time.
  EXPECT_FALSE(tree.wasRead(hidden->id(), ax::kChildren));
  // Only "edge" is counted here. The parked elements are left out by another rule and do not add
  // to zero.
  EXPECT_EQ(AXCapture::lastWalkCounters().zero, 1);
}

TEST_F(AXReaderTest, WindowWhenRegionGivesNothing) {
  auto focused = text(window, std::string(120, 'w'));  // frameless, below the window: empty plan
  setFocused(focused);
  auto capture = reader().capture(Seconds(0.7));
  ASSERT_TRUE(capture);
  EXPECT_EQ(AXCapture::lastWalkSource(), AXCapture::WalkSource::windowNoRegion);
  // The focus sits directly below the window, so there is no level between them that could be a
  // region. Capture then reads the window and records that a region was looked for in vain.
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{0, false}));
}

TEST_F(AXReaderTest, ShortWindowTextGivesNothing) {
  text(window, std::string(79, 'w'));
  EXPECT_FALSE(reader().capture(Seconds(0.7)));
  // The window was walked, but its 79 characters are too few. The counters and the source are left
  // blank, so they describe a walk only when its text was used.
  EXPECT_EQ(AXCapture::lastWalkCounters(), AXCapture::WalkCounters{});
  EXPECT_FALSE(AXCapture::lastWalkSource());
}

TEST_F(AXReaderTest, NoFrontmostOrNoWindowGivesNothing) {
  workspace.setFrontmost(std::nullopt);
  EXPECT_FALSE(reader().capture(Seconds(0.7)));
  workspace.setFrontmost(RunningApplication{"x", "X", 7});  // no such application
  EXPECT_FALSE(reader().capture(Seconds(0.7)));
}

TEST_F(AXReaderTest, AimedReaderReadsTheFrontWindowOfAnApplicationBehind) {
  // Notes (42) is in front; the editor (20) behind it has no focused window, only a stacking order.
  workspace.setRunning({{"org.example.Notes", "Notes", 42}, {"org.gnome.TextEditor", "Text Editor", 20}});
  text(window, std::string(120, 'n'));
  auto editor = tree.addApplication(20);
  auto front = editor->addChild("front");
  front->set(ax::kRole, std::string("AXWindow"));
  front->set(ax::kTitle, std::string("Draft"));
  text(front, std::string(100, 'd'));
  auto back = editor->addChild("back");
  back->set(ax::kRole, std::string("AXWindow"));
  text(back, std::string(100, 'b'));
  // The first in the list is the front window, and its text, title and application name are the
  // ones expected below.
  editor->set(ax::kWindows, std::vector<ax::ElementRef>{front, back});

  auto aimed = reader();
  aimed.aimAt(20);
  const auto capture = aimed.capture(Seconds(0.7));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->text, std::string(100, 'd'));
  EXPECT_EQ(capture->windowTitle, "Draft");
  EXPECT_EQ(capture->appName, "Text Editor");
  EXPECT_EQ(capture->bundleID, "org.gnome.TextEditor");
  EXPECT_EQ(sleeps, 0) << "no wait for a focused window that never comes";
  // The aim belongs to one reader. A new one without it goes back to the frontmost application,
  // even though the running list has changed.
  EXPECT_EQ(reader().capture(Seconds(0.7))->text, std::string(120, 'n')) << "a press still reads the front";

  editor->set(ax::kWindows, std::vector<ax::ElementRef>{});
  EXPECT_FALSE(aimed.capture(Seconds(0.7))) << "no window";
  workspace.setRunning({{"org.example.Notes", "Notes", 42}});
  EXPECT_FALSE(aimed.capture(Seconds(0.7))) << "the process has gone";
}

TEST_F(AXReaderTest, FocusWaitPollsUntilTheWindowAppears) {
  app->unset(ax::kFocusedWindow);
  text(window, std::string(120, 'w'));
  onSleep = [&] {
    // The window appears during the third sleep, 0.045 s into the wait, and the next poll finds
    // it.
    if (sleeps == 3) app->set(ax::kFocusedWindow, ax::ElementRef(window));
  };
  EXPECT_TRUE(reader().capture(Seconds(0.7)));
  EXPECT_EQ(sleeps, 3);

  // Never appearing: the wait ends at 0.15 s.
  app->unset(ax::kFocusedWindow);
  // The count has to start again, or the three sleeps of the first wait would be added to the
  // second.
  sleeps = 0;
  onSleep = nullptr;
  EXPECT_FALSE(reader().capture(Seconds(0.7)));
  EXPECT_GE(sleeps, 10);  // 0.15 s in 0.015 s steps, give or take one rounding
  EXPECT_LE(sleeps, 11);
}

TEST_F(AXReaderTest, ZeroBudgetLeavesOnlyTheSelection) {
  // Five hundred characters in a scroll area would be accepted if there were time, so it is the
  // budget that holds the region back.
  auto t = paneTree(tree, "AXScrollArea", Frame{0, 0, 1200, 800}, std::string(500, 'p'));
  app->set(ax::kFocusedWindow, ax::ElementRef(t.window));
  setFocused(t.focused);
  EXPECT_FALSE(reader().capture(Seconds(0)));
  EXPECT_EQ(AXCapture::lastRegionOutcome(), (AXCapture::RegionOutcome{0, true}));
  // The focused window is still looked up with no budget; what the deadline stops is the walking.
  EXPECT_TRUE(tree.wasRead("app42", ax::kFocusedWindow));
  EXPECT_EQ(AXCapture::lastWalkCounters(), AXCapture::WalkCounters{});

  t.focused->set(ax::kSelectedText, std::string(80, 's'));
  auto capture = reader().capture(Seconds(0));
  ASSERT_TRUE(capture);
  // The selection is read ahead of the walks and does not depend on time being left for them.
  EXPECT_TRUE(capture->selectionOnly);
}

TEST_F(AXReaderTest, SlowAttributeTimesOutAsAbsent) {
  auto slow = text(window, "slow text");
  slow->setDelay(1.0);  // beyond the 0.3 s messaging time-out inherited from the application
  text(window, std::string(100, 'w'));
  auto capture = reader().capture(Seconds(5));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->text, std::string(100, 'w'));
  // A read that times out looks like a missing attribute, so the slow element counts as having no
  // role. Its siblings are still read.
  EXPECT_EQ(AXCapture::lastWalkCounters().role, 2);  // the window, and the slow element's role
}

// A busy application answers each call after 0.25 s, within the 0.3 s messaging time-out: a call
// started just before the deadline must not carry the read past it, or the screenshot that follows
// a read that gave nothing starts late. On the manual clock every read happens in order, so the
// reader's return is placed exactly.
TEST_F(AXReaderTest, EveryCallSlowTheReaderStillEndsWithinItsBudget) {
  auto t = paneTree(tree, "AXScrollArea", Frame{0, 0, 1200, 800}, std::string(500, 'p'));
  app->set(ax::kFocusedWindow, ax::ElementRef(t.window));
  setFocused(t.focused);
  for (int i = 0; i < 30; ++i) text(t.window, "line " + std::to_string(i));
  // The window of paneTree is not a child of the application, so both are needed as starting
  // points to reach every element.
  std::vector<std::shared_ptr<FakeElement>> all{app, t.window};
  // The list grows while it is being walked, level by level. An index remains valid when push_back
  // moves the storage, which an iterator would not.
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i]->setDelay(0.25);
    for (const auto& child : all[i]->children()) all.push_back(std::static_pointer_cast<FakeElement>(child));
  }
  // Guards the test itself: if the loop missed the subtree, the reads would be quick and the
  // bounds below would prove nothing.
  ASSERT_GT(all.size(), 30u);
  // Much less than one call of 0.25 s. With a budget of 0.7, two calls in a row end at 0.5 and a
  // full third one would end at 0.75, past the 0.72 allowed, so that call has to be cut short.
  constexpr double kMargin = 0.02;
  // The budgets put the deadline at different points of a call: at its end, a little after its
  // start, inside the region walk and inside the window walk.
  for (double budget : {0.5, 0.7, 1.3, 2.2, 3.1}) {
    // Taken anew for each budget, as the shared clock keeps the time used by the earlier passes.
    const auto start = clock.monotonic();
    (void)reader().capture(Seconds(budget));
    const Seconds took = clock.monotonic() - start;
    EXPECT_LE(took.count(), budget + kMargin) << "budget " << budget;
  }
}

// A busy registry is slow to name the application: the look-up comes out of the same budget, and
// a read whose budget it outlasts gives nothing at the budget's end.
TEST_F(AXReaderTest, SlowApplicationLookUpEndsWithinTheBudget) {
  text(window, std::string(100, 'w'));
  // The delay lies on the request for the application itself, before any element can be read or
  // any element time-out applies.
  tree.lookupDelay = 1.0;
  constexpr double kMargin = 0.02;
  for (double budget : {0.5, 0.7, 1.3, 3.1}) {
    const auto start = clock.monotonic();
    const auto capture = reader().capture(Seconds(budget));
    const Seconds took = clock.monotonic() - start;
    EXPECT_LE(took.count(), budget + kMargin) << "budget " << budget;
    // Budgets of 0.5 and 0.7 end before the look-up does and give nothing. 1.3 and 3.1 outlast it,
    // and what remains is enough to read the window.
    EXPECT_EQ(capture.has_value(), budget > tree.lookupDelay) << "budget " << budget;
  }
}

TEST_F(AXReaderTest, InvalidUtf8IsReplaced) {
  // The byte 0xFF cannot occur in UTF-8. It becomes one U+FFFD, three bytes long, and the valid
  // text before it is kept.
  text(window, std::string(100, 'w') + "\xFF");
  auto capture = reader().capture(Seconds(0.7));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->text, std::string(100, 'w') + "\xEF\xBF\xBD");
}

TEST_F(AXReaderTest, PermissionPromptOnlyWhenUntrusted) {
  requestAccessibilityPermission(tree);
  // The fake starts out trusted, so the first call must not bring up a prompt; only the call after
  // trust is withdrawn does.
  EXPECT_EQ(tree.trustRequests, 0);
  tree.trusted = false;
  requestAccessibilityPermission(tree);
  EXPECT_EQ(tree.trustRequests, 1);
}

}  // namespace
}  // namespace tarvo
