/*
 * Shows captured text in a scrollable, selectable box with a copy button floating over its top
 * right corner. The well paints only the panel; its label and scroll area are transparent so that
 * the panel shows through. A click calls the given callback and does not mark the well as copied
 * by itself: that takes a call to setCopied(), which switches the button between icon and "Copied"
 * and lays it out again.
 */
#include "ui/home/CaptureWell.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Symbols.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// Room on the right of the text for the copy button.
constexpr int kTextMargins[4] = {10, 10, 64, 10};  // left, top, right, bottom
constexpr int kButtonInset = 6;

}  // namespace

CaptureCopyButton::CaptureCopyButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("copyicon"));
  setAccessibleName(QStringLiteral("Copy capture"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  followAppearance(this);
}

void CaptureCopyButton::setCopied(bool copied) {
  if (copied_ == copied) return;
  copied_ = copied;
  // Read as the button's value by assistive technologies.
  setAccessibleDescription(copied ? QStringLiteral("Copied") : QString());
  updateGeometry();
  update();
}

QSize CaptureCopyButton::sizeHint() const {
  const int labelWidth =
      copied_ ? QFontMetrics(uiFont(12, QFont::Medium)).horizontalAdvance(QStringLiteral("Copied")) : 13;
  // The icon needs 13 + 8 = 21 and so gets the minimum of 24; the word sets the width once it is
  // wider than 16.
  return QSize(std::max(24, labelWidth + 8), 24);
}

void CaptureCopyButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = resolve(Theme::home::secondaryText, currentAppearance());
  if (copied_) {
    p.setFont(uiFont(12, QFont::Medium));
    p.setPen(colour);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Copied"));
  } else {
    const QRectF icon(QPointF(0, 0), QSizeF(14, 14));
    paintSymbol(p, QRectF(icon).translated(QRectF(rect()).center() - icon.center()), "doc.on.doc", colour);
  }
  if (hasFocus()) {
    p.setPen(QPen(resolve(Theme::home::accent, currentAppearance()), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
}

void CaptureCopyButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    event->accept();
    return;
  }
  // Left unaccepted, so the key goes on to the parent widget.
  event->ignore();
}

CaptureWell::CaptureWell(const std::string& body, std::function<void()> onCopy, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), body_(new QLabel), copy_(new CaptureCopyButton(this)) {
  setObjectName(QStringLiteral("well"));
  // The palette holds a resolved colour, not the theme's entry, so it has to be set again for
  // another appearance.
  followAppearance(this, [this] {
    QPalette palette = body_->palette();
    palette.setColor(QPalette::WindowText, resolve(Theme::home::text, currentAppearance()));
    body_->setPalette(palette);
  });
  body_->setObjectName(QStringLiteral("wellText"));
  body_->setText(QString::fromStdString(body));
  body_->setTextFormat(Qt::PlainText);
  body_->setFont(monoFont(13));
  body_->setWordWrap(true);
  body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  body_->setContentsMargins(kTextMargins[0], kTextMargins[1], kTextMargins[2], kTextMargins[3]);
  body_->setAutoFillBackground(false);
  QPalette palette = body_->palette();
  palette.setColor(QPalette::WindowText, resolve(Theme::home::text, currentAppearance()));
  body_->setPalette(palette);
  // The scroll area takes ownership of the label, which was created without a parent.
  scroll_->setWidget(body_);
  // The label follows the viewport's width, which its wrapping needs; text taller than the
  // viewport scrolls.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  body_->setStyleSheet(QStringLiteral("background: transparent;"));
  connect(copy_, &QAbstractButton::clicked, this, [onCopy = std::move(onCopy)] {
    if (onCopy) onCopy();
  });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CaptureWell::setCopied(bool copied) {
  copy_->setCopied(copied);
  copy_->resize(copy_->sizeHint());
  // The well's own size need not have changed, so no resize event can be counted on; the handler
  // is called by hand and must not use its argument, which is null here.
  resizeEvent(nullptr);
}

QString CaptureWell::text() const {
  return body_->text();
}

// Text is measured 2 px narrower than the well, and the 2 px are added back to the height. At
// kMaxHeight the well stops growing and the text scrolls.
int CaptureWell::heightForWidth(int width) const {
  // The scroll area sits 1 px inside the outline.
  return std::min(kMaxHeight, body_->heightForWidth(std::max(1, width - 2)) + 2);
}

QSize CaptureWell::sizeHint() const {
  return QSize(400, heightForWidth(400));
}

void CaptureWell::resizeEvent(QResizeEvent*) {
  scroll_->setGeometry(rect().adjusted(1, 1, -1, -1));
  const QSize button = copy_->sizeHint();
  // With a 24 px button in a well 400 px wide, x is 400 - 24 - 6 - 4 = 366 and the width 28, so it
  // ends at 394, 6 px from the edge.
  copy_->setGeometry(width() - button.width() - kButtonInset - 4, kButtonInset, button.width() + 4,
                     button.height());
  // Keeps the button above the scroll area, which covers the same corner.
  copy_->raise();
}

void CaptureWell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Appearance a = currentAppearance();
  paintPanel(p, rect(), 6, resolve(Theme::home::controlFill, a), resolve(Theme::home::border, a));
}

}  // namespace tarvo
