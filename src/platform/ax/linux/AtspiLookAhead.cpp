#include "platform/ax/linux/AtspiLookAhead.h"

#include <algorithm>

#include "platform/ax/linux/AtspiRoles.h"

namespace tarvo::ax {

using namespace atspi;

namespace {

// Elements one round asks about: past a few hundred calls in flight each call costs the reader
// more.
constexpr std::size_t kRoundLimit = 200;
// Steps of a climb: deeper than any window's tree.
constexpr int kClimbLimit = 64;

}  // namespace

AtspiLookAhead::AtspiLookAhead(AtspiSession& session, const QString& bus, const AtspiElement::Read& read,
                               int callMs, bool deep, std::size_t budget)
    : session_(session), read_(read), callMs_(callMs), deep_(deep), budget_(budget) {
  shown_ = session_.shownState(bus, read_.ms());
  allShown_ = session_.treeShowsAll(bus, read_.ms());
}

void AtspiLookAhead::run(const std::vector<std::shared_ptr<AtspiElement>>& start,
                         std::shared_ptr<AtspiElement> climb) {
  for (std::size_t i = 0; i < start.size() && i < kPrefetchLimit; ++i) structure_.push_back(start[i]);
  budget_ = budget_ > structure_.size() ? budget_ - structure_.size() : 0;  // the start counts too
  climber_ = std::move(climb);
  while ((!structure_.empty() || !listing_.empty() || !texts_.empty() || !menus_.empty() ||
          !tables_.empty() || climber_) &&
         !read_.over()) {
    // A whole walk's fetch may last longer than one call may wait.
    const int ms = std::min(read_.ms(), callMs_);
    messages_.clear();
    asked_.clear();
    std::vector<Held> roundTexts;  // held for the round
    askTexts(roundTexts);
    const auto roundStructure = askStructure();
    const auto roundListing = askListings();
    const auto roundMenus = askMenus();
    const Held roundClimb = askClimb();  // held for the round
    askCells();
    if (!messages_.empty()) {
      const auto replies = session_.callAll(messages_, ms);
      take(replies);
      takeCells(replies);
    }
    next(roundStructure, roundListing, roundMenus);
  }
}

void AtspiLookAhead::ask(AtspiElement* e, Kind kind, QDBusMessage m) {
  messages_.push_back(std::move(m));
  asked_.push_back({e, kind});
}

std::optional<bool> AtspiLookAhead::hasText(const QString& bus, std::uint32_t role) const {
  if (auto kept = session_.hasText(bus, role)) return kept;
  auto it = learnt_.find({bus, role});
  if (it == learnt_.end()) return std::nullopt;
  return it->second;
}

void AtspiLookAhead::noteText(const QString& bus, std::uint32_t role, bool has) {
  learnt_.try_emplace({bus, role}, has);
  session_.noteText(bus, role, has);
}

// Texts first: their roles are known. One element of a kind finds out whether the kind answers
// text calls at all; its siblings wait a round for the answer.
void AtspiLookAhead::askTexts(std::vector<Held>& round) {
  std::set<std::pair<QString, std::uint32_t>> probing;
  std::deque<Held> later;
  while (!texts_.empty() && round.size() < kRoundLimit) {
    Held held = std::move(texts_.front());
    texts_.pop_front();
    AtspiElement* e = held.get();
    const std::uint32_t r = *e->knownRole();
    bool button = false;
    (void)atspi::isTextBearing(r, &button);
    const auto textKnown = button ? std::optional(false) : hasText(e->bus_, r);
    if (!textKnown && !probing.insert({e->bus_, r}).second) {
      later.push_back(std::move(held));
      continue;
    }
    round.push_back(std::move(held));
    std::lock_guard lock(e->mutex_);
    if (!e->extents_) ask(e, Kind::extents, extentsOf(e->bus_, e->path_));
    if (!e->text_ && textKnown != false) {
      ask(e, Kind::text, method(e->bus_, e->path_, kText, QStringLiteral("GetText"), {0, -1}));
    } else if (!e->text_ && !button) {
      e->text_.emplace();  // its kind has no text: the element's own read need not ask
    }
    // Where the text is empty or missing (Qt's labels have no text interface) the name is shown;
    // not a cell's where its kind has text (see take).
    if (r == atspi::kRoleTableCell && textKnown == true) {
      if (!e->name_) e->name_.emplace();
    } else if (!e->name_) {
      ask(e, Kind::name, getProperty(e->bus_, e->path_, kAccessible, QStringLiteral("Name")));
    }
  }
  for (auto it = later.rbegin(); it != later.rend(); ++it) texts_.push_front(*it);
}

std::vector<AtspiLookAhead::Held> AtspiLookAhead::askStructure() {
  std::vector<Held> round;
  while (!structure_.empty() && round.size() < kRoundLimit) {
    round.push_back(std::move(structure_.front()));
    structure_.pop_front();
    AtspiElement* e = round.back().get();
    std::lock_guard lock(e->mutex_);
    if (!e->role_) ask(e, Kind::role, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetRole")));
    // Children are listed at once, in the same round as the role: one round per level. Where the
    // element may hold many, the count comes first and the listing a round later; GTK 4 lists
    // only the widgets it has made, so none of its elements does.
    if (!e->kids_ && !e->childCount_) {
      if (!allShown_ && e->countsFirst()) {
        ask(e, Kind::count, getProperty(e->bus_, e->path_, kAccessible, QStringLiteral("ChildCount")));
      } else {
        ask(e, Kind::children, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetChildren")));
      }
    }
    if (!e->states_ && !allShown_) {
      if (auto known = session_.knownShown(e->bus_, e->path_)) {
        e->states_.emplace(std::vector<std::uint32_t>{*known ? 1u << shown_ : 0u, 0});
      } else {
        ask(e, Kind::states, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetState")));
      }
    }
  }
  return round;
}

std::vector<AtspiLookAhead::Held> AtspiLookAhead::askListings() {
  std::vector<Held> round;
  while (!listing_.empty() && round.size() < kRoundLimit) {
    round.push_back(std::move(listing_.front()));
    listing_.pop_front();
    AtspiElement* e = round.back().get();
    ask(e, Kind::children, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetChildren")));
  }
  return round;
}

std::vector<AtspiLookAhead::Menu> AtspiLookAhead::askMenus() {
  std::vector<Menu> round;
  while (!menus_.empty() && round.size() < kRoundLimit) {
    round.push_back(std::move(menus_.front()));
    menus_.pop_front();
    AtspiElement* e = round.back().second.get();
    std::lock_guard lock(e->mutex_);
    if (!e->states_ && !session_.knownShown(e->bus_, e->path_))
      ask(e, Kind::states, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetState")));
  }
  return round;
}

AtspiLookAhead::Held AtspiLookAhead::askClimb() {
  Held e = std::move(climber_);
  if (!e) return e;
  if (!e->knownRole())
    ask(e.get(), Kind::role, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetRole")));
  ask(e.get(), Kind::parent, getProperty(e->bus_, e->path_, kAccessible, QStringLiteral("Parent")));
  ask(e.get(), Kind::extents, extentsOf(e->bus_, e->path_));
  return e;
}

void AtspiLookAhead::askCells() {
  for (auto& t : tables_) {
    t.first = messages_.size();
    for (const auto& m : t.cells.ask()) ask(t.table.get(), Kind::cells, m);
  }
}

// A table's cells once found are its children, and their texts are asked in the next round.
void AtspiLookAhead::takeCells(const std::vector<QDBusMessage>& replies) {
  for (auto it = tables_.begin(); it != tables_.end();) {
    const auto begin = replies.begin() + static_cast<std::ptrdiff_t>(it->first);
    it->cells.take({begin, begin + static_cast<std::ptrdiff_t>(it->cells.ask().size())});
    if (!it->cells.done()) {
      ++it;
      continue;
    }
    // None found: the table's own children read tries again, or lists its first children.
    if (const auto& refs = it->cells.cells(); refs && !refs->empty()) {
      auto cells = it->table->cellsAt(*refs);
      std::lock_guard lock(it->table->mutex_);
      it->table->kids_ = std::move(cells);
      descend(*it->table);
    }
    it = tables_.erase(it);
  }
}

void AtspiLookAhead::take(const std::vector<QDBusMessage>& replies) {
  // A refused text call counts as the kind's refusal only where the element itself answered: Qt
  // refuses an interface as an unknown object, the same error a vanished element gives.
  std::vector<AtspiElement*> refused;
  std::set<AtspiElement*> answered;
  std::vector<std::pair<AtspiElement*, const QDBusMessage*>> cellNames;
  for (std::size_t k = 0; k < replies.size(); ++k) {
    const QDBusMessage& reply = replies[k];
    // A time-out says nothing about the element: its own read will ask again.
    if (timedOut(reply)) continue;
    AtspiElement& e = *asked_[k].element;
    if (reply.type() == QDBusMessage::ReplyMessage) answered.insert(&e);
    switch (asked_[k].kind) {
      case Kind::role:
        if (isReply(reply, "u")) e.prefetchedRole(reply.arguments().value(0).toUInt());
        break;
      case Kind::count:
        if (auto n = readIntProperty(reply)) e.prefetchedChildCount(*n);
        break;
      case Kind::states: {
        auto states = readStates(reply);
        if (states) session_.noteShown(e.bus_, e.path_, atspi::hasState(*states, shown_));
        e.prefetchedStates(std::move(states));
        break;
      }
      case Kind::children:
        // A failed read is asked again by the element's own read.
        if (auto refs = readRefs(reply)) e.prefetchedChildren(*refs);
        break;
      case Kind::extents:
        e.prefetchedExtents(readExtents(reply));
        break;
      case Kind::text:
        if (isRefusal(reply)) {
          refused.push_back(&e);
        } else if (isReply(reply, "s")) {
          noteText(e.bus_, *e.knownRole(), true);
        }
        e.prefetchedText(readShownText(reply));
        break;
      case Kind::parent:
        if (auto up = readRefProperty(reply); up && up->path != kRootPath && ++climbed_ < kClimbLimit)
          climber_ = e.make(up->bus, up->path, AtspiElement::TopLevel::unknown);
        break;
      case Kind::cells:  // see takeCells
        break;
      case Kind::name:
        // A cell's name waits for what this round says of its kind's text.
        if (*e.knownRole() == atspi::kRoleTableCell) {
          cellNames.emplace_back(&e, &reply);
        } else {
          e.prefetchedName(readLabel(reply));
        }
        break;
    }
  }
  for (AtspiElement* e : refused) {
    if (answered.contains(e)) noteText(e->bus_, *e->knownRole(), false);
  }
  // A cell is named after its place ("C1"), not what it shows, where its kind has text or where
  // that is not known (its text call timed out): the name is its label only where the kind has no
  // text (Qt's cells).
  for (auto [e, reply] : cellNames) {
    e->prefetchedName(hasText(e->bus_, atspi::kRoleTableCell) == false ? readLabel(*reply) : std::nullopt);
  }
}

void AtspiLookAhead::descend(AtspiElement& e) {  // e.mutex_ held
  if (!e.kids_) return;
  for (std::size_t i = 0; i < e.kids_->size() && i < kPrefetchLimit && budget_ > 0; ++i, --budget_) {
    structure_.push_back((*e.kids_)[i]);
  }
}

// The next round: the texts of the text elements among these, the structure of their children.
// Hidden elements are left out of the walk: their children are not listed. A closed menu holds
// hidden entries by the hundred, and asking each for its role and children has the application
// make them all: its first entry is asked whether it shows first (where only what shows is in the
// tree, menus wait for the walk).
void AtspiLookAhead::next(const std::vector<Held>& roundStructure, const std::vector<Held>& roundListing,
                          const std::vector<Menu>& roundMenus) {
  for (const auto& [menu, first] : roundMenus) {
    std::optional<bool> shown;
    {
      std::lock_guard lock(first->mutex_);
      shown = first->states_ && *first->states_ ? std::optional(atspi::hasState(**first->states_, shown_))
                                                : session_.knownShown(first->bus_, first->path_);
    }
    std::lock_guard lock(menu->mutex_);
    if (shown == true) descend(*menu);
  }
  for (const Held& e : roundStructure) {
    auto r = e->knownRole();
    if (!r) continue;
    if (!atspi::isSecret(*r) && atspi::isTextBearing(*r)) texts_.push_back(e);
    if (!deep_ || (allShown_ && atspi::isMenuRole(*r))) continue;
    std::lock_guard lock(e->mutex_);
    if (e->states_ && *e->states_ && !atspi::hasState(**e->states_, shown_)) continue;
    if (e->kids_ && !e->kids_->empty() && atspi::entriesShowTogether(*r)) {
      menus_.emplace_back(e, e->kids_->front());
    } else if (e->kids_) {
      descend(*e);
    } else if (!e->childCount_) {
      continue;
    } else if (*e->childCount_ <= 0) {
      e->kids_.emplace();
    } else if (static_cast<std::size_t>(*e->childCount_) <= kChildrenLimit) {
      listing_.push_back(e);
    } else {
      tables_.push_back({e, AtspiShownCells(e->bus_, e->path_)});
    }
  }
  for (const Held& e : roundListing) {
    std::lock_guard lock(e->mutex_);
    descend(*e);
  }
}

}  // namespace tarvo::ax
