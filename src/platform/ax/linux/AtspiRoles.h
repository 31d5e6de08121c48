#pragma once
// AT-SPI role numbers and state bits, and the table that names roles the way the reader compares
// them. Anything without a Mac counterpart gets "ATSPI" + its AT-SPI role name, so it never
// matches a Mac role by accident.
#include <cstddef>
#include <cstdint>
#include <optional>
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
  kRoleCheckMenuItem = 8,
  kRoleLabel = 29,
  kRoleList = 31,
  kRoleListItem = 32,
  kRoleMenu = 33,
  kRoleMenuBar = 34,
  kRoleMenuItem = 35,
  kRolePanel = 39,
  kRolePasswordText = 40,
  kRolePopupMenu = 41,
  kRolePushButton = 43,
  kRoleRadioMenuItem = 45,
  kRoleScrollPane = 49,
  kRoleSpinButton = 52,
  kRoleTable = 55,
  kRoleTableCell = 56,
  kRoleTearoffMenuItem = 59,
  kRoleTerminal = 60,
  kRoleText = 61,
  kRoleToggleButton = 62,
  kRoleTree = 65,
  kRoleTreeTable = 66,
  kRoleUnknown = 67,
  kRoleViewport = 68,
  kRoleWindow = 69,
  kRoleParagraph = 73,
  kRoleApplication = 75,
  kRoleEntry = 79,
  kRoleCaption = 81,
  kRoleDocumentFrame = 82,
  kRoleHeading = 83,
  kRolePage = 84,
  kRoleSection = 85,
  kRoleLink = 88,
  kRoleDocumentSpreadsheet = 92,
  kRoleDocumentPresentation = 93,
  kRoleDocumentWeb = 95,
  kRoleComment = 97,
  kRoleListBox = 98,
  kRoleGrouping = 99,
  kRoleBlockQuote = 105,
  kRoleDefinition = 108,
  kRoleStatic = 116,
  kRoleDescriptionTerm = 122,
  kRoleDescriptionValue = 123,
  kRoleFootnote = 124,
};

// Bit numbers in the two 32-bit words of Accessible.GetState.
enum State : unsigned {
  kStateActive = 1,
  kStateDefunct = 6,
  kStateFocused = 12,
  kStateShowing = 25,
  kStateVisible = 30,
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

// One of several elements that say they are focused: its depth below the application (absent
// when unknown), whether it is a generic container (a pane) and whether it holds the text caret
// or a selection.
struct FocusClaim {
  std::optional<int> depth;
  bool pane = false;
  bool holdsCaret = false;
};
// Given latest claim first (not empty), the index of the one the user works in: the holder of the
// caret or a selection first (a tab and the toolbar around an editor may claim focus too), then
// anything before a pane (a pane holds the paragraph, a field's viewport is part of the field),
// then the deepest, a known depth before an unknown one, then the latest claim.
std::size_t chooseFocused(const std::vector<FocusClaim>& claims);

// A toolkit's class name ("GtkMenuButton", "QLabel") that a toolkit gives as the name of an
// element it has no label for: never text a person sees.
bool isClassName(std::string_view name);

// Menu bars, menus and their entries: where only what shows is in the tree, a look-ahead does
// not list their children, which a closed menu holds by the thousand.
bool isMenuRole(std::uint32_t role);
// A menu or an entry that opens one (not a menu bar): its entries show all at once, while it is
// open, so the first one tells whether any does.
bool entriesShowTogether(std::uint32_t role);

// Containers whose children may be made up on request by the million (a spreadsheet's cells, a
// tree view's rows): counted before they are listed.
bool mayHoldMany(std::uint32_t role);
// Views whose children are such containers more often than not (a spreadsheet document holds its
// sheet, a scroll pane its list): their children are counted before they are listed while their
// own roles are not known yet.
bool holdsViews(std::uint32_t role);

}  // namespace tarvo::ax::atspi
