/*
 * Replacing, closing and destroying share one QPointer, which turns null by itself if the sheet is
 * deleted elsewhere.
 */
#include "ui/shared/containers/SheetHolder.h"

namespace tarvo {

SheetHolder::~SheetHolder() {
  delete sheet_.data();
}

void SheetHolder::hold(SheetOverlay* sheet) {
  // Holding the same sheet again must not close it.
  if (sheet == sheet_) return;
  close();
  sheet_ = sheet;
}

void SheetHolder::close() {
  if (!sheet_) return;
  sheet_->hide();
  sheet_->deleteLater();
  sheet_.clear();
}

}  // namespace tarvo
