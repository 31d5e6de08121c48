#pragma once
// The sheet a page put on its window. The window outlives the page and the sheet's actions reach
// the page, so the sheet goes with its holder: a page that holds one here loses it with itself.
// GUI thread only.
#include <QPointer>

#include "ui/shared/containers/SheetOverlay.h"

namespace tarvo {

class SheetHolder final {
 public:
  SheetHolder() = default;
  SheetHolder(const SheetHolder&) = delete;
  SheetHolder& operator=(const SheetHolder&) = delete;
  ~SheetHolder();

  // Holds `sheet` (null: none) in place of the one held before, which is closed.
  void hold(SheetOverlay* sheet);
  // Hides the sheet now and deletes it on the next turn, since the close may come from a control on
  // it; holds none from then on.
  void close();

  SheetOverlay* get() const { return sheet_.data(); }
  SheetOverlay* operator->() const { return sheet_.data(); }
  explicit operator bool() const { return !sheet_.isNull(); }

 private:
  QPointer<SheetOverlay> sheet_;
};

}  // namespace tarvo
