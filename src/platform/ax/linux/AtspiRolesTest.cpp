#include "platform/ax/linux/AtspiRoles.h"

#include <gtest/gtest.h>

#include "platform/ax/linux/AtspiFocusTracker.h"

namespace tarvo::ax::atspi {
namespace {

TEST(AtspiRoles, TableMapsToTheRolesTheReaderCompares) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {kRoleLabel, "AXStaticText"},      {kRoleStatic, "AXStaticText"},
      {kRoleCaption, "AXStaticText"},    {kRoleEntry, "AXTextField"},
      {kRoleSpinButton, "AXTextField"},  {kRoleText, "AXTextArea"},
      {kRoleParagraph, "AXTextArea"},    {kRoleLink, "AXLink"},
      {kRoleHeading, "AXHeading"},       {kRoleTableCell, "AXCell"},
      {kRolePushButton, "AXButton"},     {kRoleToggleButton, "AXButton"},
      {kRoleScrollPane, "AXScrollArea"}, {kRoleDocumentWeb, "AXWebArea"},
      {kRoleDocumentFrame, "AXWebArea"}, {kRolePanel, "AXGroup"},
      {kRoleFiller, "AXGroup"},          {kRoleSection, "AXGroup"},
      {kRoleGrouping, "AXGroup"},        {kRoleFrame, "AXWindow"},
      {kRoleWindow, "AXWindow"},         {kRoleDialog, "AXWindow"},
  };
  for (const auto& [role, mac] : cases) EXPECT_EQ(macRole(role), mac) << role;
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

}  // namespace
}  // namespace tarvo::ax::atspi
