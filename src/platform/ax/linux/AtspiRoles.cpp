/*
 * Classifies numeric AT-SPI roles and picks among elements that claim focus, using stateless
 * functions whose results depend on their arguments alone. Role questions are answered by switches
 * over the role number, while the name table serves as the fallback when a role has no Mac
 * counterpart. The switches are separate lists that have to agree with one another: a role given a
 * Mac text role must also count as text bearing, and the menu test feeds the narrower one that
 * leaves out menu bars. State bits, focus claims and toolkit class names are judged from values
 * the caller has already fetched, so nothing here makes a bus call or needs a set order of calls.
 */
#include "platform/ax/linux/AtspiRoles.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarvo::ax::atspi {

namespace {

// AT-SPI role names in enumeration order, as CamelCase words.
constexpr std::array<std::string_view, 130> kNames = {"Invalid",
                                                      "AcceleratorLabel",
                                                      "Alert",
                                                      "Animation",
                                                      "Arrow",
                                                      "Calendar",
                                                      "Canvas",
                                                      "CheckBox",
                                                      "CheckMenuItem",
                                                      "ColorChooser",
                                                      "ColumnHeader",
                                                      "ComboBox",
                                                      "DateEditor",
                                                      "DesktopIcon",
                                                      "DesktopFrame",
                                                      "Dial",
                                                      "Dialog",
                                                      "DirectoryPane",
                                                      "DrawingArea",
                                                      "FileChooser",
                                                      "Filler",
                                                      "FocusTraversable",
                                                      "FontChooser",
                                                      "Frame",
                                                      "GlassPane",
                                                      "HtmlContainer",
                                                      "Icon",
                                                      "Image",
                                                      "InternalFrame",
                                                      "Label",
                                                      "LayeredPane",
                                                      "List",
                                                      "ListItem",
                                                      "Menu",
                                                      "MenuBar",
                                                      "MenuItem",
                                                      "OptionPane",
                                                      "PageTab",
                                                      "PageTabList",
                                                      "Panel",
                                                      "PasswordText",
                                                      "PopupMenu",
                                                      "ProgressBar",
                                                      "PushButton",
                                                      "RadioButton",
                                                      "RadioMenuItem",
                                                      "RootPane",
                                                      "RowHeader",
                                                      "ScrollBar",
                                                      "ScrollPane",
                                                      "Separator",
                                                      "Slider",
                                                      "SpinButton",
                                                      "SplitPane",
                                                      "StatusBar",
                                                      "Table",
                                                      "TableCell",
                                                      "TableColumnHeader",
                                                      "TableRowHeader",
                                                      "TearoffMenuItem",
                                                      "Terminal",
                                                      "Text",
                                                      "ToggleButton",
                                                      "ToolBar",
                                                      "ToolTip",
                                                      "Tree",
                                                      "TreeTable",
                                                      "Unknown",
                                                      "Viewport",
                                                      "Window",
                                                      "Extended",
                                                      "Header",
                                                      "Footer",
                                                      "Paragraph",
                                                      "Ruler",
                                                      "Application",
                                                      "Autocomplete",
                                                      "Editbar",
                                                      "Embedded",
                                                      "Entry",
                                                      "Chart",
                                                      "Caption",
                                                      "DocumentFrame",
                                                      "Heading",
                                                      "Page",
                                                      "Section",
                                                      "RedundantObject",
                                                      "Form",
                                                      "Link",
                                                      "InputMethodWindow",
                                                      "TableRow",
                                                      "TreeItem",
                                                      "DocumentSpreadsheet",
                                                      "DocumentPresentation",
                                                      "DocumentText",
                                                      "DocumentWeb",
                                                      "DocumentEmail",
                                                      "Comment",
                                                      "ListBox",
                                                      "Grouping",
                                                      "ImageMap",
                                                      "Notification",
                                                      "InfoBar",
                                                      "LevelBar",
                                                      "TitleBar",
                                                      "BlockQuote",
                                                      "Audio",
                                                      "Video",
                                                      "Definition",
                                                      "Article",
                                                      "Landmark",
                                                      "Log",
                                                      "Marquee",
                                                      "Math",
                                                      "Rating",
                                                      "Timer",
                                                      "Static",
                                                      "MathFraction",
                                                      "MathRoot",
                                                      "Subscript",
                                                      "Superscript",
                                                      "DescriptionList",
                                                      "DescriptionTerm",
                                                      "DescriptionValue",
                                                      "Footnote",
                                                      "ContentDeletion",
                                                      "ContentInsertion",
                                                      "Mark",
                                                      "Suggestion",
                                                      "PushButtonMenu"};

}  // namespace

// Works in three steps: a Mac role from the switch, else the prefixed table name, else the
// prefixed number. Any 32-bit value therefore gets a non-empty name, including roles newer than
// the table. A role moved into or out of the text cases here needs the same change in
// isTextBearing, or its text is no longer fetched ahead.
std::string macRole(std::uint32_t role) {
  switch (role) {
    case kRoleLabel:
    case kRoleStatic:
    case kRoleCaption:
      return "AXStaticText";
    case kRoleEntry:
    case kRoleSpinButton:
      return "AXTextField";
    case kRoleText:
    case kRoleParagraph:
    case kRoleTerminal:
    case kRolePage:
      return "AXTextArea";
    // These are kept apart from the text area roles above although they carry text too: the reader
    // sees them as static text, the same as a label.
    case kRoleListItem:
    case kRoleComment:
    case kRoleBlockQuote:
    case kRoleDefinition:
    case kRoleDescriptionTerm:
    case kRoleDescriptionValue:
    case kRoleFootnote:
      return "AXStaticText";
    case kRoleLink:
      return "AXLink";
    case kRoleHeading:
      return "AXHeading";
    case kRoleTableCell:
      return "AXCell";
    case kRolePushButton:
    case kRoleToggleButton:
      return "AXButton";
    case kRoleScrollPane:
      return "AXScrollArea";
    case kRoleDocumentWeb:
    case kRoleDocumentFrame:
      return "AXWebArea";
    case kRolePanel:
    case kRoleFiller:
    case kRoleSection:
    case kRoleGrouping:
      return "AXGroup";
    // Dialogs and plain windows share one name with frames, so a comparison with "AXWindow" finds
    // top-level elements of all three kinds.
    case kRoleFrame:
    case kRoleWindow:
    case kRoleDialog:
      return "AXWindow";
    // Password fields end up here as well, so they become "ATSPIPasswordText" and cannot be taken
    // for an ordinary "AXTextField".
    default:
      break;
  }
  // The role number is the index into the table, so the entries must stay in enumeration order
  // without gaps: 53 gives "ATSPISplitPane". The bound check keeps numbers from the bus inside the
  // 130 entries, the last of which is 129.
  if (role < kNames.size()) return "ATSPI" + std::string(kNames[role]);
  // Role 130 is the first past the table and becomes "ATSPIRole130". Keeping the number in the
  // name means two unknown roles still compare as different.
  return "ATSPIRole" + std::to_string(role);
}

// Wider than the set macRole calls "AXGroup": unknown and invalid roles count too, though they are
// named "ATSPIUnknown" and "ATSPIInvalid". Testing the Mac name instead of calling this would miss
// those two.
bool isGenericContainer(std::uint32_t role) {
  return role == kRoleFiller || role == kRolePanel || role == kRoleUnknown || role == kRoleInvalid ||
         role == kRoleGrouping || role == kRoleSection;
}

// Lists exactly the roles that macRole turns into static text, text field, text area, link,
// heading, cell or button. Everything else is refused by default, which is what keeps password
// fields out of the look-ahead.
bool isTextBearing(std::uint32_t role, bool* button) {
  const bool isButton = role == kRolePushButton || role == kRoleToggleButton;
  // Written before the switch, so a caller that passes a pointer gets a definite value even when
  // the answer is false, and a variable reused across calls never keeps an old true. Null means
  // the caller does not care.
  if (button) *button = isButton;
  switch (role) {
    case kRoleLabel:
    case kRoleStatic:
    case kRoleCaption:
    case kRoleEntry:
    case kRoleSpinButton:
    case kRoleText:
    case kRoleParagraph:
    case kRoleTerminal:
    case kRolePage:
    case kRoleListItem:
    case kRoleComment:
    case kRoleBlockQuote:
    case kRoleDefinition:
    case kRoleDescriptionTerm:
    case kRoleDescriptionValue:
    case kRoleFootnote:
    case kRoleLink:
    case kRoleHeading:
    case kRoleTableCell:
    case kRolePushButton:
    case kRoleToggleButton:
      return true;
    default:
      return false;
  }
}

// Bits are numbered across the words, lowest bit of the first word first. Bit 33 is looked up in
// word 1 at position 1, and bit 12 in word 0 at position 12.
bool hasState(const std::vector<std::uint32_t>& words, unsigned bit) {
  const unsigned word = bit / 32;
  // The size test has to come first: an application may send fewer words than expected, and a bit
  // beyond them reads as not set instead of reading past the end. With two words, bit 64 falls in
  // word 2 and gives false.
  return word < words.size() && (words[word] >> (bit % 32)) & 1u;
}

// A single pass that keeps the best claim so far. An empty list also yields 0, which is no valid
// index, so callers must check for emptiness before using the result.
std::size_t chooseFocused(const std::vector<FocusClaim>& claims) {
  // True only when the first claim is strictly better. Each rule decides only if the claims differ
  // in it, so the order of the lines is the order of priority: a pane holding the caret at depth 4
  // beats a plain element at depth 9.
  auto before = [](const FocusClaim& a, const FocusClaim& b) {
    if (a.holdsCaret != b.holdsCaret) return a.holdsCaret;
    if (a.pane != b.pane) return !a.pane;
    // Equal depths and two unknown depths both give false, which leaves the tie to the position in
    // the list. The checks for presence come before the dereferences, so an absent depth is never
    // read.
    return a.depth && (!b.depth || *a.depth > *b.depth);
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < claims.size(); ++i) {
    // Replacing only on a strict win keeps the lowest index among equals, and that is the latest
    // claim. For non-pane depths 2, unknown and 9 followed by a pane at 7, the best index goes
    // from 0 to 2 and stays there.
    if (before(claims[i], claims[best])) best = i;
  }
  return best;
}

// Goes by spelling alone, so a real label written like a class name, such as "QLabel", is rejected
// too. The match is case sensitive and covers the whole name.
bool isClassName(std::string_view name) {
  // Namespaced type names: the prefix, then a capitalised word, letters and digits only.
  for (std::string_view prefix : {"Gtk", "Gdk", "Gsk", "Adw", "Hdy", "Vte", "Q"}) {
    // Two characters after the prefix are required because both are indexed below. "Gtk" and "QR"
    // stop here, as does the empty name.
    if (!name.starts_with(prefix) || name.size() < prefix.size() + 2) continue;
    const std::string_view rest = name.substr(prefix.size());
    // A capital followed by a small letter separates class names from ordinary words and acronyms:
    // "Quince" fails on the "u", "QWERTY" on the "E" and "Adwaita" on the "a". The casts are
    // needed because the character functions are undefined for negative char values, which UTF-8
    // bytes can be.
    if (!std::isupper(static_cast<unsigned char>(rest[0])) ||
        !std::islower(static_cast<unsigned char>(rest[1])))
      continue;
    // Rejects a phrase that merely starts like a class name: "GtkMenu Button" passes the capital
    // test but fails on the space.
    if (std::all_of(rest.begin(), rest.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      return true;
  }
  return false;
}

// Defined through isMenuRole, so a role added there counts here as well unless it is excluded by
// name. Plain menu items are included, since the role alone does not tell whether an item opens a
// submenu.
bool entriesShowTogether(std::uint32_t role) {
  return role != kRoleMenuBar && isMenuRole(role);
}

// Check and radio entries are listed along with plain ones; leaving one out would let a look-ahead
// list its children and would also change entriesShowTogether.
bool isMenuRole(std::uint32_t role) {
  switch (role) {
    case kRoleMenuBar:
    case kRoleMenu:
    case kRolePopupMenu:
    case kRoleMenuItem:
    case kRoleCheckMenuItem:
    case kRoleRadioMenuItem:
    case kRoleTearoffMenuItem:
      return true;
    default:
      return false;
  }
}

// Decided by role alone, so a list of three rows is counted first just like a huge one.
bool mayHoldMany(std::uint32_t role) {
  switch (role) {
    case kRoleList:
    case kRoleListBox:
    case kRoleTable:
    case kRoleTree:
    case kRoleTreeTable:
    case kRoleDocumentSpreadsheet:
    case kRoleDocumentPresentation:
      return true;
    default:
      return false;
  }
}

// The two document roles are in mayHoldMany as well: they may have very many children themselves
// and may also hold a container that does. Scroll panes and viewports appear only here.
bool holdsViews(std::uint32_t role) {
  switch (role) {
    case kRoleScrollPane:
    case kRoleViewport:
    case kRoleDocumentSpreadsheet:
    case kRoleDocumentPresentation:
      return true;
    default:
      return false;
  }
}

}  // namespace tarvo::ax::atspi
