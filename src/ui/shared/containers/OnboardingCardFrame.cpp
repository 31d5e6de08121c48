/*
 * Stacks an optional icon and the given content in a plain holder, which becomes the single
 * content of an AuthCard. The frame adds no margins of its own, so its width is the card's.
 * Ownership follows Qt's parent chain, which the layouts and setContent() set up.
 */
#include "ui/shared/containers/OnboardingCardFrame.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/shared/containers/AuthCard.h"
#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/theme/AppIcon.h"

namespace tarvo {
namespace {

class IconView final : public QWidget {
 public:
  IconView(QIcon icon, int side) : icon_(std::move(icon)) {
    setObjectName(QStringLiteral("icon"));
    setFixedSize(side, side);
    // A picture of the application, not something to read out.
    setAccessibleRole(this, QAccessible::Graphic);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Painting from the QIcon each time lets it choose the pixmap that suits the widget's size and
    // the screen's scale.
    icon_.paint(&painter, rect());
  }

 private:
  QIcon icon_;
};

}  // namespace

OnboardingCardFrame::OnboardingCardFrame(bool icon, QWidget* content, QWidget* parent,
                                         const QIcon& appIconOverride)
    : QWidget(parent), card_(new AuthCard(Qt::AlignCenter)), content_(content) {
  setObjectName(QStringLiteral("cardFrame"));
  auto* stackHolder = new QWidget;
  auto* stack = new QVBoxLayout(stackHolder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(kSpacing);
  if (icon)
    stack->addWidget(new IconView(appIconOverride.isNull() ? appIcon() : appIconOverride, kIconSide), 0,
                     Qt::AlignHCenter);
  if (content_) stack->addWidget(content_);
  // Called once the stack is filled, because setContent() measures and places the holder at once.
  card_->setContent(stackHolder);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

}  // namespace tarvo
