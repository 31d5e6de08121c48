#pragma once
// The home page's quiet lines as a two-column grid: sentences on the left take what the widest button
// leaves, buttons sit against the right edge, every line as tall as the tallest sentence or button,
// and an optional backdrop covers a whole line. Plain values in, positions out, so the widget layout
// and its tests share one decision.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QRectF>
#include <QSizeF>

namespace tarvo {

// What a child is within its line. A child without a role is a sentence.
enum class QuietLineRole { row, sentence, control };

struct QuietLineItem {
  QuietLineRole role = QuietLineRole::sentence;
  // The size the child takes when offered a width; nullopt offers none (its ideal size).
  std::function<QSizeF(std::optional<double> width)> sizeFor;
};

// Indices into the children; a line may lack any of the three.
struct QuietLineRow {
  std::optional<std::size_t> backdrop;
  std::optional<std::size_t> sentence;
  std::optional<std::size_t> control;
};

struct QuietLineMeasure {
  double totalWidth = 0;
  double controlColumnWidth = 0;
  std::optional<double> sentenceProposal;  // the width every sentence is offered
  double lineHeight = 0;
};

struct QuietLineGrid {
  double rowSpacing = 0;
  double columnSpacing = 0;

  // A backdrop starts a line; a sentence or control joins the last line (starting one when there is
  // none) and replaces an earlier child of its kind there.
  static std::vector<QuietLineRow> rows(const std::vector<QuietLineItem>& items);
  QuietLineMeasure measure(const std::vector<QuietLineRow>& rows, const std::vector<QuietLineItem>& items,
                           std::optional<double> width) const;
  // An absent or infinite width gives the natural width.
  QSizeF sizeThatFits(const std::vector<QuietLineItem>& items, std::optional<double> width) const;
  // One frame per child; nullopt for a child that is not placed (replaced within its line).
  std::vector<std::optional<QRectF>> place(const std::vector<QuietLineItem>& items,
                                           const QRectF& bounds) const;
};

}  // namespace tarvo
