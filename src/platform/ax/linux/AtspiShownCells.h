#pragma once
// A large table's cells on screen (a spreadsheet's), found in steps of one round trip each: the
// table's frame, the cells under its visible corners, their indices, their rows and columns, and
// the cells between. A read runs the steps on their own or in the rounds of a look-ahead, beside its
// other calls.
#include <QDBusMessage>
#include <QString>

#include <optional>
#include <vector>

#include "platform/ax/linux/AtspiWire.h"

namespace tarvo::ax {

class AtspiShownCells {
 public:
  AtspiShownCells(QString bus, QString path);

  // The calls of the step at hand; none once the cells are known or cannot be.
  const std::vector<QDBusMessage>& ask() const { return messages_; }
  // The replies to ask()'s calls, in their order.
  void take(const std::vector<QDBusMessage>& replies);
  bool done() const { return messages_.empty(); }
  // Row by row, as many as one children read lists; none where the table did not say (not a
  // table, a call failed or timed out).
  const std::optional<std::vector<atspi::Ref>>& cells() const { return cells_; }

 private:
  void fail() { messages_.clear(); }

  QString bus_;
  QString path_;
  int step_ = 0;
  std::vector<QDBusMessage> messages_;
  std::optional<std::vector<atspi::Ref>> cells_;
};

}  // namespace tarvo::ax
