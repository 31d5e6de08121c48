/*
 * Builds the Chrome card's widget tree once, in the constructor, then changes it only through
 * render, which copies a ChromeCardState onto the widgets. Clicks leave as signals, so no check
 * runs here and no outcome is kept. The command box is painted by hand, so its size hint and its
 * painting must agree on padding and line spacing.
 */
#include "ui/home/ChromeCardContent.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "support/PlatformTexts.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/DefaultAction.h"
#include "ui/shared/containers/AuthCard.h"
#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/containers/OnboardingCardFrame.h"
#include "ui/shared/indicators/OnboardingPill.h"
#include "ui/shared/indicators/Spinner.h"
#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/text/OnboardingText.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// The command in a quiet rounded box, one part a line, monospaced.
class MenuPath final : public QWidget {
 public:
  static constexpr int kHorizontalPadding = 10;
  static constexpr int kVerticalPadding = 8;
  static constexpr int kLineSpacing = 3;
  static constexpr qreal kRadius = 8;

  // The text is split once here, and measuring, painting and the accessible name all work from the
  // same lines. A screen reader gets them joined by spaces as one static text. The box takes any
  // width offered but keeps its hinted height.
  explicit MenuPath(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("menuPath"));
    lines_ = qs(platformtexts::kChromeCardMenuPath).split(u'\n');
    setFont(monoFont(11));
    setAccessibleName(lines_.join(u' '));
    setAccessibleRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);
  }
  // The widest line sets the width, and n lines have n - 1 gaps between them. With three lines of
  // 14 px the text is 3 * 14 + 2 * 3 = 48 high, and the padding makes it 64.
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString& line : lines_) width = std::max(width, metrics.horizontalAdvance(line));
    const int height = int(lines_.size()) * metrics.height() + int(lines_.size() - 1) * kLineSpacing;
    return {width + 2 * kHorizontalPadding, height + 2 * kVerticalPadding};
  }
  // A minimum width of 0 lets a narrow card squeeze the box, while the full height stays reserved
  // so that no line is lost.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Appearance appearance = currentAppearance();
    QPainter painter(this);
    paintPanel(painter, rect(), kRadius, resolve(Theme::system::controlBackground, appearance),
               resolve(Theme::signIn::hairline, appearance));
    painter.setPen(resolve(Theme::system::label, appearance));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int y = kVerticalPadding;
    for (const QString& line : lines_) {
      // TextDontClip lets a long line run past its rectangle into the right padding instead of
      // being cut there.
      painter.drawText(QRect(kHorizontalPadding, y, width() - 2 * kHorizontalPadding, metrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
      // The same step as in sizeHint; changing one without the other would leave the last line cut
      // off or the box too tall.
      y += metrics.height() + kLineSpacing;
    }
  }

 private:
  QStringList lines_;
};

}  // namespace

ChromeCardContent::ChromeCardContent(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chromeCard"));
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(OnboardingCardFrame::kSpacing);

  auto* title = OnboardingText::cardTitle(qs(platformtexts::kChromeCardTitle), true);
  title->setObjectName(QStringLiteral("title"));
  // Widgets made without a parent, here and below, get one when their layout is installed or
  // nested in the widget's own layout, and are deleted with it.
  stack->addWidget(title);
  stack->addWidget(new MenuPath);
  auto* note = new TextBlock(qs(platformtexts::kChromeCardFootnote));
  note->setObjectName(QStringLiteral("note"));
  note->setFont(uiFont(11.5));
  note->setColour(Theme::signIn::tertiaryText);
  note->setAlignment(Qt::AlignHCenter);
  stack->addWidget(note);

  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(0, 4, 0, 0);
  buttons->setSpacing(8);
  check_ = new AuthButton(AuthButtonKind::primary, QStringLiteral("Check"));
  check_->setObjectName(QStringLiteral("check"));
  check_->setAccessibleName(QStringLiteral("Check"));
  connect(check_, &QAbstractButton::clicked, this, &ChromeCardContent::checkClicked);
  // The spinner is a child of the button and centred by a layout on it, so it takes the place of
  // the label that render empties.
  spinner_ = new Spinner(Spinner::kSmall, check_);
  spinner_->setObjectName(QStringLiteral("checkSpinner"));
  auto* centre = new QHBoxLayout(check_);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(spinner_, 0, Qt::AlignCenter);
  auto* notNow = new AuthButton(AuthButtonKind::secondary, QStringLiteral("Not now"));
  notNow->setObjectName(QStringLiteral("notNow"));
  connect(notNow, &QAbstractButton::clicked, this, &ChromeCardContent::notNowClicked);
  buttons->addWidget(check_);
  buttons->addWidget(notNow);
  stack->addLayout(buttons);

  // Starts with no text and stays out of sight until a state brings a pill.
  pill_ = new OnboardingPill(QString(), OnboardingPill::Tone::waiting, 3);
  stack->addWidget(pill_);
  openSettings_ = new AuthButton(AuthButtonKind::secondary, qs(platformtexts::kOpenSystemSettings));
  openSettings_->setObjectName(QStringLiteral("openSettings"));
  connect(openSettings_, &QAbstractButton::clicked, this, &ChromeCardContent::openSettingsClicked);
  stack->addWidget(openSettings_);

  frame_ = new OnboardingCardFrame(false, content, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame_);
  // The card belongs to the frame, so this can be done only after the frame is made.
  bindDefaultAction(frame_->card(), check_);
  // The default state hides the spinner, the pill and the settings button and enables "Check". It
  // comes last because render uses all five member widgets.
  render({});
}

// Sets every changing part from the state alone, so calls may come in any order or repeat without
// leaving anything over from an earlier one.
void ChromeCardContent::render(const ChromeCardState& state) {
  // The label goes while the spinner shows, but the accessible name set in the constructor remains
  // "Check".
  check_->setText(state.checkShowsSpinner ? QString() : QStringLiteral("Check"));
  check_->setEnabled(state.checkEnabled);
  spinner_->setVisible(state.checkShowsSpinner);
  pill_->setVisible(state.pill.has_value());
  // Without a pill the old text is left in place, since the pill is hidden by then.
  if (state.pill) pill_->setText(QString::fromStdString(*state.pill));
  openSettings_->setVisible(state.showsOpenSettings);
  // The card sizes itself by hand; what changed inside may not reach it while the sheet is hidden.
  frame_->card()->updateGeometry();
}

}  // namespace tarvo
