/*
 * Works out which cells a table shows by asking over D-Bus, without sending anything itself. The
 * caller sends what ask() holds and hands the replies to take(), which reads them by the current
 * step and builds the next batch from them. Replies are told apart only by position, so they must
 * keep the order of their calls. A failed step empties the batch and leaves cells_ unset; success
 * also empties it, but with cells_ set.
 */
#include "platform/ax/linux/AtspiShownCells.h"

#include <QVariant>

#include <utility>

#include "platform/ax/Accessibility.h"

namespace tarvo::ax {

using namespace atspi;

namespace {

std::optional<Ref> refOf(const QDBusMessage& reply) {
  auto arg = isReply(reply, "(so)") ? argumentOf(reply.arguments().value(0)) : std::nullopt;
  return arg ? readRef(*arg) : std::nullopt;
}

// Every reply a whole number of at least zero; none when one is not.
std::optional<std::vector<int>> indices(const std::vector<QDBusMessage>& replies) {
  std::vector<int> out;
  for (const auto& reply : replies) {
    auto i = readInt(reply);
    if (!i || *i < 0) return std::nullopt;
    out.push_back(*i);
  }
  return out;
}

}  // namespace

AtspiShownCells::AtspiShownCells(QString bus, QString path)
    : bus_(std::move(bus)), path_(std::move(path)), messages_{extentsOf(bus_, path_)} {}

void AtspiShownCells::take(const std::vector<QDBusMessage>& replies) {
  if (replies.size() != messages_.size()) return fail();
  std::vector<QDBusMessage> next;
  switch (step_++) {
    case 0: {  // the frame: the cells under its visible corners
      auto frame = readExtents(replies[0]);
      if (!frame || frame->width < 2 || frame->height < 2) return fail();
      // Points one pixel inside the frame's corners: a frame at (10, 20) of 100 by 50 gives (11,
      // 21) and (108, 68).
      for (auto [x, y] : {std::pair{frame->x + 1, frame->y + 1},
                          std::pair{frame->x + frame->width - 2, frame->y + frame->height - 2}}) {
        // The zero is the coordinate type extentsOf also passes, so points and frame share one
        // origin.
        next.push_back(method(bus_, path_, kComponent, QStringLiteral("GetAccessibleAtPoint"),
                              {int(x), int(y), QVariant::fromValue(uint(0))}));
      }
      break;
    }
    case 1:  // the corners: their indices
      for (const auto& reply : replies) {
        auto r = refOf(reply);
        if (!r) return fail();
        next.push_back(method(r->bus, r->path, kAccessible, QStringLiteral("GetIndexInParent")));
      }
      break;
    case 2: {  // the indices: their rows and columns
      auto at = indices(replies);
      if (!at) return fail();
      for (int i : *at) {
        // Row before column for each corner; the next step reads the four numbers by this order.
        next.push_back(method(bus_, path_, kTable, QStringLiteral("GetRowAtIndex"), {i}));
        next.push_back(method(bus_, path_, kTable, QStringLiteral("GetColumnAtIndex"), {i}));
      }
      break;
    }
    case 3: {  // the rows and columns: the cells between
      auto at = indices(replies);
      if (!at) return fail();
      const int top = (*at)[0], left = (*at)[1], bottom = (*at)[2], right = (*at)[3];
      if (bottom < top || right < left) return fail();
      // Both loops test the limit, so a huge range stops there, losing its last cells first.
      for (int row = top; row <= bottom && next.size() < kChildrenLimit; ++row) {
        for (int column = left; column <= right && next.size() < kChildrenLimit; ++column)
          next.push_back(method(bus_, path_, kTable, QStringLiteral("GetAccessibleAt"), {row, column}));
      }
      break;
    }
    default: {  // the cells
      std::vector<Ref> cells;
      for (const auto& reply : replies) {
        // A cell that fails is skipped, so the list may be shorter than the range, or empty.
        if (auto r = refOf(reply)) cells.push_back(std::move(*r));
      }
      cells_ = std::move(cells);
      break;
    }
  }
  messages_ = std::move(next);
}

}  // namespace tarvo::ax
