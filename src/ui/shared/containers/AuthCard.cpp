/*
 * Holds one content widget in a card of fixed width and derives both the card's height and the
 * content's place from that widget's own size wishes. sizeHint() adds the padding to
 * contentHeight(), and placeContent() uses the same measure, so the two agree. Placement has to be
 * repeated when the content is set, when its wishes change and on each resize.
 */
#include "ui/shared/containers/AuthCard.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/AuthStyles.h"

namespace tarvo {
namespace {

constexpr int kPadding = AuthMetrics::cardPadding;
// 380 - 2 * 16 = 348.
constexpr int kInnerWidth = AuthMetrics::cardWidth - 2 * kPadding;

}  // namespace

// Placed by hand rather than by a layout: a layout would let a content's minimum width widen the
// card, and the card is 380 wide whatever its content asks for.
AuthCard::AuthCard(Qt::Alignment alignment, QWidget* parent) : QWidget(parent), alignment_(alignment) {
  setObjectName(QStringLiteral("card"));
  setFixedWidth(AuthMetrics::cardWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  followAppearance(this);
}

void AuthCard::setContent(QWidget* content) {
  // Deletion waits for the event loop, so the old content may itself have led to this call. The
  // widget already held must not be passed in again, as it would be kept and deleted.
  if (content_) content_->deleteLater();
  content_ = content;
  if (content_) {
    content_->setParent(this);
    content_->show();
  }
  updateGeometry();
  placeContent();
}

int AuthCard::contentHeight(int width) const {
  if (!content_) return 0;
  const int wanted =
      content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
  // An explicit maximum beats the minimum hint: a wish of 40 with a minimum hint of 50 gives 50,
  // but a maximum height of 45 brings it to 45.
  return std::clamp(std::max(wanted, content_->minimumSizeHint().height()), content_->minimumHeight(),
                    content_->maximumHeight());
}

QSize AuthCard::sizeHint() const {
  const int width = content_ ? std::min(kInnerWidth, content_->maximumWidth()) : kInnerWidth;
  return {AuthMetrics::cardWidth, contentHeight(width) + 2 * kPadding};
}

void AuthCard::placeContent() {
  if (!content_) return;
  const QRect inner = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
  const int width = std::min(kInnerWidth, content_->maximumWidth());
  // A card squeezed below its hint shortens the content rather than letting it run into the
  // padding.
  const QSize size(width, std::min(contentHeight(width), std::max(0, inner.height())));
  content_->setGeometry(QStyle::alignedRect(layoutDirection(), alignment_, size, inner));
}

bool AuthCard::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    // Qt posts this to the parent when a child's size wishes change; the card has no layout, so it
    // must pass the news upwards itself.
    updateGeometry();
    placeContent();
  }
  return QWidget::event(event);
}

void AuthCard::resizeEvent(QResizeEvent*) {
  placeContent();
}

void AuthCard::paintEvent(QPaintEvent*) {
  const AuthCardLook look = authCardLook(currentAppearance());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  fillRounded(painter, box, AuthMetrics::cardRadius, look.fill);
  strokeRoundedInside(painter, box, AuthMetrics::cardRadius, look.borderWidth, look.border);
}

}  // namespace tarvo
