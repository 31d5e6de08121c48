/*
 * Wraps a frameless line edit in a painted frame and draws the placeholder itself. The line edit
 * holds the text and the focus; the frame reads both from it when painting, so each change of
 * either has to trigger a repaint here. Text changes arrive through a signal, focus changes
 * through an event filter, and appearance changes through a callback that also renews the line
 * edit's palette.
 */
#include "ui/shared/text/AuthField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/AuthStyles.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// QLineEdit keeps this much room before its text; the placeholder starts where typed text would.
constexpr int kLineEditTextInset = 2;

}  // namespace

AuthField::AuthField(const QString& label, const QString& placeholder, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), placeholder_(placeholder) {
  setFixedHeight(AuthMetrics::controlHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Focus given to the field goes on to the line edit, so callers need not reach for the inner
  // widget.
  setFocusProxy(edit_);

  edit_->setObjectName(QStringLiteral("input"));
  edit_->setAccessibleName(label);
  edit_->setFrame(false);
  edit_->setFont(authFieldLook(false, Appearance::light).font);
  // The frame draws its own ring; the macOS one would appear as a second.
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  edit_->installEventFilter(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(AuthMetrics::fieldHorizontalPadding, 0, AuthMetrics::fieldHorizontalPadding, 0);
  row->addWidget(edit_);

  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The first character typed hides the placeholder and deleting the last brings it back, and
    // both are painted by the frame, not by the line edit.
    update();
    emit textChanged(text);
  });
  // Sets the colours for the current appearance at once; the callback below renews them on later
  // changes.
  refreshColours();
  followAppearance(this, [this] { refreshColours(); });
}

QString AuthField::text() const {
  return edit_->text();
}

void AuthField::setText(const QString& text) {
  edit_->setText(text);
}

bool AuthField::showsPlaceholder() const {
  return !placeholder_.isEmpty() && edit_->text().isEmpty();
}

bool AuthField::isFocused() const {
  return edit_->hasFocus();
}

QSize AuthField::sizeHint() const {
  return {240, AuthMetrics::controlHeight};
}

void AuthField::refreshColours() {
  // The frame paints the field's background; the line edit only draws its text.
  QPalette palette = edit_->palette();
  // The line edit is a child and paints over the frame, so an opaque base would cover the fill and
  // the placeholder.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, resolve(Theme::system::label, currentAppearance()));
  edit_->setPalette(palette);
}

bool AuthField::eventFilter(QObject* watched, QEvent* event) {
  // Focus goes to the line edit, so this widget would not otherwise know that its ring has to
  // change.
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  // The event is only observed; passing it on lets the line edit handle its focus as usual.
  return QWidget::eventFilter(watched, event);
}

void AuthField::paintEvent(QPaintEvent*) {
  const AuthFieldLook look = authFieldLook(isFocused(), currentAppearance());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  fillRounded(painter, box, AuthMetrics::controlRadius, look.fill);
  if (showsPlaceholder()) {
    // The geometry is already in this widget's coordinates, so the layout's padding is included.
    const QRect area = edit_->geometry().adjusted(kLineEditTextInset, 0, 0, 0);
    painter.setFont(look.font);
    painter.setPen(look.placeholder);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(placeholder_, Qt::ElideRight, area.width()));
  }
  // Drawn last, so that neither the fill nor the placeholder covers the border.
  strokeRoundedInside(painter, box, AuthMetrics::controlRadius, look.borderWidth, look.border);
}

}  // namespace tarvo
