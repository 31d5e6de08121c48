/*
 * Turns the user's shortcuts into a short numbered list and lays it out beside a Dismiss button on
 * a painted panel. steps() works out the texts without touching a widget, and the constructor
 * makes one row for each. The texts are fixed once the card is built, so a changed shortcut shows
 * only in a new card.
 */
#include "ui/home/HomeFirstRunGuide.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// Side of the number's square in pixels, also used below to line the text up with it.
constexpr int kBadge = 22;

// The step's number on an accent circle; the row's text speaks for it.
class StepNumber final : public QWidget {
 public:
  StepNumber(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(kBadge, kBadge); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = currentAppearance();
    p.setPen(Qt::NoPen);
    p.setBrush(resolve(Theme::home::accent, a));
    p.drawEllipse(QRectF(rect()));
    p.setPen(resolve(Theme::home::onAccent, a));
    p.setFont(uiFont(12, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
  }

 private:
  int number_;
};

}  // namespace

// An empty lookup is treated as one that finds no shortcut. The optional step comes last, so
// leaving it out makes no gap in the numbering.
std::vector<HomeFirstRunGuide::Step> HomeFirstRunGuide::steps(const Lookup& lookup) {
  using hotkeys::HotkeyName;
  const auto capture = lookup ? lookup(HotkeyName::capture) : std::nullopt;
  const auto pasteLast = lookup ? lookup(HotkeyName::pasteLast) : std::nullopt;
  std::vector<Step> out;
  out.push_back({1, "Press " + capture.value_or(hotkeys::defaultShortcut(HotkeyName::capture)).displayText() +
                        " on anything."});
  out.push_back({2, "Paste it into your AI."});
  // There is no default to fall back on here, unlike for capture: without a stored shortcut the
  // step is dropped.
  if (pasteLast)
    out.push_back({3, pasteLast->displayText() + " pastes your last capture wherever you're typing."});
  return out;
}

HomeFirstRunGuide::HomeFirstRunGuide(const Lookup& lookup, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("guide"));
  followAppearance(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);
  auto* list = new QVBoxLayout;
  list->setSpacing(10);
  for (const Step& step : steps(lookup)) {
    auto* stepRow = new QWidget(this);
    stepRow->setObjectName(QStringLiteral("step:%1").arg(step.number));
    auto* h = new QHBoxLayout(stepRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    // Kept at the top, so the number stays by the first line when the text takes several.
    h->addWidget(new StepNumber(step.number, stepRow), 0, Qt::AlignTop);
    auto* text = new TextBlock(QString::fromStdString(step.text), stepRow);
    text->setFont(uiFont(13));
    text->setColour(Theme::home::text);
    // The painted number is not text a screen reader can find, so it is put into the name, as in
    // "2. Paste it into your AI."
    text->setAccessibleName(QStringLiteral("%1. %2").arg(step.number).arg(text->text()));
    // The first line's baseline meets the number's.
    const int lift = (kBadge - QFontMetrics(text->font()).height()) / 2;
    // The lift becomes a top margin. A 16 px font gives (22 - 16) / 2 = 3, and a font taller than
    // the badge gives a negative lift, which is held at 0.
    auto* textColumn = new QVBoxLayout;
    textColumn->setContentsMargins(0, std::max(0, lift), 0, 0);
    textColumn->addWidget(text);
    h->addLayout(textColumn, 1);
    list->addWidget(stepRow);
  }
  row->addLayout(list, 1);
  auto* dismiss = new HomeButton(QStringLiteral("Dismiss"), HomeButtonStyle::Kind::secondary, this);
  dismiss->setObjectName(QStringLiteral("guideDismiss"));
  dismiss->setAccessibleName(QStringLiteral("Dismiss"));
  // The click only runs the callback, which may be empty; the card does not hide or delete itself.
  connect(dismiss, &QAbstractButton::clicked, this, [onDismiss = std::move(onDismiss)] {
    if (onDismiss) onDismiss();
  });
  row->addWidget(dismiss, 0, Qt::AlignTop);
}

// The panel is drawn with the appearance read at each paint, so a repaint is enough to pick up new
// colours.
void HomeFirstRunGuide::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Appearance a = currentAppearance();
  paintPanel(p, rect(), 12, resolve(Theme::home::cardFill, a), resolve(Theme::home::border, a));
}

}  // namespace tarvo
