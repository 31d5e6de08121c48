/*
 * Connects Qt's layout protocol to the grid. Entries keep each layout item with its role; every
 * size or geometry request wraps the non-empty ones as grid items, lets the grid decide and
 * converts the result back to whole pixels and margins. The grid works inside the contents
 * margins, so they are taken off before asking it and added back afterwards. Changes to entries or
 * spacing invalidate the layout so that Qt asks again.
 */
#include "ui/shared/containers/QuietLineLayout.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

namespace tarvo {
namespace {

// Answers the grid's offer for one item. With a hint of 90 and an offer of 120, an expanding item
// takes 120 and any other stays at 90; offered 60, both shrink to 60.
QSizeF sizeOf(const QLayoutItem* item, std::optional<double> offered) {
  const QSize hint = item->sizeHint();
  if (!offered) return hint;
  const bool fills = item->expandingDirections() & Qt::Horizontal;
  double width = fills ? *offered : std::min(*offered, double(hint.width()));
  width = std::clamp(width, 0.0, double(item->maximumSize().width()));
  // Rounded down so the item never takes more than it was offered. The height is then asked for at
  // this whole width, so wrapping matches.
  const int w = static_cast<int>(std::floor(width));
  return QSizeF(w, item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height());
}

}  // namespace

QuietLineLayout::QuietLineLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
}

QuietLineLayout::~QuietLineLayout() {
  // A layout must delete its own items. Deleting a QWidgetItem leaves its widget alone, which
  // belongs to its parent.
  for (const Entry& e : entries_) delete e.item;
}

void QuietLineLayout::setRowSpacing(double spacing) {
  grid_.rowSpacing = spacing;
  invalidate();
}

void QuietLineLayout::setColumnSpacing(double spacing) {
  grid_.columnSpacing = spacing;
  invalidate();
}

void QuietLineLayout::addWidget(QWidget* widget, QuietLineRole role) {
  // Must come before lower(), which reorders the widget among the siblings of its parent.
  addChildWidget(widget);
  if (role == QuietLineRole::row) widget->lower();  // behind its line's sentence and button
  addItem(new QWidgetItem(widget), role);
}

void QuietLineLayout::addItem(QLayoutItem* item, QuietLineRole role) {
  entries_.push_back({item, role});
  invalidate();
}

QLayoutItem* QuietLineLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? entries_[std::size_t(index)].item : nullptr;
}

// The caller owns the returned item from here on. Later entries move down by one, which keeps
// indices contiguous for Qt's loops over itemAt and takeAt.
QLayoutItem* QuietLineLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = entries_[std::size_t(index)].item;
  entries_.erase(entries_.begin() + index);
  invalidate();
  return item;
}

std::vector<QuietLineItem> QuietLineLayout::visibleItems(std::vector<int>* indices) const {
  std::vector<QuietLineItem> items;
  for (int i = 0; i < count(); ++i) {
    const Entry& e = entries_[std::size_t(i)];
    // A widget item counts as empty while its widget is explicitly hidden, so a line whose
    // children are all hidden disappears along with its spacing.
    if (e.item->isEmpty()) continue;
    items.push_back({e.role, [item = e.item](std::optional<double> w) { return sizeOf(item, w); }});
    if (indices) indices->push_back(i);
  }
  return items;
}

QSize QuietLineLayout::sizeHint() const {
  const QSizeF size = grid_.sizeThatFits(visibleItems(), std::nullopt);
  const QMargins m = contentsMargins();
  // Rounded up, so a fractional natural size is not cut short by a pixel.
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).grownBy(m);
}

QSize QuietLineLayout::minimumSize() const {
  // Sentences may wrap down to their own minimum; buttons keep their width.
  const auto items = visibleItems();
  // Needed only for the button column, which does not depend on the width. A sentence minimum of
  // 80, a gap of 12 and a column of 120 give 212 before margins.
  const QuietLineMeasure m = grid_.measure(QuietLineGrid::rows(items), items, std::nullopt);
  int sentence = 0;
  for (int i = 0; i < count(); ++i) {
    const Entry& e = entries_[std::size_t(i)];
    if (e.role == QuietLineRole::sentence && !e.item->isEmpty())
      sentence = std::max(sentence, e.item->minimumSize().width());
  }
  const double gap = m.controlColumnWidth > 0 ? grid_.columnSpacing : 0;
  const QMargins margins = contentsMargins();
  const int width = int(std::ceil(sentence + gap + m.controlColumnWidth)) + margins.left() + margins.right();
  return {width, heightForWidth(sizeHint().width())};
}

int QuietLineLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  // Clamped so that margins wider than the offer leave zero, not a negative width.
  const double inner = std::max(0, width - m.left() - m.right());
  return int(std::ceil(grid_.sizeThatFits(visibleItems(), inner).height())) + m.top() + m.bottom();
}

void QuietLineLayout::setGeometry(const QRect& rect) {
  // The base class stores the rectangle that geometry() reports.
  QLayout::setGeometry(rect);
  std::vector<int> indices;
  const auto items = visibleItems(&indices);
  const auto frames = grid_.place(items, QRectF(rect.marginsRemoved(contentsMargins())));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Frames count visible children only, so they are mapped back: with entry 0 hidden, frame 0
    // belongs to entry 1.
    QLayoutItem* item = entries_[std::size_t(indices[i])].item;
    // A child replaced within its line gets no space.
    item->setGeometry(frames[i] ? frames[i]->toAlignedRect() : QRect());
  }
}

}  // namespace tarvo
