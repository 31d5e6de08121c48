/*
 * Builds sample sheets of the shared home, settings and first-run widgets and registers each under
 * a picture name. A builder function makes a Sheet, fills it from top to bottom through add() and
 * hands it over as a plain QWidget. The sheet paints its own background and works out its height
 * from its width, so wrapped texts get the room they need. Builders wrapped in widened() have
 * their width fixed after they are filled, and Sheet::sizeHint() then picks that width up. The
 * quiet lines are registered with explicit sizes instead, to show one set of lines at two widths.
 */
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Shots.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/buttons/QuietLineButton.h"
#include "ui/shared/containers/OnboardingCardFrame.h"
#include "ui/shared/containers/PermissionRow.h"
#include "ui/shared/containers/QuietLineLayout.h"
#include "ui/shared/containers/SettingsSectionBox.h"
#include "ui/shared/indicators/OnboardingChecking.h"
#include "ui/shared/indicators/OnboardingPill.h"
#include "ui/shared/indicators/PermissionSwitchHint.h"
#include "ui/shared/indicators/StatusPill.h"
#include "ui/shared/text/OnboardingText.h"
#include "ui/shared/text/QuietLineSentence.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Symbols.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo::shots {
namespace {

// A page of samples on a background of the given colour.
class Sheet final : public QWidget {
 public:
  // The colour is kept as an AppearanceColor and resolved at each paint, so the background follows
  // the appearance current at that moment.
  explicit Sheet(AppearanceColor background) : background_(background) {
    followAppearance(this);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
  }
  // The cast holds because the constructor installs a QVBoxLayout; giving the sheet another kind
  // of layout would break it.
  QVBoxLayout* stack() { return static_cast<QVBoxLayout*>(layout()); }
  // As tall as the wrapped texts need at the sheet's width.
  QSize sizeHint() const override {
    // Equal minimum and maximum widths mean that setFixedWidth() was called, and that width
    // replaces the layout's own wish. With widened(pills, 420) the hint is 420 wide and as tall as
    // the layout needs at 420; without a fixed width the height is worked out for the layout's
    // preferred width.
    QSize size = QWidget::sizeHint();
    if (minimumWidth() == maximumWidth()) size.setWidth(minimumWidth());
    size.setHeight(layout()->totalHeightForWidth(size.width()));
    return size;
  }
  // The stretch goes in at the first show because samples are appended after construction: added
  // in the constructor, it would sit above them and push them down. At the end it takes the spare
  // height, so the samples stay together at the top. The flag keeps a second show from adding
  // another.
  void showEvent(QShowEvent* event) override {
    if (!stretched_) stack()->addStretch(1);
    stretched_ = true;
    QWidget::showEvent(event);
  }
  // Without an alignment the widget fills the sheet's width; with one, such as AlignHCenter, it
  // keeps its own width.
  void add(QWidget* w, Qt::Alignment a = {}) { stack()->addWidget(w, 0, a); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), resolve(background_, currentAppearance()));
  }

 private:
  AppearanceColor background_;
  bool stretched_ = false;
};

TextBlock* caption(const QString& text) {
  auto* t = new TextBlock(text);
  t->setFont(uiFont(11));
  t->setColour(Theme::home::secondaryText);
  return t;
}

// A grid of button kinds against states. Row 0 and column 0 hold the captions, so the button for
// state c of the first kind lands in row 1, column c + 1.
std::unique_ptr<QWidget> buttons() {
  auto sheet = std::make_unique<Sheet>(Theme::home::pageBackground);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(12);
  const std::pair<HomeButtonStyle::Kind, const char*> kinds[] = {
      {HomeButtonStyle::Kind::primary, "primary"},
      {HomeButtonStyle::Kind::secondary, "secondary"},
      {HomeButtonStyle::Kind::link, "link"},
      {HomeButtonStyle::Kind::destructive, "destructive"}};
  const char* states[] = {"enabled", "pressed", "disabled", "disabled, pressed"};
  for (int c = 0; c < 4; ++c) grid->addWidget(caption(QString::fromLatin1(states[c])), 0, c + 1);
  int row = 1;
  for (const auto& [kind, name] : kinds) {
    grid->addWidget(caption(QString::fromLatin1(name)), row, 0, Qt::AlignVCenter);
    for (int c = 0; c < 4; ++c) {
      auto* b = new HomeButton(
          kind == HomeButtonStyle::Kind::destructive ? QStringLiteral("Remove") : QStringLiteral("Continue"),
          kind);
      // The two tests must match the order of the states array: c = 0 is enabled, 1 enabled and
      // down, 2 disabled, 3 disabled and down.
      b->setEnabled(c < 2);
      b->setDown(c % 2 == 1);
      grid->addWidget(b, row, c + 1, Qt::AlignLeft);
    }
    ++row;
  }
  // Sheet::add() takes widgets only, so the grid needs a holder; setting the layout also makes the
  // holder the parent of the captions and buttons.
  auto* holder = new QWidget;
  holder->setLayout(grid);
  sheet->add(holder);
  return sheet;
}

std::unique_ptr<QWidget> pills() {
  auto sheet = std::make_unique<Sheet>(Theme::signIn::cardBackground);
  sheet->add(caption(QStringLiteral("Settings pills")));
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  // Without this the row would add the style's default margins to the sheet's own and start
  // further in than the caption above it.
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(new StatusPill(QStringLiteral("Granted"), SettingsPillTone::good));
  line->addWidget(new StatusPill(QStringLiteral("Not granted"), SettingsPillTone::warning));
  line->addWidget(new StatusPill(QStringLiteral("Not needed"), SettingsPillTone::neutral));
  // Takes up the rest of the line, so the pills are not stretched to fill it.
  line->addStretch(1);
  sheet->add(row);
  auto* wrapped =
      new StatusPill(QStringLiteral("Chrome's remote debugging port is not open on this computer"),
                     SettingsPillTone::warning);
  // The limit is well below the 420 this sheet is registered with, so the long text cannot fit on
  // one line. The row around it has a stretch for the same reason as the one above.
  wrapped->setMaximumWidth(200);
  auto* narrow = new QWidget;
  auto* narrowLine = new QHBoxLayout(narrow);
  narrowLine->setContentsMargins(0, 0, 0, 0);
  narrowLine->addWidget(wrapped);
  narrowLine->addStretch(1);
  sheet->add(narrow);
  sheet->add(caption(QStringLiteral("First-run pills")));
  using Tone = OnboardingPill::Tone;
  sheet->add(new OnboardingPill(QStringLiteral("Waiting for Accessibility…"), Tone::waiting));
  sheet->add(new OnboardingPill(QStringLiteral("Granted"), Tone::good));
  sheet->add(new OnboardingPill(QStringLiteral("Subject: Quarterly numbers from the finance team"),
                                Tone::good, 3, true));
  sheet->add(
      new OnboardingPill(QStringLiteral("The capture failed: the relay did not answer in time, and the "
                                        "text on the clipboard was left as it was before the shortcut."),
                         Tone::failure, 2));
  // The only pill here with an alignment: it is centred at its own width, while the others are
  // given the sheet's full width.
  sheet->add(new OnboardingPill(QStringLiteral("Signed in"), Tone::good, 2, false, true), Qt::AlignHCenter);
  return sheet;
}

// Hands the layout a flat run of widgets, each with a role instead of a grid position. Every line
// adds a row widget, then its sentence, then a control if it has one, so the relay line adds two
// widgets and the other lines three.
QWidget* quietLines() {
  auto* block = new QWidget;
  auto* layout = new QuietLineLayout(block);
  layout->setRowSpacing(8);
  layout->setColumnSpacing(12);
  // A null button means that the line has no control. The warning flag picks the symbol, its
  // colour and the text colour together.
  struct Line {
    const char* id;
    const char* text;
    bool warning;
    const char* button;
  };
  const Line lines[] = {
      {"relay", "Tarvo's service answers.", false, nullptr},
      {"screen", "Screen recording is off, so pictures of windows are not part of a capture.", true,
       "Turn On"},
      {"chrome", "Chrome is open without its debugging port; pages are read as plain windows.", true,
       "Show How"},
  };
  for (const Line& l : lines) {
    auto* backdrop = new QWidget;
    layout->addWidget(backdrop, QuietLineRole::row);
    auto* sentence = new QuietLineSentence(QString::fromLatin1(l.id));
    sentence->addPiece(new SymbolView(l.warning ? "exclamationmark.triangle" : "checkmark.circle.fill",
                                      l.warning ? Theme::home::warningGlyph : Theme::signIn::good, 14));
    auto* text = new TextBlock(QString::fromUtf8(l.text));
    if (l.warning) text->setColour(Theme::home::warningText);
    sentence->addPiece(text);
    layout->addWidget(sentence, QuietLineRole::sentence);
    if (l.button)
      layout->addWidget(makeQuietLineButton(QString::fromLatin1(l.button), true), QuietLineRole::control);
  }
  return block;
}

// Registered twice, at 640 and at 380 wide, so the same lines are seen with room to spare and
// squeezed.
std::unique_ptr<QWidget> quietLinesSheet() {
  auto sheet = std::make_unique<Sheet>(Theme::home::pageBackground);
  sheet->add(quietLines());
  return sheet;
}

// Rows in their different states: granted, not granted with a button and a note below, and one
// described by its status text alone. Fields not named in an initialiser keep their defaults.
std::unique_ptr<QWidget> settings() {
  auto sheet = std::make_unique<Sheet>(Theme::signIn::cardBackground);
  auto* permissions = new SettingsSectionBox(QStringLiteral("Permissions"),
                                             QStringLiteral("What Tarvo may read on this computer."));
  permissions->addContent(new PermissionRow({.title = QStringLiteral("Accessibility"), .granted = true}, {}));
  permissions->addContent(new PermissionRow({.title = QStringLiteral("Screen Recording"),
                                             .granted = false,
                                             .needsAttention = true,
                                             .showsButton = true},
                                            {}, caption(QStringLiteral("Needed for pictures of windows."))));
  permissions->addContent(new PermissionRow({.title = QStringLiteral("Chrome"),
                                             .statusText = QStringLiteral("Not needed"),
                                             .needsAttention = false},
                                            {}));
  sheet->add(permissions);
  auto* updates = new SettingsSectionBox(QStringLiteral("Updates"));
  updates->addContent(new PermissionRow(
      {.title = QStringLiteral("Version 1.0"), .granted = true, .statusText = QStringLiteral("Up to date")},
      {}));
  sheet->add(updates);
  return sheet;
}

// Two card frames that differ in the first argument, true for the welcome card and false for the
// access card. The inner stacks have no margins, so the space around the content is the frame's
// own.
std::unique_ptr<QWidget> cards() {
  auto sheet = std::make_unique<Sheet>(Theme::home::pageBackground);
  auto* welcome = new QWidget;
  auto* stack = new QVBoxLayout(welcome);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(
      OnboardingText::cardTitle(QStringLiteral("Tarvo AI. Press one key; what's on your screen lands on "
                                               "your clipboard, described."),
                                true));
  stack->addWidget(new AuthButton(AuthButtonKind::primary, QStringLiteral("Set up Tarvo")));
  sheet->add(new OnboardingCardFrame(true, welcome), Qt::AlignHCenter);

  auto* access = new QWidget;
  auto* accessStack = new QVBoxLayout(access);
  accessStack->setContentsMargins(0, 0, 0, 0);
  accessStack->addWidget(OnboardingText::cardTitle(QStringLiteral("Let Tarvo read your screen")));
  accessStack->addWidget(new PermissionSwitchHint, 0, Qt::AlignHCenter);
  accessStack->addWidget(
      new OnboardingPill(QStringLiteral("Waiting for Accessibility…"), OnboardingPill::Tone::waiting));
  sheet->add(new OnboardingCardFrame(false, access), Qt::AlignHCenter);
  return sheet;
}

// The first sample uses a default CheckingDisplay, the second the text kind with a message.
std::unique_ptr<QWidget> checking() {
  auto sheet = std::make_unique<Sheet>(Theme::signIn::cardBackground);
  sheet->add(new OnboardingChecking(CheckingDisplay{}));
  sheet->add(new OnboardingChecking(CheckingDisplay{CheckingDisplay::Kind::text, "Checking your account…"}));
  return sheet;
}

// The second hint is given a null icon, to compare it with the one made by the default
// constructor.
std::unique_ptr<QWidget> switchHint() {
  auto sheet = std::make_unique<Sheet>(Theme::signIn::cardBackground);
  sheet->add(new PermissionSwitchHint);
  sheet->add(new PermissionSwitchHint(QIcon()));
  return sheet;
}

// At least `width` wide and as tall as that width needs.
std::function<std::unique_ptr<QWidget>()> widened(std::unique_ptr<QWidget> (*make)(), int width) {
  // Both values are captured by copy, so the function can be kept and called long after this one
  // returns. The width is fixed only once the builder has filled the sheet, and Sheet::sizeHint()
  // turns it into a height. As make is a plain function pointer, a lambda with captures cannot be
  // passed.
  return [make, width] {
    auto view = make();
    view->setFixedWidth(width);
    return view;
  };
}

// Builders are listed as functions and not called here, so making this list creates no widget; Qt
// needs its application object before the first one.
const Register shots({
    {"homekit-buttons", buttons, {}},
    {"homekit-pills", widened(pills, 420), {}},
    {"homekit-quietlines-wide", quietLinesSheet, QSize(640, 160)},
    {"homekit-quietlines-narrow", quietLinesSheet, QSize(380, 240)},
    {"homekit-settings-rows", widened(settings, 620), {}},
    {"homekit-card-frames", cards, {}},
    {"homekit-checking", widened(checking, 240), {}},
    {"homekit-switch-hint", switchHint, {}},
});

}  // namespace
}  // namespace tarvo::shots
