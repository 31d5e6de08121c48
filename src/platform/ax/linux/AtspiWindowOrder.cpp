/*
 * Pairs windows greedily: each on-screen window, front first, claims the best accessible window
 * still free, and a claim is never undone. The leftovers are then appended, so the result holds
 * each accessible index exactly once.
 */
#include "platform/ax/linux/AtspiWindowOrder.h"

#include <cmath>
#include <limits>

namespace tarvo::ax::atspi {

namespace {

// The window system's frame holds the decorations; the toolkit reports its client area or the
// whole frame, so "inside, give or take a pixel" fits both.
constexpr double kTolerance = 1.0;

bool inside(const screen::Frame& e, const screen::Frame& f) {
  // Extents without a size would lie inside almost any frame, so they match nothing.
  return e.width > 0 && e.height > 0 && e.x >= f.x - kTolerance && e.y >= f.y - kTolerance &&
         e.x + e.width <= f.x + f.width + kTolerance && e.y + e.height <= f.y + f.height + kTolerance;
}

}  // namespace

std::vector<std::size_t> frontToBack(const std::vector<WindowFacts>& accessible,
                                     const std::vector<screen::WindowInfo>& onScreen) {
  std::vector<bool> paired(accessible.size(), false);
  std::vector<std::size_t> order;
  for (const auto& window : onScreen) {
    std::optional<std::size_t> best;
    int bestScore = 0;
    double bestGap = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < accessible.size(); ++i) {
      if (paired[i]) continue;
      const auto& facts = accessible[i];
      const bool titled = !facts.title.empty() && facts.title == window.title;
      const bool within = facts.extents && inside(*facts.extents, window.frame);
      // Title and extents give 3, title alone 2, extents alone 1.
      const int score = (titled ? 2 : 0) + (within ? 1 : 0);
      if (score == 0) continue;
      // The difference in area: a frame of 808 by 624 around 800 by 600 gives 24192. Without
      // fitting extents it is infinite, so title-only ties are not decided by size.
      const double gap = within ? std::abs(window.frame.width * window.frame.height -
                                           facts.extents->width * facts.extents->height)
                                : std::numeric_limits<double>::infinity();
      // Strict comparisons keep the earliest of equals.
      if (score > bestScore || (score == bestScore && gap < bestGap)) {
        best = i;
        bestScore = score;
        bestGap = gap;
      }
    }
    if (best) {
      paired[*best] = true;
      order.push_back(*best);
    }
  }
  for (std::size_t i = 0; i < accessible.size(); ++i) {
    if (!paired[i]) order.push_back(i);
  }
  return order;
}

}  // namespace tarvo::ax::atspi
