/*
 * Lines up pieces in a row without outer margins, in the order they are added.
 */
#include "ui/shared/text/QuietLineSentence.h"

#include <QHBoxLayout>

#include "ui/shared/theme/Fonts.h"

namespace tarvo {

QuietLineSentence::QuietLineSentence(const QString& id, QWidget* parent)
    : QWidget(parent), id_(id), row_(new QHBoxLayout(this)) {
  setObjectName(QStringLiteral("quietsentence:") + id);
  // Set on the parent, so pieces without a font of their own inherit it.
  setFont(uiFont(12));
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(8);
}

void QuietLineSentence::addPiece(QWidget* piece) {
  row_->addWidget(piece, 0, Qt::AlignVCenter);
}

}  // namespace tarvo
