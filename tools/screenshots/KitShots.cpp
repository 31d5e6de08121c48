// The shared look: the sign-in card and its controls, every button state, the sheet and the symbols.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Shots.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/containers/AuthCard.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/shared/text/AuthDivider.h"
#include "ui/shared/text/AuthField.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Symbols.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo::shots {
namespace {

// The label has no parent here. It gets an owner when the caller adds it to a layout that belongs
// to a widget.
QLabel* caption(const QString& text, double points = 11.5, QFont::Weight weight = QFont::Normal) {
  auto* label = new QLabel(text);
  label->setFont(uiFont(points, weight));
  return label;
}

// A window-coloured backdrop with room around the view.
std::unique_ptr<QWidget> framed(QWidget* inner, int margin = 24) {
  auto host = std::make_unique<QWidget>();
  host->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(host.get());
  column->setContentsMargins(margin, margin, margin, margin);
  // The layout reparents inner to the host, so the returned pointer owns the whole tree and
  // callers may pass a widget without a parent.
  column->addWidget(inner);
  return host;
}

// After the view is on screen: the window is active and `field` has the focus.
void focusLater(AuthField* field) {
  // The timer fires only once the event loop runs, by which time the field sits in its final
  // window. Passing the field as context drops the call if the view is destroyed first.
  QTimer::singleShot(0, field, [field] {
    // The window is looked up here and not at build time, when the field may not have been placed
    // in it yet. It is activated before setFocus because a widget shows keyboard focus only in the
    // active window.
    QApplication::setActiveWindow(field->window());
    field->lineEdit()->setFocus();
  });
}

// Builds the card's content from bare controls with no model behind them, so each state shown is
// set by hand. The returned widget has no parent; authCard hands it to the card.
QWidget* signInContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(9);
  auto* title = caption(QStringLiteral("Sign in to Tarvo AI"), 18, QFont::Bold);
  title->setAlignment(Qt::AlignCenter);
  auto* subtitle = caption(QStringLiteral("Free. No card, nothing to enter. We'll email you a link."), 13);
  subtitle->setAlignment(Qt::AlignCenter);
  // Without wrapping, the label's minimum width would be the whole sentence on one line, and it
  // would push the card wider.
  subtitle->setWordWrap(true);
  column->addWidget(title);
  column->addWidget(subtitle);
  column->addWidget(new AuthField(QStringLiteral("Email address"), QStringLiteral("you@example.com")));
  auto* primary = new AuthButton(AuthButtonKind::primary, QStringLiteral("Email me a sign-in link"));
  // Nothing links this button to the empty field above, so the disabled look has to be set
  // explicitly.
  primary->setEnabled(false);
  column->addWidget(primary);
  column->addWidget(new AuthDivider(QStringLiteral("or")));
  auto* providers = new QHBoxLayout;
  providers->setSpacing(10);
  providers->addWidget(new AuthButton(AuthButtonKind::secondary, QStringLiteral("Continue with Google")));
  providers->addWidget(new AuthButton(AuthButtonKind::secondary, QStringLiteral("Continue with Apple")));
  column->addLayout(providers);
  auto* footer = caption(QStringLiteral("We keep your email and name. Captures are not stored."));
  footer->setAlignment(Qt::AlignCenter);
  column->addWidget(footer);
  // The alignment keeps the link at its own width. Without it the layout would stretch the button
  // across the column.
  column->addWidget(new AuthButton(AuthButtonKind::link, QStringLiteral("New here? Create an account")), 0,
                    Qt::AlignHCenter);
  return content;
}

std::unique_ptr<QWidget> authCard() {
  auto* card = new AuthCard(Qt::AlignCenter);
  card->setContent(signInContent());
  return framed(card);
}

// Stacks the field's states in one column of fixed width, so they differ by state and not by size.
// The focus on the third field is only queued here, so it appears after the view has spent a turn
// in the event loop.
std::unique_ptr<QWidget> fields() {
  auto* content = new QWidget;
  content->setFixedWidth(348);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(caption(QStringLiteral("Empty, with a placeholder")));
  column->addWidget(new AuthField(QStringLiteral("Email address"), QStringLiteral("you@example.com")));
  column->addWidget(caption(QStringLiteral("Filled")));
  auto* filled = new AuthField(QStringLiteral("Email address"), QStringLiteral("you@example.com"));
  filled->setText(QStringLiteral("ada@example.org"));
  column->addWidget(filled);
  column->addWidget(caption(QStringLiteral("Focused, empty")));
  auto* focused = new AuthField(QStringLiteral("Link"), QStringLiteral("Paste it here"));
  column->addWidget(focused);
  focusLater(focused);
  column->addWidget(caption(QStringLiteral("Divider")));
  column->addWidget(new AuthDivider(QStringLiteral("or")));
  auto* card = new AuthCard;
  card->setContent(content);
  return framed(card);
}

// Lays out a table of button kinds against states. Row 0 and column 0 hold the titles, so kind r
// in state c goes to cell (r + 1, c + 1): the disabled link, with r = 2 and c = 2, lands in (3,
// 3), and the top left cell stays empty.
std::unique_ptr<QWidget> buttons() {
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setHorizontalSpacing(12);
  layout->setVerticalSpacing(10);
  // The four entries are all the combinations of enabled and pressed.
  const struct {
    const char* title;
    bool enabled, pressed;
  } states[] = {{"enabled", true, false},
                {"pressed", true, true},
                {"disabled", false, false},
                {"disabled, pressed", false, true}};
  const struct {
    AuthButtonKind kind;
    const char* title;
  } kinds[] = {{AuthButtonKind::primary, "Primary"},
               {AuthButtonKind::secondary, "Secondary"},
               {AuthButtonKind::link, "Link"}};
  // The bounds 4 and 3 in these loops are written out, so they have to change together with the
  // states and kinds arrays.
  for (int c = 0; c < 4; ++c) layout->addWidget(caption(QString::fromLatin1(states[c].title)), 0, c + 1);
  for (int r = 0; r < 3; ++r) {
    layout->addWidget(caption(QString::fromLatin1(kinds[r].title)), r + 1, 0);
    for (int c = 0; c < 4; ++c) {
      auto* button = new AuthButton(kinds[r].kind, QStringLiteral("Continue"));
      // Primary and secondary buttons fill their cell and are at least 140 wide, so the columns
      // line up. A link has no minimum and is centred at its natural size.
      button->setMinimumWidth(kinds[r].kind == AuthButtonKind::link ? 0 : 140);
      button->setEnabled(states[c].enabled);
      // This has to come after setEnabled, because a Qt button drops its down state when it
      // becomes disabled, and the last column would then look the same as the one before it.
      button->setDown(states[c].pressed);
      layout->addWidget(button, r + 1, c + 1,
                        kinds[r].kind == AuthButtonKind::link ? Qt::AlignCenter : Qt::Alignment());
    }
  }
  return framed(grid);
}

// Takes the names from symbolNames(), so a symbol added there appears without a change here. Each
// cell shows it in two sizes and colours above its name.
std::unique_ptr<QWidget> symbols() {
  auto* sheet = new QWidget;
  auto* layout = new QGridLayout(sheet);
  layout->setHorizontalSpacing(18);
  layout->setVerticalSpacing(12);
  const auto names = symbolNames();
  constexpr int columns = 5;
  for (int i = 0; i < int(names.size()); ++i) {
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->addWidget(new SymbolView(names[i], Theme::signIn::secondaryText, 24));
    row->addWidget(new SymbolView(names[i], Theme::signIn::accent, 16));
    // The stretch takes up the spare width, so the two symbols stay together at the left of the
    // cell.
    row->addStretch();
    column->addLayout(row);
    column->addWidget(caption(QString::fromStdString(names[i]), 10));
    // Fills row by row: with 5 columns, symbol 7 goes to row 1, column 2.
    layout->addWidget(cell, i / columns, i % columns);
  }
  return framed(sheet);
}

// Builds its own window and does not use framed(), because the overlay is constructed on the
// window it covers.
std::unique_ptr<QWidget> sheet() {
  auto window = std::make_unique<QWidget>();
  window->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(window.get());
  column->addWidget(caption(QStringLiteral("The window under the sheet"), 15, QFont::DemiBold));
  column->addWidget(new QLineEdit(QStringLiteral("Not reachable while the sheet is up")));
  column->addStretch();
  auto* content = new QWidget;
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(20, 20, 20, 20);
  inner->setSpacing(10);
  inner->addWidget(caption(QStringLiteral("Remove this assistant?"), 15, QFont::DemiBold));
  inner->addWidget(caption(QStringLiteral("Its token stops working at once."), 13));
  auto* row = new QHBoxLayout;
  row->addWidget(new AuthButton(AuthButtonKind::secondary, QStringLiteral("Cancel")));
  row->addWidget(new AuthButton(AuthButtonKind::primary, QStringLiteral("Remove")));
  inner->addLayout(row);
  content->setFixedWidth(320);
  auto* overlay = new SheetOverlay(window.get(), content, SheetOverlay::Dismiss::escapeOrClose, [] {});
  // Presenting waits for the event loop, so it happens after this function has returned the
  // finished window. With the overlay as context, the call is dropped if the window is destroyed
  // before that.
  QTimer::singleShot(0, overlay, [overlay] { overlay->present(); });
  return window;
}

// The sheet has a fixed size because its window holds little of its own to size it; the other
// shots use their size hint.
const Register shots({
    {"kit-auth-card", authCard, {}},
    {"kit-fields", fields, {}},
    {"kit-buttons", buttons, {}},
    {"kit-symbols", symbols, {}},
    {"kit-sheet", sheet, {560, 360}},
});

}  // namespace
}  // namespace tarvo::shots
