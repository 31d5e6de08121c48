// CPU time per element of the accessibility walks over an in-memory tree of 5,000 elements: the
// whole-window subtree walk, and the focused region walk (chain, plan, and the walk of the chosen
// pane). The tree stands in for an application; what is measured is our own work per element.
#include <time.h>

#include <cstdio>
#include <string>

#include "capture/AXCapture.h"
#include "platform/ax/FakeAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

using namespace tarvo;

namespace {

// Builds one synthetic element tree, walks it 200 times in each of two ways through the same
// reader, and prints microseconds per visited element. Both timings are differences between two
// readings of this process's CPU clock, so time spent waiting or given to other processes doesn't
// count. The second walk starts from the row that the builder remembered as focused, and the last
// figure combines both loops.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Tree {
  std::shared_ptr<ax::FakeElement> window;
  std::shared_ptr<ax::FakeElement> focused;
  int elements = 0;
};

Tree build(ax::FakeAccessibility& fake) {
  Tree t;
  // A null parent makes a root through the fake itself. Creating elements only through here keeps
  // the count right: 4 containers, 196 sidebar rows and 40 sections of 120 (group, heading, 118
  // lines) make 5,000.
  auto add = [&](const std::shared_ptr<ax::FakeElement>& parent, const std::string& role) {
    auto e = parent ? parent->addChild() : fake.newElement();
    e->set(ax::kRole, role);
    ++t.elements;
    return e;
  };
  t.window = add(nullptr, "AXWindow");
  t.window->setFrame(0, 0, 1200, 800);
  t.window->set(ax::kTitle, std::string("Benchmark"));
  auto split = add(t.window, "AXSplitGroup");
  split->setFrame(0, 0, 1200, 800);
  auto sidebar = add(split, "AXGroup");
  sidebar->setFrame(0, 0, 300, 800);
  auto content = add(split, "AXScrollArea");
  content->setFrame(300, 0, 900, 800);
  for (int i = 0; i < 196; ++i) {
    auto row = add(sidebar, "AXStaticText");
    row->setFrame(10, 20.0 * i, 280, 20);
    row->set(ax::kValue, "Folder " + std::to_string(i));
    if (i == 3) t.focused = row;
  }
  for (int s = 0; s < 40; ++s) {
    auto section = add(content, "AXGroup");
    section->setFrame(310, 100.0 * s, 880, 100);
    auto heading = add(section, "AXHeading");
    heading->setFrame(310, 100.0 * s, 400, 24);
    heading->set(ax::kValue, "Section " + std::to_string(s));
    for (int i = 0; i < 118; ++i) {
      // Indexes 9, 19 and so on to 109 become buttons, so a section has 11 buttons, whose text is
      // in the title, and 107 texts, whose text is in the value.
      auto line = add(section, i % 10 == 9 ? "AXButton" : "AXStaticText");
      line->setFrame(310, 100.0 * s + i, 600, 18);
      if (i % 10 == 9) {
        line->set(ax::kTitle, "Action " + std::to_string(i));
      } else {
        line->set(ax::kValue, "Line " + std::to_string(i) + " of section " + std::to_string(s) +
                                  ", with a sentence of ordinary length to read.");
      }
    }
  }
  return t;
}

}  // namespace

int main() {
  ax::FakeAccessibility fake;
  fake.recordReads = false;
  FakeWorkspace workspace;
  Tree tree = build(fake);
  AXCapture reader(fake, workspace);
  // An hour away, so the deadline should not cut a walk short and skew the figures.
  const auto far = std::chrono::steady_clock::now() + std::chrono::hours(1);

  // Subtree walk of the whole window.
  const int rounds = 200;
  std::int64_t visited = 0;
  std::size_t chars = 0;
  double start = cpuSeconds();
  for (int r = 0; r < rounds; ++r) {
    // Lines and counters are made anew each round, because the join below consumes the lines and
    // the total adds one walk's count at a time.
    std::vector<std::string> lines;
    AXCapture::WalkCounters counters;
    reader.walkSubtree(*tree.window, 0, far, lines, counters);
    chars += AXCapture::joinedText(std::move(lines)).size();
    visited += counters.visited;
  }
  // Joining the text is inside the timed span. For example, 0.8 s over 1,000,000 visits gives 0.8
  // us.
  const double subtreeUs = (cpuSeconds() - start) * 1e6 / static_cast<double>(visited);
  std::printf("tree: %d elements; subtree walk visited %lld per round (%zu bytes of text)\n", tree.elements,
              static_cast<long long>(visited / rounds), chars / rounds);
  std::printf("subtreeWalk: %.2f us/element\n", subtreeUs);

  // Focused region walk from a sidebar row: the content pane is planned, walked and accepted.
  std::int64_t regionVisited = 0;
  start = cpuSeconds();
  for (int r = 0; r < rounds; ++r) {
    auto result = reader.walkFocusedRegion(tree.focused, far);
    if (!result) {
      std::printf("region walk gave nothing\n");
      return 1;
    }
    // Read right after its own walk, before the next round's walk replaces the counters.
    regionVisited += AXCapture::lastWalkCounters().visited;
  }
  const double regionUs = (cpuSeconds() - start) * 1e6 / static_cast<double>(regionVisited);
  std::printf("regionWalk: %.2f us/element (%lld elements of the chosen pane per round)\n", regionUs,
              static_cast<long long>(regionVisited / rounds));

  // Weights each figure by its visits: 1 us over 1,000,000 and 2 us over 500,000 give 1.33, not
  // 1.5.
  const double overall =
      (subtreeUs * static_cast<double>(visited) + regionUs * static_cast<double>(regionVisited)) /
      static_cast<double>(visited + regionVisited);
  std::printf("axWalk: %.1f us/element (goal < 2 us)\n", overall);
  return 0;
}
