/*
 * Runs the grid on made-up children whose sizes are simple functions, so no widget or application
 * is needed. Each case in one table lists the children, the width offered and the expected
 * measure, total size and frames. The loop feeds the same children through grouping, measuring,
 * sizing and placing in turn, all with a row spacing of 6 and a column spacing of 12, on which the
 * expected numbers rest.
 */
#include "ui/shared/containers/QuietLineGrid.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using Role = QuietLineRole;
using Frame = std::optional<QRectF>;

// A sentence that wraps: narrower than its ideal width it takes the offer and grows by whole lines.
QuietLineItem text(double w, double h, Role role = Role::sentence) {
  // The sizes are captured by value because the function is called long after this helper has
  // returned.
  return {role, [w, h](std::optional<double> offered) {
            if (!offered || *offered >= w) return QSizeF(w, h);
            // A 500 by 16 text offered 200 needs 2.5 lines, rounded up to 3, so it becomes 200 by
            // 48. The lower bound of 1 keeps an offer of zero from dividing by zero.
            return QSizeF(*offered, h * std::ceil(w / std::max(1.0, *offered)));
          }};
}
// A line button: one that fills its column takes the width it is offered.
QuietLineItem button(double w, double h, bool fillsColumn = false) {
  // Without an offer even a filling button reports its own width; that ideal is what the column is
  // measured from.
  return {Role::control,
          [=](std::optional<double> offered) { return QSizeF(fillsColumn && offered ? *offered : w, h); }};
}
// Its size is empty because the grid never asks for it: a backdrop's frame comes from the bounds
// and the line height.
QuietLineItem backdrop() {
  return {Role::row, [](std::optional<double>) { return QSizeF(); }};
}

TEST(QuietLineGridTest, MeasuresAndPlacesLines) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::vector<QuietLineItem> items;
    std::optional<double> width;  // offered to the size request
    double controlColumn;
    std::optional<double> sentenceProposal;
    double lineHeight;
    QSizeF size;
    std::vector<Frame> frames;  // placed within the size, relative to its origin
  };
  // Worked numbers for the two-button cases: the column is 120 wide, so sentences get 500 - 120 -
  // 12 = 368, and the second line starts at 24 + 6 = 30. The 90-wide button starts at 410 when it
  // keeps its width and at 380 when it fills. In the natural-width case the total is 200 + 12 + 80
  // = 292.
  const std::vector<Case> cases = {
      {"no children, a width", {}, 300, 0, 300, 0, {300, 0}, {}},
      {"no children, no width", {}, std::nullopt, 0, std::nullopt, 0, {0, 0}, {}},
      {"one sentence", {text(200, 16)}, 400, 0, 400, 16, {400, 16}, {QRectF(0, 0, 200, 16)}},
      {"two lines, buttons of their own width",
       {backdrop(), text(300, 16), button(90, 24), backdrop(), text(300, 16), button(120, 24)},
       500,
       120,
       368,
       24,
       {500, 54},
       {QRectF(0, 0, 500, 24), QRectF(0, 4, 300, 16), QRectF(410, 0, 90, 24), QRectF(0, 30, 500, 24),
        QRectF(0, 34, 300, 16), QRectF(380, 30, 120, 24)}},
      {"a button that fills the column",
       {backdrop(), text(300, 16), button(90, 24, true), backdrop(), text(300, 16), button(120, 24)},
       500,
       120,
       368,
       24,
       {500, 54},
       {QRectF(0, 0, 500, 24), QRectF(0, 4, 300, 16), QRectF(380, 0, 120, 24), QRectF(0, 30, 500, 24),
        QRectF(0, 34, 300, 16), QRectF(380, 30, 120, 24)}},
      {"an infinite width is the natural width",
       {text(200, 16), button(80, 20)},
       inf,
       80,
       std::nullopt,
       20,
       {292, 20},
       {QRectF(0, 2, 200, 16), QRectF(212, 0, 80, 20)}},
      {"a tall sentence sets every line's height",
       {backdrop(), text(100, 40), backdrop(), text(100, 16), button(60, 24)},
       300,
       60,
       228,
       40,
       {300, 86},
       {QRectF(0, 0, 300, 40), QRectF(0, 0, 100, 40), QRectF(0, 46, 300, 40), QRectF(0, 58, 100, 16),
        QRectF(240, 54, 60, 24)}},
      {"a long sentence wraps in what the button leaves",
       {text(500, 16), button(88, 24)},
       300,
       88,
       200,
       48,
       {300, 48},
       {QRectF(0, 0, 200, 48), QRectF(212, 12, 88, 24)}},
      {"a child without a role before any backdrop starts the first line",
       {{Role::sentence, text(100, 16).sizeFor}, backdrop(), text(100, 16)},
       300,
       0,
       300,
       16,
       {300, 38},
       {QRectF(0, 0, 100, 16), QRectF(0, 22, 300, 16), QRectF(0, 22, 100, 16)}},
      {"a later sentence replaces an earlier one in its line",
       {backdrop(), text(100, 30), text(150, 20)},
       300,
       0,
       300,
       20,
       {300, 20},
       {QRectF(0, 0, 300, 20), std::nullopt, QRectF(0, 0, 150, 20)}},
  };
  // A frame that forgot to add the bounds' corner would pass at zero and fails here.
  const QPointF origin(10, 5);  // placement starts at the bounds' corner, not at zero
  for (const Case& c : cases) {
    const QuietLineGrid grid{.rowSpacing = 6, .columnSpacing = 12};
    // Only sizeThatFits turns an infinite width into none. Since measure takes its width as given,
    // the test does the same conversion before calling it directly.
    const std::optional<double> finite = c.width && std::isfinite(*c.width) ? c.width : std::nullopt;
    const QuietLineMeasure m = grid.measure(QuietLineGrid::rows(c.items), c.items, finite);
    EXPECT_EQ(m.controlColumnWidth, c.controlColumn) << c.name;
    EXPECT_EQ(m.sentenceProposal, c.sentenceProposal) << c.name;
    EXPECT_EQ(m.lineHeight, c.lineHeight) << c.name;
    EXPECT_EQ(grid.sizeThatFits(c.items, c.width), c.size) << c.name;
    // Placing within the expected size gives place a finite width even in the infinite case: 292
    // leaves 292 - 80 - 12 = 200, just enough for that sentence to stay on one line.
    const auto frames = grid.place(c.items, QRectF(origin, c.size));
    // An assertion that stops the test, since the loop below indexes both lists. A replaced child
    // still has its entry, so the counts match.
    ASSERT_EQ(frames.size(), c.frames.size()) << c.name;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Expected frames are written relative to zero and moved to the origin here; a child that
      // gets no frame stays nullopt.
      const Frame want = c.frames[i] ? Frame(c.frames[i]->translated(origin)) : std::nullopt;
      EXPECT_EQ(frames[i], want) << c.name << ", child " << i;
    }
  }
}

}  // namespace
}  // namespace tarvo
