#pragma once
// The look-ahead of a children read: many elements' roles, children, states and texts asked at
// once, one round trip per round instead of one per call.
#include <QDBusMessage>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/ax/linux/AtspiElement.h"
#include "platform/ax/linux/AtspiShownCells.h"

namespace tarvo::ax {

// Reading a tree asks every element for its role and children and every text element for its
// extents, text and name. A round asks the text of the elements whose roles the last round gave
// together with the roles and children of the next ones. `deep` goes on through the children
// found, level by level, up to `budget` elements; otherwise only the start is fetched.
class AtspiLookAhead {
 public:
  AtspiLookAhead(AtspiSession& session, const QString& bus, const AtspiElement::Read& read, int callMs,
                 bool deep, std::size_t budget);
  // With `climb`, the climb from it towards the application goes along, one step a round: each
  // element's role, frame and parent, as the climb's own steps ask them.
  void run(const std::vector<std::shared_ptr<AtspiElement>>& start,
           std::shared_ptr<AtspiElement> climb = nullptr);

 private:
  // Fetched children wait in their parents for the walk; held here too, as another thread may
  // take them from a parent meanwhile.
  using Held = std::shared_ptr<AtspiElement>;
  enum class Kind { role, count, states, children, extents, text, name, parent, cells };
  struct Asked {
    AtspiElement* element;
    Kind kind;
  };

  void ask(AtspiElement* e, Kind kind, QDBusMessage m);
  std::optional<bool> hasText(const QString& bus, std::uint32_t role) const;
  void noteText(const QString& bus, std::uint32_t role, bool has);
  void askTexts(std::vector<Held>& round);
  std::vector<Held> askStructure();
  std::vector<Held> askListings();
  using Menu = std::pair<Held, Held>;  // a menu and its first entry
  std::vector<Menu> askMenus();
  Held askClimb();
  void askCells();
  void take(const std::vector<QDBusMessage>& replies);
  void takeCells(const std::vector<QDBusMessage>& replies);
  void descend(AtspiElement& e);
  void next(const std::vector<Held>& roundStructure, const std::vector<Held>& roundListing,
            const std::vector<Menu>& roundMenus);

  AtspiSession& session_;
  const AtspiElement::Read& read_;
  const int callMs_;
  const bool deep_;
  std::size_t budget_;
  unsigned shown_ = 0;
  bool allShown_ = false;
  std::deque<Held> structure_;
  std::deque<Held> listing_;
  std::deque<Held> texts_;
  std::deque<Menu> menus_;  // whether the first entry shows is asked before the entries
  // Tables too large to list, whose cells on screen are found in steps; where this round's calls
  // of each begin.
  struct Table {
    Held table;
    AtspiShownCells cells;
    std::size_t first = 0;
  };
  std::vector<Table> tables_;
  Held climber_;
  int climbed_ = 0;
  std::vector<QDBusMessage> messages_;
  std::vector<Asked> asked_;
  // Whether a kind of element has the text interface: learnt in this fetch, and kept by the
  // session for the rest of a read.
  std::map<std::pair<QString, std::uint32_t>, bool> learnt_;
};

}  // namespace tarvo::ax
