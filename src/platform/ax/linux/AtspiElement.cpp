#include "platform/ax/linux/AtspiElement.h"

#include <QDBusArgument>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>

#include "platform/ax/linux/AtspiLookAhead.h"
#include "platform/ax/linux/AtspiRoles.h"
#include "platform/ax/linux/AtspiShownCells.h"
#include "platform/ax/linux/AtspiWindowOrder.h"
#include "platform/screen/linux/X11Screen.h"

namespace tarvo::ax {

using namespace atspi;

namespace {

// Levels of embedded objects a selection is followed into.
constexpr int kEmbedDepth = 8;

}  // namespace

std::optional<std::uint32_t> AtspiElement::role(const Read& read) {
  if (auto known = knownRole()) return known;
  auto reply = call(read, kAccessible, QStringLiteral("GetRole"));
  if (!isReply(reply, "u")) return std::nullopt;
  const std::uint32_t r = reply.arguments().value(0).toUInt();
  prefetchedRole(r);
  return r;
}

bool AtspiElement::topLevel(const Read& read) {
  {
    std::lock_guard lock(mutex_);
    if (topLevel_ != TopLevel::unknown) return topLevel_ == TopLevel::yes;
  }
  auto ref = parentRef(read, false);
  if (!ref) return false;  // unknown stays unknown: a later read may ask again
  const bool yes = *ref && (*ref)->path == kRootPath;
  std::lock_guard lock(mutex_);
  topLevel_ = yes ? TopLevel::yes : TopLevel::no;
  return yes;
}

std::optional<std::string> AtspiElement::roleName(const Read& read) {
  auto r = role(read);
  if (!r) return std::nullopt;
  // An application's direct child is its window whatever generic role the toolkit gives it.
  if (atspi::isGenericContainer(*r) && !isRoot() && topLevel(read)) return "AXWindow";
  return atspi::macRole(*r);
}

std::optional<std::vector<std::shared_ptr<AtspiElement>>> AtspiElement::children(const Read& read,
                                                                                 bool ahead) {
  std::optional<std::vector<std::shared_ptr<AtspiElement>>> fetched;
  {
    std::lock_guard lock(mutex_);
    fetched.swap(kids_);
  }
  if (!fetched) {
    bool count = false;
    {
      std::lock_guard lock(mutex_);
      count = childCount_ || countsFirst();
    }
    // How an application's tree is read depends on its toolkit: asked along with its windows.
    if (isRoot()) session_->askToolkit(bus_, read.ms());
    bool cells = false;
    auto refs = count && !session_->treeShowsAll(bus_, read.ms())
                    ? listChildren(read, cells)
                    : readRefs(call(read, kAccessible, QStringLiteral("GetChildren")));
    if (!refs) return std::nullopt;
    fetched = cells ? cellsAt(*refs) : childrenAt(*refs);
  }
  std::vector<std::shared_ptr<AtspiElement>> kids = std::move(*fetched);
  // A closed menu's entries are hidden: nothing more is asked of them.
  if (const auto r = knownRole(); r && atspi::entriesShowTogether(*r) && !kids.empty() && !read.over()) {
    std::vector<std::shared_ptr<AtspiElement>> first{kids.front()};
    dropHidden(read, first);
    if (first.empty()) kids.clear();
  }
  if (ahead && !read.over()) fetchAhead(read, kids, false, 0);
  if (!isRoot() && !read.over()) dropHidden(read, kids);
  return kids;
}

std::vector<std::shared_ptr<AtspiElement>> AtspiElement::cellsAt(const std::vector<Ref>& refs) const {
  auto cells = childrenAt(refs);
  for (const auto& cell : cells) {
    cell->prefetchedRole(atspi::kRoleTableCell);
    cell->prefetchedStates(
        std::vector<std::uint32_t>{1u << atspi::kStateShowing | 1u << atspi::kStateVisible, 0});
    cell->prefetchedChildren({});
  }
  return cells;
}

// The count first: a container that manages its descendants may say it holds billions (a
// spreadsheet), and listing them all keeps the application busy for minutes. Bounded by the walk's
// own cap: a larger container gives the cells it shows, or its first children by index.
std::optional<std::vector<Ref>> AtspiElement::listChildren(const Read& read, bool& cells) {
  std::optional<int> count;
  {
    std::lock_guard lock(mutex_);
    count = childCount_;
  }
  if (!count) count = readIntProperty(property(read, QStringLiteral("ChildCount")));
  if (!count) return std::nullopt;
  if (*count <= 0) return std::vector<Ref>{};
  if (static_cast<std::size_t>(*count) <= kChildrenLimit)
    return readRefs(call(read, kAccessible, QStringLiteral("GetChildren")));
  if (auto shown = shownCells(read); shown && !shown->empty()) {
    cells = true;
    return shown;
  }
  std::vector<QDBusMessage> messages;
  for (int i = 0; i < static_cast<int>(kChildrenLimit); ++i)
    messages.push_back(method(bus_, path_, kAccessible, QStringLiteral("GetChildAtIndex"), {i}));
  std::vector<Ref> refs;
  for (const auto& reply : session_->callAll(messages, read.ms())) {
    if (!isReply(reply, "(so)")) continue;
    if (auto arg = argumentOf(reply.arguments().value(0)); arg)
      if (auto r = readRef(*arg)) refs.push_back(std::move(*r));
  }
  return refs;
}

// A large table's cells on screen, row by row, as many as one children read lists.
std::optional<std::vector<Ref>> AtspiElement::shownCells(const Read& read) {
  AtspiShownCells cells(bus_, path_);
  while (!cells.done() && !read.over()) cells.take(session_->callAll(cells.ask(), read.ms()));
  return cells.cells();
}

// Only what shows on screen is the window's: hidden widgets, closed menus (Writer's window holds
// over a thousand closed menu entries) and the documents of background tabs are the
// application's. States fetched ahead are used where there are some.
void AtspiElement::dropHidden(const Read& read, std::vector<std::shared_ptr<AtspiElement>>& kids) {
  if (session_->treeShowsAll(bus_, read.ms())) return;
  const unsigned shown = session_->shownState(bus_, read.ms());
  std::vector<std::optional<std::vector<std::uint32_t>>> states(kids.size());
  std::vector<bool> hidden(kids.size(), false);
  std::vector<QDBusMessage> messages;
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    std::lock_guard lock(kids[i]->mutex_);
    if (kids[i]->states_) {
      states[i] = std::move(*kids[i]->states_);
      kids[i]->states_.reset();
    } else if (auto known = session_->knownShown(kids[i]->bus_, kids[i]->path_)) {
      hidden[i] = !*known;
    } else {
      messages.push_back(method(kids[i]->bus_, kids[i]->path_, kAccessible, QStringLiteral("GetState")));
      which.push_back(i);
    }
  }
  if (!messages.empty()) {
    auto replies = session_->callAll(messages, read.ms());
    for (std::size_t k = 0; k < replies.size(); ++k) states[which[k]] = readStates(replies[k]);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    // An element that did not answer is kept: its own reads will tell.
    if (states[i]) {
      hidden[i] = !atspi::hasState(*states[i], shown);
      session_->noteShown(kids[i]->bus_, kids[i]->path_, !hidden[i]);
    }
    if (hidden[i]) continue;
    kids[kept++] = std::move(kids[i]);
  }
  kids.resize(kept);
}
// Many elements at once: see AtspiLookAhead.
void AtspiElement::fetchAhead(const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& start,
                              bool deep, std::size_t budget) {
  AtspiLookAhead(*session_, bus_, read, milliseconds(timeout()), deep, budget).run(start);
}

std::optional<Extents> AtspiElement::extents(const Read& read, bool keepSize) {
  {
    std::lock_guard lock(mutex_);
    if (extents_) {
      auto e = *extents_;
      extents_.reset();
      if (keepSize && e) pendingSize_ = e;
      return e;
    }
  }
  auto e = readExtents(session_->call(extentsOf(bus_, path_), read.ms()));
  if (keepSize && e) {
    std::lock_guard lock(mutex_);
    pendingSize_ = e;
  }
  return e;
}

std::optional<std::string> AtspiElement::value(const Read& read) {
  auto r = role(read);
  if (!r || atspi::isSecret(*r)) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    if (text_) {
      auto t = std::move(*text_);
      text_.reset();
      return t;
    }
  }
  if (session_->hasText(bus_, *r) == false) return std::nullopt;
  // -1 is the end of the text: one call instead of CharacterCount and GetText.
  return readShownText(call(read, kText, QStringLiteral("GetText"), {0, -1}));
}

std::optional<std::string> AtspiElement::selectedText(const Read& read, int depth) {
  auto r = role(read);
  if (!r || atspi::isSecret(*r)) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    if (textual_ == false) return std::nullopt;
  }
  // Most often there is no selection at all: the count that says so comes in the same round.
  auto replies = session_->callAll({method(bus_, path_, kText, QStringLiteral("GetSelection"), {0}),
                                    method(bus_, path_, kText, QStringLiteral("GetNSelections"))},
                                   read.ms());
  const QDBusMessage& reply = replies[0];
  if (!isReply(reply, "ii")) {
    // No selection at all: a text element answers with an empty selection, anything else is
    // not a text element.
    if (isReply(replies[1], "i")) return std::string();
    return std::nullopt;
  }
  const int start = reply.arguments().value(0).toInt();
  const int end = reply.arguments().value(1).toInt();
  if (start < 0 || end <= start) return std::string();
  // Offsets count characters; the text up to the selection's end says which child each embedded
  // object mark stands for (a web page's document holds its paragraphs that way).
  auto text = call(read, kText, QStringLiteral("GetText"), {0, end});
  if (!isReply(text, "s")) return std::nullopt;
  const QList<uint> chars = text.arguments().value(0).toString().toUcs4();
  QString selected;
  int embedded = 0;
  bool lastWasChild = false;
  for (int i = 0; i < static_cast<int>(chars.size()) && i < end; ++i) {
    if (chars[i] != kEmbeddedObject) {
      if (i >= start) {
        selected.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), 1));
        lastWasChild = false;
      }
      continue;
    }
    const int index = embedded++;
    if (i < start || depth >= kEmbedDepth || read.over()) continue;
    auto ref =
        argumentOf(call(read, kAccessible, QStringLiteral("GetChildAtIndex"), {index}).arguments().value(0));
    auto child = ref ? readRef(*ref) : std::nullopt;
    if (!child) continue;
    auto inner = make(child->bus, child->path, TopLevel::no)->selectedText(read, depth + 1);
    if (!inner || inner->empty()) continue;
    // Neighbouring children are blocks of their own (paragraphs): a line break between them.
    if (lastWasChild) selected.append(QLatin1Char('\n'));
    selected.append(QString::fromStdString(*inner));
    lastWasChild = true;
  }
  return utf8(selected);
}

// The parent's reference: the one the climb fetched ahead (kept for the parent read when
// `consume` is false), else one call. Absent when the read failed; a present null when there is
// no parent.
std::optional<std::optional<Ref>> AtspiElement::parentRef(const Read& read, bool consume) {
  {
    std::lock_guard lock(mutex_);
    if (parentRef_) {
      auto r = *parentRef_;
      if (consume) parentRef_.reset();
      return r;
    }
  }
  auto reply = property(read, QStringLiteral("Parent"));
  if (!isReply(reply, "v")) return std::nullopt;
  auto r = readRefProperty(reply);
  if (!consume) {
    std::lock_guard lock(mutex_);
    parentRef_ = r;
  }
  return r;
}

// Whoever reads an element's parent goes on climbing: the parent's role, its extents and its own
// parent are asked together, one round trip per step instead of one per call.
void AtspiElement::prefetchClimb(const Read& read) {
  if (isRoot() || read.over()) return;
  std::vector<QDBusMessage> messages;
  const bool askRole = !knownRole();
  if (askRole) messages.push_back(method(bus_, path_, kAccessible, QStringLiteral("GetRole")));
  messages.push_back(getProperty(bus_, path_, kAccessible, QStringLiteral("Parent")));
  messages.push_back(extentsOf(bus_, path_));
  auto replies = session_->callAll(messages, read.ms());
  std::size_t k = 0;
  if (askRole) {
    if (isReply(replies[k], "u")) prefetchedRole(replies[k].arguments().value(0).toUInt());
    ++k;
  }
  if (isReply(replies[k], "v")) prefetchedParent(readRefProperty(replies[k]));
  ++k;
  if (!timedOut(replies[k])) prefetchedExtents(readExtents(replies[k]));
}

// In a tree that holds only what shows (GTK 4) the climb from the focused element is followed by
// walks of its panes and of the whole window: the window's tree is fetched at once, one round trip
// per level, and the climb's steps go in the same rounds. The fetch has a read's time of its own.
void AtspiElement::fetchWindow() {
  const Read read = begin();
  if (isRoot() || !session_->treeShowsAll(bus_, read.ms())) return;
  const QString window = session_->takeWindow(bus_);
  if (window.isEmpty() || window == path_) return;
  AtspiLookAhead(*session_, bus_, read, milliseconds(timeout()), true, kSubtreeLimit)
      .run({make(bus_, window, TopLevel::yes)}, shared_from_this());
}

ElementRef AtspiElement::parent(const Read& read) {
  if (isRoot()) return nullptr;
  auto ref = parentRef(read, true);
  if (!ref || !*ref) return nullptr;
  {
    std::lock_guard lock(mutex_);
    topLevel_ = (*ref)->path == kRootPath ? TopLevel::yes : TopLevel::no;
  }
  auto p = make((*ref)->bus, (*ref)->path, TopLevel::unknown);
  p->prefetchClimb(read);
  return p;
}

ElementRef AtspiElement::focusedWindow(const Read& read) {
  if (!isRoot()) return nullptr;
  auto windows = children(read, false);
  if (!windows || windows->empty() || read.over()) return nullptr;
  // Whoever asks for the focused window reads its title: the names come in the same round, and
  // within a read the title's read finds its answer kept.
  std::vector<QDBusMessage> messages;
  for (const auto& w : *windows) {
    messages.push_back(method(w->bus_, w->path_, kAccessible, QStringLiteral("GetState")));
    messages.push_back(getProperty(w->bus_, w->path_, kAccessible, QStringLiteral("Name")));
  }
  auto replies = session_->callAll(messages, read.ms());
  for (std::size_t i = 0; i < windows->size(); ++i) {
    auto s = readStates(replies[2 * i]);
    if (s && atspi::hasState(*s, atspi::kStateActive)) {
      session_->noteWindow(bus_, (*windows)[i]->path_);
      return (*windows)[i];
    }
  }
  return nullptr;
}

// The application's windows front first: its direct children that are windows, paired with its
// process's on-screen windows (one round trip for their roles, titles and extents).
std::optional<std::vector<ElementRef>> AtspiElement::windows(const Read& read) {
  if (!isRoot()) return std::nullopt;
  auto kids = children(read, false);
  if (!kids) return std::nullopt;
  std::vector<QDBusMessage> messages;
  for (const auto& k : *kids) {
    messages.push_back(method(k->bus_, k->path_, kAccessible, QStringLiteral("GetRole")));
    messages.push_back(getProperty(k->bus_, k->path_, kAccessible, QStringLiteral("Name")));
    messages.push_back(extentsOf(k->bus_, k->path_));
  }
  auto replies = session_->callAll(messages, read.ms());
  std::vector<std::shared_ptr<AtspiElement>> found;
  std::vector<atspi::WindowFacts> facts;
  for (std::size_t i = 0; i < kids->size(); ++i) {
    const auto& roleReply = replies[3 * i];
    if (!isReply(roleReply, "u")) continue;
    const std::uint32_t r = roleReply.arguments().value(0).toUInt();
    // An application's direct child is its window whatever generic role the toolkit gives it.
    if (atspi::macRole(r) != "AXWindow" && !atspi::isGenericContainer(r)) continue;
    (*kids)[i]->prefetchedRole(r);
    auto name = readProperty(replies[3 * i + 1]);
    auto e = readExtents(replies[3 * i + 2]);
    facts.push_back({name && name->typeId() == QMetaType::QString ? utf8(name->toString()) : std::string(),
                     e ? std::optional(screen::Frame{e->x, e->y, e->width, e->height}) : std::nullopt});
    found.push_back((*kids)[i]);
  }

  std::vector<screen::WindowInfo> own;
  auto pid = session_->cachedPid(bus_);
  if (!pid && !read.over()) {
    auto reply = session_->call(processOf(bus_), read.ms());
    if (isReply(reply, "u")) pid = static_cast<pid_t>(reply.arguments().value(0).toUInt());
  }
  if (pid) {
    if (auto onScreen = session_->onScreenWindows()) {
      for (std::size_t i : screen::windowsOf(*onScreen, *pid)) own.push_back((*onScreen)[i]);
    }
  }
  std::vector<ElementRef> ordered;
  const auto order = atspi::frontToBack(facts, own);
  for (std::size_t i : order) ordered.push_back(found[i]);
  if (!order.empty()) session_->noteWindow(bus_, found[order.front()]->path_);
  return ordered;
}

ElementRef AtspiElement::focusedElement(const Read& read) {
  if (!isRoot()) return nullptr;
  // An application may claim several focused objects at once (a pane and the paragraph inside
  // it); of those that still say so, the deepest that is not a pane is the one the user works in.
  const auto claims = session_->trackedFocus(bus_.toStdString());
  if (!claims.empty()) {
    std::vector<std::shared_ptr<AtspiElement>> claimed;
    for (const auto& path : claims)
      claimed.push_back(make(bus_, QString::fromStdString(path), TopLevel::unknown));
    const auto states = describe(read, claimed);
    std::vector<std::shared_ptr<AtspiElement>> held;
    for (std::size_t i = 0; i < claimed.size(); ++i) {
      const auto& s = states[i];
      if (s && atspi::hasState(*s, atspi::kStateFocused) && !atspi::hasState(*s, atspi::kStateDefunct))
        held.push_back(claimed[i]);
    }
    std::shared_ptr<AtspiElement> chosen;
    if (held.size() == 1) {
      chosen = held.front();
    } else if (held.size() > 1) {
      chosen = held[workedIn(read, held, depths(read, held))];
    }
    if (chosen) {
      // A focused pane may hold the focused element whose own event never came or came first.
      auto r = chosen->role(read);
      if (!r || !atspi::isGenericContainer(*r) || read.over()) return chosen;
      auto inside = searchFocused(read, chosen);
      return inside ? inside : chosen;
    }
  }
  if (read.over()) return nullptr;
  auto window = std::dynamic_pointer_cast<AtspiElement>(focusedWindow(read));
  return searchFocused(read, window);
}

// Which of `elements` have the text interface and what they are come in the same round as their
// states: a toolkit complains on its stderr of a caret or selection asked of an element without
// one, and the choice among focused elements goes by their roles.
std::vector<std::optional<std::vector<std::uint32_t>>> AtspiElement::describe(
    const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& elements) {
  std::vector<QDBusMessage> messages;
  for (const auto& e : elements) {
    messages.push_back(method(e->bus_, e->path_, kAccessible, QStringLiteral("GetState")));
    messages.push_back(method(e->bus_, e->path_, kAccessible, QStringLiteral("GetInterfaces")));
    messages.push_back(method(e->bus_, e->path_, kAccessible, QStringLiteral("GetRole")));
  }
  auto replies = session_->callAll(messages, read.ms());
  std::vector<std::optional<std::vector<std::uint32_t>>> states;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    states.push_back(readStates(replies[3 * i]));
    elements[i]->textual_ = listsInterface(replies[3 * i + 1], kText);
    if (isReply(replies[3 * i + 2], "u"))
      elements[i]->prefetchedRole(replies[3 * i + 2].arguments().value(0).toUInt());
  }
  return states;
}

std::size_t AtspiElement::workedIn(const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& held,
                                   const std::vector<std::optional<int>>& depth) {
  std::vector<QDBusMessage> carets;
  std::vector<std::optional<std::size_t>> caretOf(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i]->textual_ == false) continue;
    caretOf[i] = carets.size();
    carets.push_back(getProperty(held[i]->bus_, held[i]->path_, kText, QStringLiteral("CaretOffset")));
  }
  auto caretReplies = session_->callAll(carets, read.ms());
  std::vector<atspi::FocusClaim> facts;
  for (std::size_t i = 0; i < held.size(); ++i) {
    auto r = held[i]->role(read);
    const auto caret = caretOf[i] ? readIntProperty(caretReplies[*caretOf[i]]) : std::nullopt;
    facts.push_back(
        {depth[i], r && atspi::isGenericContainer(*r), caret && *caret >= 0 && r && !atspi::isSecret(*r)});
  }
  return atspi::chooseFocused(facts);
}

// How far below the application each element sits, climbing all of them together: one round
// trip per level. Absent where the climb failed or ran out of time.
std::vector<std::optional<int>> AtspiElement::depths(
    const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& elements) {
  constexpr int kDeepest = 64;
  std::vector<std::optional<int>> result(elements.size());
  std::vector<QString> at;
  std::vector<std::size_t> climbing;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    at.push_back(elements[i]->path_);
    climbing.push_back(i);
  }
  for (int level = 1; level <= kDeepest && !climbing.empty() && !read.over(); ++level) {
    std::vector<QDBusMessage> messages;
    for (std::size_t i : climbing)
      messages.push_back(getProperty(bus_, at[i], kAccessible, QStringLiteral("Parent")));
    auto replies = session_->callAll(messages, read.ms());
    std::vector<std::size_t> next;
    for (std::size_t k = 0; k < replies.size(); ++k) {
      const std::size_t i = climbing[k];
      auto ref = readRefProperty(replies[k]);
      if (!ref) continue;
      if (ref->path == kRootPath) {
        result[i] = level;
      } else {
        at[i] = ref->path;
        next.push_back(i);
      }
    }
    climbing = std::move(next);
  }
  return result;
}

// Breadth first through what is showing, one round trip per level for states and one for
// children; bounded by the read's deadline and an element count. Below a focused pane the search
// goes on inside it only: a focused element there is the one the user works in.
ElementRef AtspiElement::searchFocused(const Read& read, const std::shared_ptr<AtspiElement>& from) {
  if (!from) return nullptr;
  std::shared_ptr<AtspiElement> best;
  std::vector<std::shared_ptr<AtspiElement>> level{from};
  int visited = 0;
  while (!level.empty() && !read.over() && visited < AtspiAccessibility::kFocusSearchLimit) {
    if (level.size() > static_cast<std::size_t>(AtspiAccessibility::kFocusSearchLimit - visited)) {
      level.resize(static_cast<std::size_t>(AtspiAccessibility::kFocusSearchLimit - visited));
    }
    visited += static_cast<int>(level.size());
    std::vector<QDBusMessage> messages;
    for (const auto& e : level) {
      messages.push_back(method(e->bus_, e->path_, kAccessible, QStringLiteral("GetState")));
    }
    auto replies = session_->callAll(messages, read.ms());
    std::vector<std::shared_ptr<AtspiElement>> open;
    std::vector<std::shared_ptr<AtspiElement>> managers;
    std::vector<std::shared_ptr<AtspiElement>> focused;
    std::vector<bool> focusedManages;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      auto s = readStates(replies[i]);
      if (!s) continue;
      const bool manages = atspi::hasState(*s, atspi::kStateManagesDescendants);
      if (atspi::hasState(*s, atspi::kStateFocused)) {
        focused.push_back(level[i]);
        focusedManages.push_back(manages);
      } else if (atspi::hasState(*s, atspi::kStateShowing)) {
        (manages ? managers : open).push_back(level[i]);
      }
    }
    if (!focused.empty()) {
      // Several at one depth (a Qt editor's tab beside its text area): the one the user works in.
      std::size_t chosen = 0;
      if (focused.size() > 1) {
        describe(read, focused);
        chosen = workedIn(read, focused, std::vector<std::optional<int>>(focused.size()));
      }
      best = focused[chosen];
      // A focused pane may hold the focused paragraph; a focused field's own parts (a
      // scroll area's viewport) may say they are focused too, and are not what the user works in.
      auto r = best->role(read);
      if (!r || !atspi::isGenericContainer(*r)) return best;
      open.clear();
      managers.clear();
      (focusedManages[chosen] ? managers : open).push_back(best);
    }
    if (read.over()) break;
    // Containers that manage their descendants may hold millions of virtual children: opened
    // only when they hold few (a text document's paragraphs on screen, a short list).
    if (!managers.empty()) {
      messages.clear();
      for (const auto& e : managers) {
        messages.push_back(getProperty(e->bus_, e->path_, kAccessible, QStringLiteral("ChildCount")));
      }
      replies = session_->callAll(messages, read.ms());
      for (std::size_t i = 0; i < replies.size(); ++i) {
        auto v = readProperty(replies[i]);
        if (v && v->typeId() == QMetaType::Int && v->toInt() > 0 &&
            v->toInt() <= AtspiAccessibility::kManagedChildrenLimit) {
          open.push_back(managers[i]);
        }
      }
      if (read.over()) break;
    }
    messages.clear();
    for (const auto& e : open) {
      messages.push_back(method(e->bus_, e->path_, kAccessible, QStringLiteral("GetChildren")));
    }
    replies = session_->callAll(messages, read.ms());
    std::vector<std::shared_ptr<AtspiElement>> next;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      auto refs = readRefs(replies[i]);
      if (!refs) continue;
      for (const auto& r : *refs) next.push_back(make(r.bus, r.path, TopLevel::no));
    }
    level = std::move(next);
  }
  return best;
}

std::optional<Value> AtspiElement::attribute(std::string_view name) {
  const Read read = begin();
  if (name == kRole) {
    if (auto r = roleName(read)) return Value(std::move(*r));
    return std::nullopt;
  }
  if (name == kTitle) {
    std::lock_guard lock(mutex_);
    if (name_) {
      auto n = std::move(*name_);
      name_.reset();
      if (n) return Value(std::move(*n));
      return std::nullopt;
    }
  }
  if (name == kTitle || name == kDescription) {
    // A cell is named after its place ("C1"), not what it shows: its name is its label only where
    // its kind is known to have no text.
    if (auto r = knownRole(); r && *r == atspi::kRoleTableCell && session_->hasText(bus_, *r) != false)
      return std::nullopt;
    auto v =
        readLabel(property(read, name == kTitle ? QStringLiteral("Name") : QStringLiteral("Description")));
    if (!v) return std::nullopt;
    return Value(std::move(*v));
  }
  if (name == kValue) {
    if (auto v = value(read)) return Value(std::move(*v));
    return std::nullopt;
  }
  if (name == kSelectedText) {
    if (auto v = selectedText(read)) return Value(std::move(*v));
    return std::nullopt;
  }
  if (name == kChildren) {
    auto kids = children(read, true);
    if (!kids) return std::nullopt;
    return Value(std::vector<ElementRef>(kids->begin(), kids->end()));
  }
  if (name == kParent) {
    fetchWindow();
    if (auto p = parent(begin())) return Value(std::move(p));
    return std::nullopt;
  }
  if (name == kPosition) {
    if (auto e = extents(read, true)) return Value(Point{e->x, e->y});
    return std::nullopt;
  }
  if (name == kSize) {
    {
      std::lock_guard lock(mutex_);
      if (pendingSize_) {
        Size s{pendingSize_->width, pendingSize_->height};
        pendingSize_.reset();
        return Value(s);
      }
    }
    if (auto e = extents(read, false)) return Value(Size{e->width, e->height});
    return std::nullopt;
  }
  if (name == kFocusedWindow) {
    if (auto w = focusedWindow(read)) return Value(std::move(w));
    return std::nullopt;
  }
  if (name == kFocusedUIElement) {
    if (auto f = focusedElement(read)) return Value(std::move(f));
    return std::nullopt;
  }
  if (name == kWindows) {
    if (auto w = windows(read)) return Value(std::move(*w));
    return std::nullopt;
  }
  return std::nullopt;
}

bool AtspiElement::setAttribute(std::string_view name, const Value& value) {
  // AT-SPI has no per-application switch for this; the nearest one, org.a11y.Status
  // ScreenReaderEnabled, is the desktop's saved screen-reader setting, which a read must never
  // touch. Accepted and left as a no-op.
  return name == kManualAccessibility && std::holds_alternative<bool>(value);
}

}  // namespace tarvo::ax
