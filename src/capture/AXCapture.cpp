/*
 * Reads on-screen text through the accessibility tree, trying wider sources until one is good
 * enough. `capture` sets one deadline, finds the application and its window, and tries the
 * selection first. `walkFocusedRegion` then climbs from the focused element to its window, lets
 * `plan` and `qualifying` choose panes by geometry, and walks them in turn; if none is accepted,
 * the whole window is walked. Both walks go through `walkSubtree` and `joinedText`. How the text
 * was found is kept in one process-wide record behind a mutex, cleared when `capture` starts.
 */
#include "capture/AXCapture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "support/Text.h"

namespace tarvo {

namespace {

using Frame = AXCapture::FocusedRegionAncestor::Frame;
using TiledPosition = AXCapture::FocusedRegionAncestor::TiledPosition;
using ChainNode = AXCapture::FocusedRegionAncestor::ChainNode;

// `outcome` is also set when no pane wins, while `source` stays empty until a walk's text is
// accepted, and `winner` until a pane's is. Every access to the values takes `mutex`.
struct Diagnostics {
  std::mutex mutex;
  AXCapture::WalkCounters counters;
  std::optional<AXCapture::WalkSource> source;
  AXCapture::RegionOutcome outcome;
  std::optional<AXCapture::RegionWinner> winner;
};

// A function-local static is built on first use, and the language guarantees that threads arriving
// together build it once.
Diagnostics& diagnostics() {
  static Diagnostics d;
  return d;
}

// Used on the ways out of the region walk that yield no text; counters, source and winner stay as
// they were.
void recordOutcome(std::int64_t qualifying, bool timedOut) {
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  d.outcome = {qualifying, timedOut};
}

// Linear search beats a hash set for seven short names and needs no start-up.
constexpr std::array<std::string_view, 7> kTextRoles = {"AXStaticText", "AXTextField", "AXTextArea", "AXLink",
                                                        "AXHeading",    "AXCell",      "AXButton"};
// AXTextArea stands in both lists: its own text is gathered, and it can also be planned as a pane.
constexpr std::array<std::string_view, 4> kContainerRoles = {"AXScrollArea", "AXWebArea", "AXTextArea",
                                                             "AXGroup"};

bool within(double a, double b, double tolerance) {
  return std::abs(a - b) <= tolerance;  // false for NaN
}

// The tolerance applies to each value alone: with 8, an x of 0 matches 8 but not 9, and right
// edges may differ by up to 16 because x and width can both be off.
bool frameMatches(const Frame& a, const Frame& b, double tolerance) {
  return within(a.x, b.x, tolerance) && within(a.y, b.y, tolerance) && within(a.width, b.width, tolerance) &&
         within(a.height, b.height, tolerance);
}

// Both halves are needed; when the position can't be read, the call for the size is saved.
std::optional<Frame> readFrame(ax::Element& element) {
  auto position = element.point(ax::kPosition);
  if (!position) return std::nullopt;
  auto size = element.size(ax::kSize);
  if (!size) return std::nullopt;
  return Frame{position->x, position->y, size->width, size->height};
}

// Inclusive, so that an element of no width or height on the window's edge is still inside. A
// negative size is no place at all (GTK's answer for an element without one).
bool outside(const Frame& f, const Frame& window) {
  if (f.width < 0 || f.height < 0) return false;
  // For a window from x 0 to 1000, an element that starts at 1000 is kept and one that starts at
  // 1001 is outside.
  return f.x + f.width < window.x || f.x > window.x + window.width || f.y + f.height < window.y ||
         f.y > window.y + window.height;
}

bool isAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool linesEqual(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Different ASCII texts are never canonically equivalent; skip the normaliser for them.
  if (isAscii(a) && isAscii(b)) return false;
  return text::nfcEqual(a, b);
}

}  // namespace

// Returns a copy made under the lock. Each getter locks on its own, so two getters called in a row
// may straddle a reset or a new result.
AXCapture::WalkCounters AXCapture::lastWalkCounters() {
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  return d.counters;
}

std::optional<AXCapture::WalkSource> AXCapture::lastWalkSource() {
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  return d.source;
}

AXCapture::RegionOutcome AXCapture::lastRegionOutcome() {
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  return d.outcome;
}

std::optional<AXCapture::RegionWinner> AXCapture::lastRegionWinner() {
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  return d.winner;
}

void AXCapture::resetDiagnostics() {
  auto& d = diagnostics();
  std::lock_guard lock(d.mutex);
  d.counters = {};
  d.source.reset();
  d.outcome = {};
  d.winner.reset();
}

// Accessibility, workspace and clock are held by reference and must outlive the reader; only the
// sleep function is owned.
AXCapture::AXCapture(ax::Accessibility& accessibility, Workspace& workspace, const Clock& clock, Sleep sleep)
    : accessibility_(accessibility), workspace_(workspace), clock_(clock), sleep_(std::move(sleep)) {}

void AXCapture::sleep(Seconds s) const {
  if (sleep_) {
    sleep_(s);
  } else {
    std::this_thread::sleep_for(s);
  }
}

bool AXCapture::isTextRole(std::string_view role) {
  return std::find(kTextRoles.begin(), kTextRoles.end(), role) != kTextRoles.end();
}

bool AXCapture::isRegionContainerRole(std::string_view role) {
  return std::find(kContainerRoles.begin(), kContainerRoles.end(), role) != kContainerRoles.end();
}

// ---- subtree walk ----

bool AXCapture::hasZeroSize(ax::Element& element) {
  // A size that can't be read counts as not zero, so the element's text is still taken.
  auto size = element.size(ax::kSize);
  return size && (size->width == 0 || size->height == 0);
}

// A button is asked for its title alone. For other roles the first non-empty answer wins, and an
// empty string counts as missing: value "" with title "Inbox" gives "Inbox".
std::optional<std::string> AXCapture::elementText(ax::Element& element, std::string_view role) {
  if (role == "AXButton") {
    auto title = element.text(ax::kTitle);
    if (title && !title->empty()) return title;
    return std::nullopt;
  }
  for (auto name : {ax::kValue, ax::kTitle, ax::kDescription}) {
    auto value = element.text(name);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

// Goes depth first, parent before children, so the lines come out in tree order. Running out of
// time is not reported: what was gathered stays in `lines`, and the callers use it as it stands.
// The root has depth 0 and depth `kMaxDepth` is still visited, which makes up to 41 levels.
void AXCapture::walkSubtree(ax::Element& element, int depth, Deadline deadline,
                            std::vector<std::string>& lines, WalkCounters& counters,
                            const std::optional<Frame>& window) const {
  if (depth > kMaxDepth || now() >= deadline) return;
  if (depth == 0) element.willReadSubtree(std::chrono::duration_cast<Seconds>(deadline - now()));
  ++counters.visited;

  auto role = element.text(ax::kRole);
  const bool textRole = role && isTextRole(*role);
  // GTK parks hidden widgets far outside every window. Only a text element's place is asked: a
  // container's is one more call for each element of the walk.
  const auto frame = window && textRole ? readFrame(element) : std::nullopt;
  // Leaves the children unread as well. The element is counted in `visited` but in none of the
  // other counters.
  if (frame && outside(*frame, *window)) return;
  if (!textRole) {
    // This chain only decides on the element's own text. Elements without a text role and those of
    // zero size are still walked into, since their children may hold text.
    ++counters.role;
  } else if (frame ? frame->width == 0 || frame->height == 0 : hasZeroSize(element)) {
    ++counters.zero;
  } else if (auto text = elementText(element, *role); text && !text->empty()) {
    lines.push_back(std::move(*text));
    ++counters.text;
  }

  auto children = element.elements(ax::kChildren);
  if (!children) return;
  // Children past the limit are never visited, only counted: three too many add 3 to `capped`.
  std::size_t considered = children->size();
  if (considered > kMaxChildren) {
    counters.capped += static_cast<std::int64_t>(considered - kMaxChildren);
    considered = kMaxChildren;
  }
  for (std::size_t i = 0; i < considered; ++i) {
    // Ends the loop at once instead of entering each remaining child just to return.
    if (now() >= deadline) return;
    walkSubtree(*(*children)[i], depth + 1, deadline, lines, counters, window);
  }
}

// Compares with the last kept line only, so a text that returns later survives: A, A, B, A becomes
// A, B, A.
std::vector<std::string> AXCapture::removingConsecutiveDuplicates(std::vector<std::string> lines) {
  std::vector<std::string> kept;
  kept.reserve(lines.size());
  for (auto& line : lines) {
    if (!kept.empty() && linesEqual(kept.back(), line)) continue;
    kept.push_back(std::move(line));
  }
  return kept;
}

std::string AXCapture::joinedText(std::vector<std::string> lines) {
  auto kept = removingConsecutiveDuplicates(std::move(lines));
  // Reserves the exact size, one line feed between neighbours: "ab", "ab", "c" keeps two lines, so
  // 1 + 3 = 4 bytes.
  std::size_t total = kept.empty() ? 0 : kept.size() - 1;
  for (const auto& line : kept) total += line.size();
  std::string joined;
  joined.reserve(total);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += kept[i];
  }
  return joined;
}

// ---- focused region: plan and qualifying ----

std::vector<AXCapture::FocusedRegionAncestor::Planned> AXCapture::FocusedRegionAncestor::plan(
    const std::vector<ChainNode>& chain, int windowIndex, const ChildrenReader& children, std::size_t limit) {
  std::vector<Planned> planned;
  // Index 0 means the focused element is the window itself, with no pane in between. The upper
  // bound also keeps `chain[i + 1]` below in range.
  if (windowIndex <= 0 || static_cast<std::size_t>(windowIndex) >= chain.size()) return planned;
  if (!chain[windowIndex].frame) return planned;
  const Frame window = *chain[windowIndex].frame;

  // In a window of 1000 by 800, a large pane is 400 to 960 wide and at least 400 high.
  auto large = [&](const Frame& f) {
    return f.width >= 0.4 * window.width && f.width <= window.width - 40 && f.height >= 0.5 * window.height;
  };

  // Goes from the focused element outward, and each level adds at most one candidate, so the order
  // of the result is innermost first.
  for (int i = 0; i < windowIndex && planned.size() < limit; ++i) {
    const ChainNode& node = chain[i];
    if (!node.frame) continue;
    const Frame f = *node.frame;
    const auto& parentFrame = chain[i + 1].frame;
    // A tile shares its parent's width with something else. In a parent of 1000 by 800 it is 40 to
    // 960 wide and at least 400 high; at 970 it practically fills the parent and goes to the role
    // test instead.
    const bool tile = parentFrame && f.width >= 40 && f.width <= parentFrame->width - 40 &&
                      f.height >= 0.5 * parentFrame->height;
    if (tile) {
      const double parentRight = parentFrame->x + parentFrame->width;
      auto nearRight = [&](const Frame& c) { return within(c.x + c.width, parentRight, 8); };
      if (nearRight(f) && large(f)) {
        planned.push_back({{node.role, f, TiledPosition::rightmost, true}, Ancestor{i}});
        continue;
      }
      // The focus may sit in a narrow list beside the main pane. The first sibling that is large
      // and ends within 8 of the parent's right edge is then planned in place of the tile, which
      // is not planned itself, whatever its role.
      auto siblings = children(i + 1);
      if (!siblings) continue;
      for (std::size_t k = 0; k < siblings->size(); ++k) {
        const Frame c = (*siblings)[k].frame.value_or(Frame{});
        if (large(c) && nearRight(c)) {
          planned.push_back(
              {{(*siblings)[k].role, c, TiledPosition::rightmost, true}, Sibling{i, static_cast<int>(k)}});
          break;
        }
      }
    } else if (isRegionContainerRole(node.role)) {
      // `qualifying` looks at this flag for window-sized frames only, so the children are read
      // just for those. If they can't be read, the flag stays true and the window-sized candidate
      // drops out there.
      bool onlyChild = true;
      if (frameMatches(f, window, 8)) {
        if (auto siblings = children(i + 1)) onlyChild = siblings->size() < 2;
      }
      planned.push_back({{node.role, f, TiledPosition::none, onlyChild}, Ancestor{i}});
    }
  }
  return planned;
}

std::vector<std::size_t> AXCapture::FocusedRegionAncestor::qualifying(
    const std::vector<Candidate>& candidates, const Frame& window, double tolerance) {
  // Candidates come innermost first, so the last match is the outermost window-sized one.
  std::optional<std::size_t> lastWindowSized;
  for (std::size_t j = 0; j < candidates.size(); ++j) {
    if (frameMatches(candidates[j].frame, window, tolerance)) lastWindowSized = j;
  }
  std::vector<std::size_t> result;
  for (std::size_t j = 0; j < candidates.size(); ++j) {
    const Candidate& c = candidates[j];
    bool eligible = false;
    switch (c.tiledPosition) {
      case TiledPosition::rightmost:
        eligible = true;
        break;
      case TiledPosition::nonRightmost:
        eligible = false;
        break;
      case TiledPosition::none:
        eligible = isRegionContainerRole(c.role);
        break;
    }
    if (!eligible) continue;
    const bool windowSized = frameMatches(c.frame, window, tolerance);
    // A window-sized container says little about where the focus is, so it needs a sibling and
    // must not be the outermost of its kind. If candidates 1 and 3 are both window-sized and have
    // siblings, 1 qualifies and 3 does not.
    if (!windowSized || (!c.isOnlyChild && lastWindowSized != j)) result.push_back(j);
  }
  return result;
}

// ---- focused region walk ----

std::optional<std::pair<std::string, bool>> AXCapture::walkFocusedRegion(const ax::ElementRef& focused,
                                                                         Deadline regionDeadline) const {
  std::vector<ax::ElementRef> elements;
  std::vector<std::string> roles;
  ax::ElementRef current = focused;
  // `elements` and `roles` grow in step, so one index serves both, and later `nodes` too. The cap
  // ends the climb when the parents never lead to a window.
  while (current && elements.size() < kMaxChain) {
    if (now() >= regionDeadline) {
      recordOutcome(0, true);
      return std::nullopt;
    }
    std::string role = current->text(ax::kRole).value_or("");
    elements.push_back(current);
    roles.push_back(role);
    if (role == "AXWindow") break;
    current = current->element(ax::kParent);
  }

  auto windowIt = std::find(roles.begin(), roles.end(), "AXWindow");
  if (windowIt == roles.end()) {
    recordOutcome(0, false);
    return std::nullopt;
  }
  const int w = static_cast<int>(windowIt - roles.begin());
  // Panes are judged by their size relative to the window, so without its frame there is nothing
  // to measure against.
  auto windowFrame = readFrame(*elements[w]);
  if (!windowFrame) {
    recordOutcome(0, false);
    return std::nullopt;
  }

  std::vector<ChainNode> nodes;
  nodes.reserve(elements.size());
  for (std::size_t k = 0; k < elements.size(); ++k) {
    if (now() >= regionDeadline) {
      recordOutcome(0, true);
      return std::nullopt;
    }
    nodes.push_back({roles[k], readFrame(*elements[k])});
  }

  // `plan` sees only roles and frames and names a sibling by its index. The element references are
  // kept here so that the index can be turned back into an element afterwards.
  std::map<int, std::vector<ax::ElementRef>> childrenCache;
  auto childrenOfAncestor = [&](int a) -> std::optional<std::vector<ChainNode>> {
    if (now() >= regionDeadline) return std::nullopt;
    auto kids = elements[a]->elements(ax::kChildren);
    if (!kids) return std::nullopt;
    auto& cached = childrenCache[a] = std::move(*kids);
    std::vector<ChainNode> result;
    result.reserve(cached.size());
    for (const auto& child : cached) {
      // Each child costs several calls, so the time is checked between them. A half-read list is
      // given up, and `plan` goes on as if the children could not be read.
      if (now() >= regionDeadline) return std::nullopt;
      result.push_back({child->text(ax::kRole).value_or(""), readFrame(*child)});
    }
    return result;
  };

  auto planned = FocusedRegionAncestor::plan(nodes, w, childrenOfAncestor, kPlanLimit);

  std::vector<FocusedRegionAncestor::Candidate> candidates;
  std::vector<ax::ElementRef> candidateElements;
  for (const auto& entry : planned) {
    ax::ElementRef element;
    if (auto* ancestor = std::get_if<FocusedRegionAncestor::Ancestor>(&entry.source)) {
      element = elements[ancestor->index];
    } else {
      // `ofAncestor` is the chain index of the tile, while the children were read from its parent;
      // hence the + 1 in the look-up.
      const auto& sibling = std::get<FocusedRegionAncestor::Sibling>(entry.source);
      auto it = childrenCache.find(sibling.ofAncestor + 1);
      if (it == childrenCache.end() || sibling.index < 0 ||
          static_cast<std::size_t>(sibling.index) >= it->second.size()) {
        continue;
      }
      element = it->second[sibling.index];
    }
    candidates.push_back(entry.candidate);
    candidateElements.push_back(std::move(element));
  }

  const auto q = FocusedRegionAncestor::qualifying(candidates, *windowFrame, kTolerance);
  const auto qualifyingCount = static_cast<std::int64_t>(q.size());
  const Frame& window = *windowFrame;

  // Tries the panes innermost first. They all share one deadline, so time spent on a rejected pane
  // is gone for the next.
  for (std::size_t p = 0; p < q.size(); ++p) {
    const auto& c = candidates[q[p]];
    if (now() >= regionDeadline) {
      recordOutcome(qualifyingCount, true);
      return std::nullopt;
    }
    std::vector<std::string> lines;
    WalkCounters counters;
    walkSubtree(*candidateElements[q[p]], 0, regionDeadline, lines, counters, window);
    std::string text = joinedText(std::move(lines));

    bool accepted = false;
    bool admitted = false;
    // Position or size alone is enough for a rightmost, window-sized or large pane, however little
    // text it gives. Any other must prove itself by length: in a window of 1000 by 800, a pane 300
    // wide needs 400 characters.
    if (c.tiledPosition == TiledPosition::rightmost) {
      accepted = true;
    } else if (c.tiledPosition == TiledPosition::none && frameMatches(c.frame, window, kTolerance)) {
      accepted = admitted = true;
    } else if (c.tiledPosition == TiledPosition::none && c.frame.width >= 0.4 * window.width &&
               c.frame.width <= window.width - 40 && c.frame.height >= 0.5 * window.height) {
      accepted = admitted = true;
    } else if (text::graphemeCountUpTo(text, kRegionTextAdmits) >= kRegionTextAdmits) {
      accepted = true;
    }
    if (!accepted) continue;

    {
      // Only the accepted pane's counters are published; those of rejected panes are dropped. `p`
      // is the rank among the qualifying candidates, not the index in `candidates`.
      auto& d = diagnostics();
      std::lock_guard lock(d.mutex);
      d.counters = counters;
      d.source = WalkSource::region;
      d.outcome = {qualifyingCount, false};
      d.winner = RegionWinner{static_cast<std::int64_t>(p), c.role, c.frame, c.tiledPosition, admitted};
    }
    // A pane that got in by the length of its text alone is returned as not identified.
    const bool identified = c.tiledPosition == TiledPosition::rightmost || admitted;
    return std::make_pair(std::move(text), identified);
  }
  recordOutcome(qualifyingCount, false);
  return std::nullopt;
}

// Asks before it looks at the clock, so there is one attempt even when the deadline has passed. A
// sleep may overrun the deadline by up to one poll interval.
ax::ElementRef AXCapture::waitForFocusedWindow(ax::Element& application, Deadline deadline) const {
  for (;;) {
    if (auto window = application.element(ax::kFocusedWindow)) return window;
    if (now() >= deadline) return nullptr;
    sleep(Seconds(kFocusPoll));
  }
}

ax::ElementRef AXCapture::frontWindow(ax::Element& application) {
  auto windows = application.elements(ax::kWindows);
  return windows && !windows->empty() ? windows->front() : nullptr;
}

// ---- the reader ----

namespace {

// The test is negated because every comparison with NaN is false: `seconds <= 0` would let NaN
// through. With -1 the result is `from` itself, and infinity is cut to the upper limit.
AXCapture::Deadline later(AXCapture::Deadline from, double seconds) {
  // A budget that is negative, not a number or absurdly long must not overflow the clock.
  if (!(seconds > 0)) seconds = 0;
  seconds = std::min(seconds, 86400.0);
  return from + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(seconds));
}

}  // namespace

std::optional<Capture> AXCapture::capture(Seconds timeout) {
  // Comes before the first early return, so a failed capture can't show the diagnostics of the one
  // before.
  resetDiagnostics();
  // The budget counts from the press: the steps before the walk take their share of it.
  const Deadline deadline = later(now(), timeout.count());
  if (!accessibility_.isProcessTrusted()) return std::nullopt;
  // The region walk and the window walk read many of the same elements.
  const auto scope = accessibility_.beginRead();
  auto app = target_ ? workspace_.runningApplication(*target_) : workspace_.frontmostApplication();
  if (!app) return std::nullopt;

  // A busy registry can be slow to name the application: the look-up waits only what is left.
  auto application = accessibility_.applicationElement(static_cast<pid_t>(app->pid),
                                                       std::chrono::duration_cast<Seconds>(deadline - now()));
  if (!application) return std::nullopt;
  application->setMessagingTimeout(kMessagingTimeout);
  // The walk looks at its deadline between calls only: a call started just before it would wait
  // out its whole messaging time-out, and the screenshot after the read would start late.
  application->setReadDeadline(std::chrono::duration_cast<Seconds>(deadline - now()));
  (void)application->setAttribute(ax::kManualAccessibility, true);

  // An application that is not in front has no focused window; its front-most one is what it shows.
  const Deadline focusDeadline = std::min(later(now(), kFocusWait), deadline);
  ax::ElementRef window =
      target_ ? frontWindow(*application) : waitForFocusedWindow(*application, focusDeadline);

  // The fields shared by all three kinds of result; each way out copies it and adds its own text.
  Capture base;
  base.appName = text::sanitizeUtf8(!app->localizedName.empty() ? app->localizedName
                                    : !app->bundleID.empty()    ? app->bundleID
                                                                : std::string("Unknown"));
  base.bundleID = text::sanitizeUtf8(app->bundleID);
  if (window) base.windowTitle = text::sanitizeUtf8(window->text(ax::kTitle).value_or(""));
  base.path = CapturePath::ax;

  ax::ElementRef focused = application->element(ax::kFocusedUIElement);

  if (focused) {
    if (auto selection = focused->text(ax::kSelectedText)) {
      // Cleaned before it is counted, so the threshold applies to the text that is returned. A
      // shorter selection is ignored and the search goes on with the pane.
      std::string clean = text::sanitizeUtf8(*selection);
      if (text::graphemeCountUpTo(clean, kSelectionThreshold) >= kSelectionThreshold) {
        Capture result = base;
        result.text = std::move(clean);
        result.selectionOnly = true;
        return result;
      }
    }
  }

  // Leaves part of the time for the window walk: with 2 seconds left, the region may use 1. Once
  // the deadline has passed, the region gets that same deadline and gives up at its first check.
  const Deadline current = now();
  const Deadline regionDeadline =
      current >= deadline
          ? deadline
          : std::min(
                current + std::chrono::duration_cast<Deadline::duration>((deadline - current) * kRegionShare),
                deadline);

  // Needs no `window`: the region walk finds its own by climbing the parents, so it can succeed
  // where the look-up above found none.
  if (focused) {
    if (auto region = walkFocusedRegion(focused, regionDeadline)) {
      Capture result = base;
      result.text = text::sanitizeUtf8(region->first);
      result.focusedPaneIdentified = region->second;
      return result;
    }
  }

  if (!window || now() >= deadline) return std::nullopt;
  std::vector<std::string> lines;
  WalkCounters counters;
  // If the window's frame can't be read, no element counts as outside and all of the tree is
  // walked.
  walkSubtree(*window, 0, deadline, lines, counters, readFrame(*window));
  std::string joined = text::sanitizeUtf8(joinedText(std::move(lines)));
  // Too little text is treated as a failed read. It returns before the counters and source are
  // stored, so these stay cleared, while the region's outcome remains.
  if (text::graphemeCountUpTo(joined, kWindowThreshold) < kWindowThreshold) return std::nullopt;
  {
    auto& d = diagnostics();
    std::lock_guard lock(d.mutex);
    d.counters = counters;
    // Tells apart a focused element that led to no accepted pane and the lack of any focused
    // element.
    d.source = focused ? WalkSource::windowNoRegion : WalkSource::windowNoFocus;
  }
  Capture result = base;
  result.text = std::move(joined);
  return result;
}

void requestAccessibilityPermission(ax::Accessibility& accessibility) {
  if (accessibility.isProcessTrusted()) return;
  (void)accessibility.requestTrust();
}

}  // namespace tarvo
