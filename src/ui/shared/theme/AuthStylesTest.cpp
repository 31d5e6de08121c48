/*
 * Checks the sign-in looks twice over: as plain values returned for each state, and through real
 * widgets that are laid out, clicked, typed into and grabbed as images. Expected colours are
 * resolved from the same Theme pairs the looks use, so a change of a Theme value does not break
 * these tests, while a look that picks another pair with a different value does. Sizes are written
 * as literal numbers, so a change of the metrics shows up here. The last test alters the
 * appearance override and application palette, which the whole process shares, and puts them back.
 */
#include "ui/shared/theme/AuthStyles.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/containers/AuthCard.h"
#include "ui/shared/text/AuthDivider.h"
#include "ui/shared/text/AuthField.h"
#include "ui/shared/theme/AppearancePalette.h"
#include "ui/shared/theme/Theme.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

QColor c(const AppearanceColor& colour, Appearance a) {
  return resolve(colour, a);
}

// Replaces the alpha where authButtonLook multiplies it, so the two agree on a pressed secondary
// fill only while the control background is opaque.
QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(float(alpha));
  return colour;
}

class AuthStylesTest : public ::testing::Test {
 protected:
  // Fetched as each fixture is constructed, so the application exists before a test body creates a
  // widget or a font.
  QApplication& app_ = testing::guiTestApp();
};

TEST_F(AuthStylesTest, ButtonLooksByKindEnabledAndPressed) {
  using K = AuthButtonKind;
  const QColor white14 = QColor::fromRgbF(1, 1, 1, 0.14F);
  for (const auto a : {Appearance::light, Appearance::dark}) {
    const QColor hair = c(Theme::signIn::hairline, a), control = c(Theme::system::controlBackground, a);
    // An empty fill or overlay means the look must have none. The border member is a width; its
    // colour is checked apart, against the hairline.
    struct Row {
      K kind;
      bool enabled, pressed;
      std::optional<QColor> fill, overlay;
      QColor text;
      qreal border, opacity;
      bool underline;
    } rows[] = {
        {K::primary,
         true,
         false,
         c(Theme::signIn::accent, a),
         {},
         c(Theme::signIn::onAccent, a),
         0,
         1,
         false},
        {K::primary, true, true, c(Theme::signIn::accent, a), white14, c(Theme::signIn::onAccent, a), 0, 1,
         false},
        {K::primary,
         false,
         false,
         c(Theme::system::textBackground, a),
         {},
         c(Theme::signIn::secondaryText, a),
         1,
         1,
         false},
        {K::primary,
         false,
         true,
         c(Theme::system::textBackground, a),
         {},
         c(Theme::signIn::secondaryText, a),
         1,
         1,
         false},
        {K::secondary, true, false, control, {}, c(Theme::system::label, a), 1, 1, false},
        {K::secondary, true, true, withAlpha(control, 0.6), {}, c(Theme::system::label, a), 1, 1, false},
        {K::secondary, false, false, control, {}, c(Theme::system::label, a), 1, 0.5, false},
        {K::secondary, false, true, withAlpha(control, 0.6), {}, c(Theme::system::label, a), 1, 0.5, false},
        {K::link, true, false, {}, {}, c(Theme::signIn::secondaryText, a), 0, 1, false},
        {K::link, true, true, {}, {}, c(Theme::signIn::secondaryText, a), 0, 1, true},
        {K::link, false, false, {}, {}, c(Theme::signIn::secondaryText, a), 0, 1, false},
    };
    for (const auto& r : rows) {
      // Names the failing state, since the checks below are shared by all rows and their line
      // alone would not tell which one broke.
      SCOPED_TRACE(::testing::Message() << "kind " << int(r.kind) << " enabled " << r.enabled << " pressed "
                                        << r.pressed << " dark " << (a == Appearance::dark));
      const AuthButtonLook look = authButtonLook(r.kind, r.enabled, r.pressed, a);
      EXPECT_EQ(look.fill.has_value(), r.fill.has_value());
      // Presence is compared above and both sides are tested again here, because EXPECT_EQ carries
      // on after a failure and an empty optional must not be dereferenced.
      if (look.fill && r.fill) {
        // Comparing rgba() looks at 8 bits a channel, where QColor's own equality also compares
        // the colour spec and the finer stored values.
        EXPECT_EQ(look.fill->rgba(), r.fill->rgba());
      }
      EXPECT_EQ(look.pressedOverlay.has_value(), r.overlay.has_value());
      if (look.pressedOverlay && r.overlay) {
        EXPECT_EQ(look.pressedOverlay->rgba(), r.overlay->rgba());
      }
      EXPECT_EQ(look.text.rgba(), r.text.rgba());
      EXPECT_EQ(look.borderWidth, r.border);
      // Looks without a border leave its colour at the default, so there is nothing to compare at
      // width 0.
      if (r.border > 0) {
        EXPECT_EQ(look.border.rgba(), hair.rgba());
      }
      EXPECT_EQ(look.opacity, r.opacity);
      EXPECT_EQ(look.underline, r.underline);
      EXPECT_EQ(look.fullWidth, r.kind != K::link);
    }
  }
  struct Font {
    K kind;
    int pixels;
    QFont::Weight weight;
  };
  // One state and one appearance are enough here, since the font depends on the kind alone.
  for (const auto& f : {Font{K::primary, 13, QFont::DemiBold}, Font{K::secondary, 13, QFont::Medium},
                        Font{K::link, 12, QFont::Normal}}) {
    const QFont font = authButtonLook(f.kind, true, false, Appearance::light).font;
    EXPECT_EQ(font.pixelSize(), f.pixels) << int(f.kind);
    EXPECT_EQ(font.weight(), f.weight) << int(f.kind);
  }
}

TEST_F(AuthStylesTest, ButtonsAre34HighAndTakeTheOfferedWidthExceptLinks) {
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  auto* primary = new AuthButton(AuthButtonKind::primary, QStringLiteral("Email me a sign-in link"));
  auto* secondary = new AuthButton(AuthButtonKind::secondary, QStringLiteral("Cancel"));
  auto* link = new AuthButton(AuthButtonKind::link, QStringLiteral("Send again"));
  for (auto* b : {primary, secondary, link}) column->addWidget(b);
  host.resize(348, 200);
  // Showing the host makes the layout run; before that the buttons do not have the sizes read
  // below.
  host.show();
  // The layout's margins come from the style, so the width on offer is worked out rather than
  // written as a number.
  const int inner =
      host.contentsRect().width() - column->contentsMargins().left() - column->contentsMargins().right();
  for (auto* b : {primary, secondary}) {
    EXPECT_EQ(b->height(), 34) << b->text().toStdString();
    EXPECT_EQ(b->width(), inner) << b->text().toStdString();
  }
  EXPECT_LT(link->width(), inner);
  EXPECT_EQ(link->size(), link->sizeHint());
  // An empty accessible name is accepted as long as the button's text carries the label.
  EXPECT_EQ(primary->accessibleName().isEmpty() ? primary->text() : primary->accessibleName(),
            QStringLiteral("Email me a sign-in link"));
}

TEST_F(AuthStylesTest, FieldShowsPlaceholderUntilTypedAndRingsWhenFocused) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* field = new AuthField(QStringLiteral("Email address"), QStringLiteral("you@example.com"));
  field->setObjectName(QStringLiteral("email"));
  auto* other = new QLineEdit;
  column->addWidget(field);
  column->addWidget(other);
  window.show();
  QApplication::setActiveWindow(&window);
  // Focus starts on the neighbour, so the field is known to be idle before the click.
  other->setFocus();

  auto* found = window.findChild<AuthField*>(QStringLiteral("email"));
  ASSERT_EQ(found, field);
  auto* input = found->findChild<QLineEdit*>(QStringLiteral("input"));
  ASSERT_TRUE(input);
  EXPECT_EQ(input->accessibleName(), QStringLiteral("Email address"));
  EXPECT_EQ(field->height(), 34);
  EXPECT_TRUE(field->showsPlaceholder());
  EXPECT_FALSE(field->isFocused());

  // A click on the placeholder lands in the field.
  QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(12, input->height() / 2));
  // The click went to the inner line edit, yet the field must report the focus as its own.
  EXPECT_TRUE(field->isFocused());
  QTest::keyClicks(input, QStringLiteral("a"));
  EXPECT_FALSE(field->showsPlaceholder());
  EXPECT_EQ(field->text(), QStringLiteral("a"));
  // Clearing from code must bring the placeholder back just as typing took it away.
  field->setText({});
  EXPECT_TRUE(field->showsPlaceholder());

  other->setFocus();
  EXPECT_FALSE(field->isFocused());

  // Only the border's width and colour are compared between idle and focused; the other values are
  // read from the idle look.
  for (const auto a : {Appearance::light, Appearance::dark}) {
    const auto idle = authFieldLook(false, a), focused = authFieldLook(true, a);
    EXPECT_EQ(idle.borderWidth, 1);
    EXPECT_EQ(idle.border.rgba(), c(Theme::signIn::hairline, a).rgba());
    EXPECT_EQ(focused.borderWidth, 2);
    EXPECT_EQ(focused.border.rgba(), c(Theme::system::focusAccent, a).rgba());
    EXPECT_EQ(idle.placeholder.rgba(), c(Theme::signIn::tertiaryText, a).rgba());
    EXPECT_EQ(idle.font.pixelSize(), 13);
  }

  // Without a placeholder nothing is painted under the empty field.
  AuthField bare(QStringLiteral("First name"), QString());
  EXPECT_FALSE(bare.showsPlaceholder());
}

// A content asking for a width of its own.
class Asking final : public QWidget {
 public:
  explicit Asking(int width) : width_(width) {}
  // The height of 50 is what the card's expected height of 82 is built on.
  QSize sizeHint() const override { return {width_, 50}; }

 private:
  int width_;
};

TEST_F(AuthStylesTest, CardIs380WideAndOffersItsContent348) {
  // Narrower than the space inside the card, exactly as wide, and wider: the result must be the
  // same for all three.
  for (const int asked : {100, 348, 700}) {
    AuthCard card;
    auto* content = new Asking(asked);
    card.setContent(content);
    card.show();
    card.adjustSize();
    EXPECT_EQ(card.objectName(), QStringLiteral("card"));
    EXPECT_EQ(card.width(), 380) << asked;
    // The padding is 16 on each side, so 380 - 2 * 16 leaves 348 for the content.
    EXPECT_EQ(content->geometry(), QRect(16, 16, 348, content->height())) << asked;
    EXPECT_EQ(content->height(), 50) << asked;
    // The height follows the content, with the same 16 above and below: 50 + 32 = 82.
    EXPECT_EQ(card.height(), 50 + 32) << asked;
  }
  // A content narrower than the card is placed by the card's alignment.
  AuthCard centred(Qt::AlignHCenter);
  auto* narrow = new QWidget;
  narrow->setFixedSize(100, 20);
  centred.setContent(narrow);
  centred.show();
  centred.adjustSize();
  // Centred, the widget starts at 16 + (348 - 100) / 2 = 140. QRect's integer centre is then 189
  // for both rectangles.
  EXPECT_EQ(narrow->geometry().center().x(), QRect(16, 16, 348, 20).center().x());
}

TEST_F(AuthStylesTest, DividerAndCardLooks) {
  for (const auto a : {Appearance::light, Appearance::dark}) {
    const auto divider = authDividerLook(a);
    EXPECT_EQ(divider.label.rgba(), c(Theme::signIn::tertiaryText, a).rgba());
    EXPECT_EQ(divider.line.rgba(), c(Theme::signIn::hairline, a).rgba());
    const auto card = authCardLook(a);
    EXPECT_EQ(card.fill.rgba(), c(Theme::signIn::cardBackground, a).rgba());
    EXPECT_EQ(card.border.rgba(), c(Theme::signIn::hairline, a).rgba());
    EXPECT_EQ(card.borderWidth, 1);
  }
  AuthDivider divider(QStringLiteral("or"));
  EXPECT_EQ(divider.objectName(), QStringLiteral("divider"));
  // The divider is decoration: it sets no accessible name and stays out of the tab order.
  EXPECT_TRUE(divider.accessibleName().isEmpty());
  EXPECT_EQ(divider.focusPolicy(), Qt::NoFocus);
}

TEST_F(AuthStylesTest, ShownControlsFollowAnAppearanceChange) {
  const QPalette saved = QApplication::palette();
  AuthCard card;
  auto* content = new QWidget;
  content->setFixedHeight(40);
  card.setContent(content);
  auto* field = new AuthField(QStringLiteral("Email address"), QString());
  field->setParent(content);
  card.show();
  // Light comes twice so that the change is seen in both directions, not only from the starting
  // state.
  for (const auto a : {Appearance::light, Appearance::dark, Appearance::light}) {
    // The override goes first because it sends no event itself: the palette change is what wakes
    // the widgets, and they must find the new appearance when they resolve their colours.
    setAppearanceOverride(a);
    QApplication::setPalette(paletteFor(a));
    QApplication::processEvents();  // the change reaches widgets as posted events
    // The content ends at 16 + 40 = 56 and the card at 72, so row 70 lies in the bottom padding,
    // just inside the 1 pixel border, where only the card's fill is drawn.
    EXPECT_EQ(card.grab().toImage().pixel(190, 70), c(Theme::signIn::cardBackground, a).rgb());
    // The line edit is a stock widget that draws from its palette, so the new colour has to be
    // handed to it there.
    EXPECT_EQ(field->lineEdit()->palette().color(QPalette::Text).rgba(), c(Theme::system::label, a).rgba());
  }
  // Both settings outlive the test; left in place, they would decide the appearance for whatever
  // runs next.
  setAppearanceOverride(std::nullopt);
  QApplication::setPalette(saved);
}

}  // namespace
}  // namespace tarvo
