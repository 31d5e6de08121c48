/*
 * Turns a flat list of children into lines, measures them and gives each placed child a frame.
 * Both sizeThatFits and place group the children with rows and then call measure, so the size
 * asked for and the positions given follow the same numbers. The widest control fixes the right
 * column first, and only then is it known what width the sentences can be offered. Nothing is
 * cached: each call asks the children for their sizes again.
 */
#include "ui/shared/containers/QuietLineGrid.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

std::vector<QuietLineRow> QuietLineGrid::rows(const std::vector<QuietLineItem>& items) {
  std::vector<QuietLineRow> lines;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].role == QuietLineRole::row) {
      lines.push_back({.backdrop = i});
      continue;
    }
    // Without a backdrop before it, the first sentence or control still needs a line to join.
    if (lines.empty()) lines.emplace_back();
    (items[i].role == QuietLineRole::control ? lines.back().control : lines.back().sentence) = i;
  }
  return lines;
}

// Controls go first, at their ideal size, because the sentences' offer depends on the column they
// form. With a width of 500, a widest control of 120 and a spacing of 12, each sentence is offered
// 368.
QuietLineMeasure QuietLineGrid::measure(const std::vector<QuietLineRow>& lines,
                                        const std::vector<QuietLineItem>& items,
                                        std::optional<double> width) const {
  QuietLineMeasure m;
  double controlHeight = 0;
  for (const QuietLineRow& line : lines) {
    if (!line.control) continue;
    const QSizeF ideal = items[*line.control].sizeFor(std::nullopt);
    m.controlColumnWidth = std::max(m.controlColumnWidth, ideal.width());
    controlHeight = std::max(controlHeight, ideal.height());
  }
  // With no control there is no column to keep clear of, so sentences get the full width.
  const double gap = m.controlColumnWidth > 0 ? columnSpacing : 0;
  // Held at zero when the column alone is wider than the offer. Without a width the proposal stays
  // empty and sentences report their ideal size.
  if (width) m.sentenceProposal = std::max(0.0, *width - m.controlColumnWidth - gap);
  double widestSentence = 0;
  m.lineHeight = controlHeight;
  for (const QuietLineRow& line : lines) {
    if (!line.sentence) continue;
    const QSizeF size = items[*line.sentence].sizeFor(m.sentenceProposal);
    widestSentence = std::max(widestSentence, size.width());
    m.lineHeight = std::max(m.lineHeight, size.height());
  }
  m.totalWidth = width ? *width : gap + widestSentence + m.controlColumnWidth;
  return m;
}

QSizeF QuietLineGrid::sizeThatFits(const std::vector<QuietLineItem>& items,
                                   std::optional<double> width) const {
  // Infinity minus the column would still be infinite, so it is treated as no offer at all.
  if (width && !std::isfinite(*width)) width.reset();
  const auto lines = rows(items);
  const QuietLineMeasure m = measure(lines, items, width);
  const auto n = static_cast<double>(lines.size());
  // Spacing lies only between lines: two lines of 24 with 6 between give 54. No lines must give 0,
  // since the formula would yield minus one spacing.
  return {m.totalWidth, lines.empty() ? 0.0 : n * m.lineHeight + (n - 1) * rowSpacing};
}

std::vector<std::optional<QRectF>> QuietLineGrid::place(const std::vector<QuietLineItem>& items,
                                                        const QRectF& bounds) const {
  std::vector<std::optional<QRectF>> frames(items.size());
  const auto lines = rows(items);
  const QuietLineMeasure m = measure(lines, items, bounds.width());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double top = bounds.top() + static_cast<double>(i) * (m.lineHeight + rowSpacing);
    // Sentence and control are centred on this line: a 16-high sentence in a 24-high line starts 4
    // below its top.
    const double middle = top + m.lineHeight / 2;
    const QuietLineRow& line = lines[i];
    if (line.backdrop) frames[*line.backdrop] = QRectF(bounds.left(), top, bounds.width(), m.lineHeight);
    if (line.sentence) {
      const QSizeF size = items[*line.sentence].sizeFor(m.sentenceProposal);
      frames[*line.sentence] = QRectF(QPointF(bounds.left(), middle - size.height() / 2), size);
    }
    if (line.control) {
      // Offered the column's width rather than its ideal, so a control that fills can grow to
      // match the widest one.
      const QSizeF size = items[*line.control].sizeFor(m.controlColumnWidth);
      frames[*line.control] =
          QRectF(QPointF(bounds.right() - size.width(), middle - size.height() / 2), size);
    }
  }
  return frames;
}

}  // namespace tarvo
