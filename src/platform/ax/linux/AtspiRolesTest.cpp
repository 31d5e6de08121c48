#include "platform/ax/linux/AtspiRoles.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ax/linux/AtspiFocusTracker.h"

namespace tarvo::ax::atspi {
namespace {

TEST(AtspiRoles, TableMapsToTheRolesTheReaderCompares) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {kRoleLabel, "AXStaticText"},
      {kRoleStatic, "AXStaticText"},
      {kRoleCaption, "AXStaticText"},
      {kRoleEntry, "AXTextField"},
      {kRoleSpinButton, "AXTextField"},
      {kRoleText, "AXTextArea"},
      {kRoleParagraph, "AXTextArea"},
      {kRoleLink, "AXLink"},
      {kRoleHeading, "AXHeading"},
      {kRoleTableCell, "AXCell"},
      {kRolePushButton, "AXButton"},
      {kRoleToggleButton, "AXButton"},
      {kRoleScrollPane, "AXScrollArea"},
      {kRoleDocumentWeb, "AXWebArea"},
      {kRoleDocumentFrame, "AXWebArea"},
      {kRolePanel, "AXGroup"},
      {kRoleFiller, "AXGroup"},
      {kRoleSection, "AXGroup"},
      {kRoleGrouping, "AXGroup"},
      {kRoleFrame, "AXWindow"},
      {kRoleWindow, "AXWindow"},
      {kRoleDialog, "AXWindow"},
      // Roles whose elements carry their text in the text interface.
      {kRoleTerminal, "AXTextArea"},
      {kRolePage, "AXTextArea"},
      {kRoleListItem, "AXStaticText"},
      {kRoleBlockQuote, "AXStaticText"},
      {kRoleComment, "AXStaticText"},
      {kRoleFootnote, "AXStaticText"},
      {kRoleDefinition, "AXStaticText"},
      {kRoleDescriptionTerm, "AXStaticText"},
      {kRoleDescriptionValue, "AXStaticText"},
  };
  for (const auto& [role, mac] : cases) {
    EXPECT_EQ(macRole(role), mac) << role;
    // The walk reads text from each, so the look-ahead fetches it.
    if (mac != std::string("AXScrollArea") && mac != std::string("AXWebArea") &&
        mac != std::string("AXGroup") && mac != std::string("AXWindow")) {
      EXPECT_TRUE(isTextBearing(role)) << role;
    }
  }
}

TEST(AtspiRoles, ToolkitClassNamesAreNoLabels) {
  for (const char* name : {"GtkMenuButton", "GtkBox", "AdwHeaderBar", "QLabel", "QPushButton", "VteTerminal"})
    EXPECT_TRUE(isClassName(name)) << name;
  for (const char* name :
       {"Open", "Gtk", "Quince", "QR", "QWERTY", "Gtk button", "Adwaita", "GtkMenu Button", ""})
    EXPECT_FALSE(isClassName(name)) << name;
}

TEST(AtspiRoles, OtherRolesNeverLookLikeAMacRole) {
  EXPECT_EQ(macRole(kRolePasswordText), "ATSPIPasswordText");
  EXPECT_EQ(macRole(kRoleApplication), "ATSPIApplication");
  EXPECT_EQ(macRole(53), "ATSPISplitPane");
  EXPECT_EQ(macRole(129), "ATSPIPushButtonMenu");
  EXPECT_EQ(macRole(130), "ATSPIRole130");
  EXPECT_EQ(macRole(0xFFFFFFFFu), "ATSPIRole4294967295");
}

TEST(AtspiRoles, PasswordFieldsAreSecretAndNeverTextBearing) {
  EXPECT_TRUE(isSecret(kRolePasswordText));
  EXPECT_FALSE(isTextBearing(kRolePasswordText));
  EXPECT_FALSE(isSecret(kRoleEntry));
  bool button = false;
  EXPECT_TRUE(isTextBearing(kRolePushButton, &button));
  EXPECT_TRUE(button);
  EXPECT_TRUE(isTextBearing(kRoleLabel, &button));
  EXPECT_FALSE(button);
  EXPECT_FALSE(isTextBearing(kRoleFiller));
}

TEST(AtspiRoles, StateBitsSpanBothWords) {
  const std::vector<std::uint32_t> words = {1u << kStateFocused | 1u << kStateActive, 1u << (33 - 32)};
  EXPECT_TRUE(hasState(words, kStateFocused));
  EXPECT_TRUE(hasState(words, kStateActive));
  EXPECT_FALSE(hasState(words, kStateShowing));
  EXPECT_TRUE(hasState(words, 33));
  EXPECT_FALSE(hasState(words, 64));  // beyond what the application sent
  EXPECT_FALSE(hasState({}, kStateFocused));
}

TEST(AtspiFocusTracker, KeepsTheLastFocusedObjectPerApplication) {
  AtspiFocusTracker tracker;
  tracker.note(":1.5", "/a", true);
  tracker.note(":1.5", "/b", true);
  tracker.note(":1.6", "/c", true);
  EXPECT_EQ(tracker.focused(":1.5"), "/b");
  EXPECT_EQ(tracker.focused(":1.6"), "/c");
  // Losing focus clears only the object that had it; a late loss of an older one changes nothing.
  tracker.note(":1.5", "/a", false);
  EXPECT_EQ(tracker.focused(":1.5"), "/b");
  tracker.note(":1.5", "/b", false);
  EXPECT_EQ(tracker.focused(":1.5"), std::nullopt);
  EXPECT_EQ(tracker.focused(":1.7"), std::nullopt);
  tracker.note("", "/x", true);
  EXPECT_EQ(tracker.focused(""), std::nullopt);
  EXPECT_EQ(tracker.events(), 5u);
}

// An application claims a pane and the paragraph inside it at once; the pane's event may come last.
TEST(AtspiFocusTracker, KeepsEveryObjectStillClaimingFocusLatestFirst) {
  AtspiFocusTracker tracker;
  tracker.note(":1.5", "/paragraph", true);
  tracker.note(":1.5", "/pane", true);
  tracker.note(":1.6", "/other", true);
  EXPECT_EQ(tracker.claims(":1.5"), (std::vector<std::string>{"/pane", "/paragraph"}));
  tracker.note(":1.5", "/paragraph", true);  // claimed again: latest again, never twice
  EXPECT_EQ(tracker.claims(":1.5"), (std::vector<std::string>{"/paragraph", "/pane"}));
  // A loss puts the object behind every claim still standing; its own state says the rest.
  tracker.note(":1.5", "/pane", false);
  EXPECT_EQ(tracker.claims(":1.5"), (std::vector<std::string>{"/paragraph", "/pane"}));
  tracker.note(":1.5", "/paragraph", false);
  EXPECT_EQ(tracker.claims(":1.5"), (std::vector<std::string>{"/paragraph", "/pane"}));
  tracker.note(":1.5", "/pane", true);
  EXPECT_EQ(tracker.claims(":1.5"), (std::vector<std::string>{"/pane", "/paragraph"}));
  for (int i = 0; i < 40; ++i) tracker.note(":1.7", "/" + std::to_string(i), true);
  EXPECT_EQ(tracker.claims(":1.7").size(), AtspiFocusTracker::kClaimLimit);
  EXPECT_EQ(tracker.claims(":1.7").front(), "/39");
}

// A container has one active descendant: the cells a spreadsheet's cursor left are no claims, and
// the claims of other containers and of focus events stay.
TEST(AtspiFocusTracker, AContainersNewActiveDescendantReplacesItsLastOne) {
  AtspiFocusTracker tracker;
  tracker.note(":1.4", "/frame", true);
  tracker.noteDescendant(":1.4", "/list", "/row");
  for (int cell = 1; cell <= 17; ++cell)
    tracker.noteDescendant(":1.4", "/sheet", "/cell" + std::to_string(cell));
  EXPECT_EQ(tracker.claims(":1.4"), (std::vector<std::string>{"/cell17", "/row", "/frame"}));
  // The cell's own focus events keep it its sheet's: the next cell replaces it all the same.
  tracker.note(":1.4", "/cell17", false);
  tracker.noteDescendant(":1.4", "/sheet", "/cell18");
  EXPECT_EQ(tracker.claims(":1.4"), (std::vector<std::string>{"/cell18", "/row", "/frame"}));
}

// Lost claims stay, so without a bound every application that ever sent a focus event would too.
TEST(AtspiFocusTracker, ForgetsTheApplicationsNotedLeastRecently) {
  AtspiFocusTracker tracker;
  tracker.note(":1.kept", "/text", false);
  for (std::size_t i = 0; i + 1 < AtspiFocusTracker::kApplicationLimit; ++i)
    tracker.note(":1." + std::to_string(i), "/gone", false);
  tracker.note(":1.kept", "/text", true);  // noted again: the most recent now
  tracker.note(":1.new", "/a", true);
  EXPECT_TRUE(tracker.claims(":1.0").empty()) << "the least recently noted went";
  EXPECT_EQ(tracker.claims(":1.1"), (std::vector<std::string>{"/gone"}));
  EXPECT_EQ(tracker.claims(":1.kept"), (std::vector<std::string>{"/text"}));
  EXPECT_EQ(tracker.claims(":1.new"), (std::vector<std::string>{"/a"}));
}

// A Qt editor's tab, its text area (which holds the caret) and the text area's viewport all say
// they are focused; the text area may report losing the focus while it keeps it. Whatever order
// the events come in, the claims that still say they are focused give the text area.
TEST(AtspiFocusTracker, TheCaretHolderIsChosenWhateverOrderTheFocusEventsCame) {
  struct Element {
    bool saysFocused;
    FocusClaim facts;
  };
  const std::map<std::string, Element> elements = {
      {"/tab", {true, {5, false, false}}},
      {"/text", {true, {5, false, true}}},
      {"/viewport", {true, {6, true, false}}},
      {"/toolbar", {false, {3, false, false}}},  // focused once, no longer
  };
  using Events = std::vector<std::pair<std::string, bool>>;
  const Events orders[] = {
      {{"/text", true}, {"/tab", true}, {"/text", false}},
      {{"/tab", true}, {"/text", true}, {"/text", false}},
      {{"/text", true}, {"/text", false}, {"/tab", true}},
      {{"/tab", true}, {"/text", true}, {"/viewport", true}, {"/text", false}, {"/tab", false}},
      {{"/text", true},
       {"/viewport", true},
       {"/tab", true},
       {"/tab", false},
       {"/text", false},
       {"/toolbar", true}},
      {{"/tab", true}, {"/text", false}},  // the reader started after the text area took the focus
      {{"/toolbar", true}, {"/viewport", true}, {"/text", true}, {"/tab", true}},
  };
  for (const auto& events : orders) {
    AtspiFocusTracker tracker;
    std::string order;
    for (const auto& [path, focused] : events) {
      tracker.note(":1.9", path, focused);
      order += path + (focused ? "+ " : "- ");
    }
    std::vector<std::string> held;
    std::vector<FocusClaim> facts;
    for (const auto& path : tracker.claims(":1.9")) {
      if (!elements.at(path).saysFocused) continue;
      held.push_back(path);
      facts.push_back(elements.at(path).facts);
    }
    ASSERT_FALSE(held.empty()) << order;
    EXPECT_EQ(held[chooseFocused(facts)], "/text") << order;
  }
}

TEST(AtspiRoles, TheFocusedElementChosenIsTheOneTheUserWorksIn) {
  using Claims = std::vector<FocusClaim>;
  const std::nullopt_t unknown = std::nullopt;
  const std::pair<Claims, std::size_t> cases[] = {
      {{{3, true}}, 0},                     // one claim
      {{{8, true}, {12, false}}, 1},        // the pane came last, the paragraph is deeper
      {{{12, false}, {8, true}}, 0},        // and the other way round
      {{{13, true}, {12, false}}, 1},       // a field's viewport is deeper but a pane
      {{{5, false}, {5, false}}, 0},        // equals: the latest claim
      {{{unknown, false}, {4, false}}, 1},  // an unknown depth loses to a known one
      {{{unknown, false}, {unknown, false}}, 0},
      {{{2, false}, {unknown, false}, {9, false}, {7, true}}, 2},
      // A Qt editor's tab, text area and inner element all claim focus: the caret is the text area's.
      {{{6, false}, {9, false}, {8, false, true}}, 2},
      {{{4, true, true}, {9, false}}, 0},  // even a pane that holds the caret
      {{{5, false, true}, {7, false, true}}, 1},
  };
  for (const auto& [claims, chosen] : cases) EXPECT_EQ(chooseFocused(claims), chosen) << claims.size();
}

}  // namespace
}  // namespace tarvo::ax::atspi
