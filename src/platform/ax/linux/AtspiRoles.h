#pragma once
// AT-SPI role numbers and state bits, and the table that names roles the way the reader compares
// them. Anything without a Mac counterpart gets "ATSPI" + its AT-SPI role name, so it never
// matches a Mac role by accident.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::ax::atspi {

// The AT-SPI role enumeration, the values this backend needs by name.
enum Role : std::uint32_t {
  kRoleInvalid = 0,
  kRoleDialog = 16,
  kRoleFiller = 20,
  kRoleFrame = 23,
  kRoleLabel = 29,
  kRolePanel = 39,
  kRolePasswordText = 40,
  kRolePushButton = 43,
  kRoleScrollPane = 49,
  kRoleSpinButton = 52,
  kRoleTableCell = 56,
  kRoleText = 61,
  kRoleToggleButton = 62,
  kRoleUnknown = 67,
  kRoleWindow = 69,
  kRoleParagraph = 73,
  kRoleApplication = 75,
  kRoleEntry = 79,
  kRoleCaption = 81,
  kRoleDocumentFrame = 82,
  kRoleHeading = 83,
  kRoleSection = 85,
  kRoleLink = 88,
  kRoleDocumentWeb = 95,
  kRoleGrouping = 99,
  kRoleStatic = 116,
};

// Bit numbers in the two 32-bit words of Accessible.GetState.
enum State : unsigned {
  kStateActive = 1,
  kStateDefunct = 6,
  kStateFocused = 12,
  kStateShowing = 25,
  kStateManagesDescendants = 31,
};

// The role name the reader compares ("AXStaticText", "AXWindow", ... or "ATSPI<Name>").
std::string macRole(std::uint32_t role);
// Elements of this role expose no text: neither value nor selection is ever read.
inline bool isSecret(std::uint32_t role) {
  return role == kRolePasswordText;
}
// Generic containers that stand for the window when they are an application's direct child.
bool isGenericContainer(std::uint32_t role);
// Whether the reader takes text from elements of this role (its text roles), so a children read
// may fetch their extents and text ahead; `button` is set for roles whose text is the name only.
bool isTextBearing(std::uint32_t role, bool* button = nullptr);

bool hasState(const std::vector<std::uint32_t>& words, unsigned bit);

}  // namespace tarvo::ax::atspi
