#pragma once
// The accessibility reader: the user's selection when it is long enough, else the pane that holds
// the keyboard focus, else the whole focused window, read within the caller's time budget. After
// every call it leaves process-wide diagnostics of how the text was found (the capture gate lets
// one capture run at a time; a small lock keeps the values whole for readers on other threads).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Capture.h"
#include "core/ReaderDiagnostics.h"
#include "platform/ax/Accessibility.h"
#include "platform/workspace/Workspace.h"
#include "support/Clock.h"
#include "support/Types.h"

namespace tarvo {

class AXCapture final : public CaptureSource {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  // Blocks the calling thread; tests hand in one that moves a ManualClock.
  using Sleep = std::function<void(Seconds)>;

  static constexpr float kMessagingTimeout = 0.3f;
  static constexpr double kFocusWait = 0.15;
  static constexpr double kFocusPoll = 0.015;
  static constexpr std::size_t kSelectionThreshold = 80;
  static constexpr std::size_t kWindowThreshold = 80;
  static constexpr double kRegionShare = 0.5;
  static constexpr int kMaxDepth = 40;
  static constexpr std::size_t kMaxChildren = ax::kChildrenLimit;
  static constexpr std::size_t kMaxChain = 41;
  static constexpr std::size_t kPlanLimit = 24;
  static constexpr double kTolerance = 8;
  static constexpr std::size_t kRegionTextAdmits = 400;

  // The diagnostics' values live below the reader, so saved-capture headers need not link it.
  using WalkCounters = AXWalkCounters;
  using WalkSource = AXWalkSource;
  static std::string_view rawValue(WalkSource source) { return tarvo::rawValue(source); }
  static std::optional<WalkSource> walkSourceFromRaw(std::string_view raw) {
    return axWalkSourceFromRaw(raw);
  }

  // Value types of the focused region walk.
  struct FocusedRegionAncestor {
    FocusedRegionAncestor() = delete;

    using Frame = AXRegionFrame;
    using TiledPosition = AXTiledPosition;
    struct ChainNode {
      std::string role;
      std::optional<Frame> frame;
      bool operator==(const ChainNode&) const = default;
    };
    struct Candidate {
      std::string role;
      Frame frame;
      TiledPosition tiledPosition = TiledPosition::none;
      bool isOnlyChild = true;
      bool operator==(const Candidate&) const = default;
    };
    struct Ancestor {
      int index = 0;
      bool operator==(const Ancestor&) const = default;
    };
    struct Sibling {
      int ofAncestor = 0;
      int index = 0;
      bool operator==(const Sibling&) const = default;
    };
    using Source = std::variant<Ancestor, Sibling>;
    struct Planned {
      Candidate candidate;
      Source source;
      bool operator==(const Planned&) const = default;
    };
    using ChildrenReader = std::function<std::optional<std::vector<ChainNode>>(int chainIndex)>;

    // Candidate panes from the focused element outward, at most `limit` of them.
    static std::vector<Planned> plan(const std::vector<ChainNode>& chain, int windowIndex,
                                     const ChildrenReader& children, std::size_t limit);
    // Indices of the candidates that qualify, ascending.
    static std::vector<std::size_t> qualifying(const std::vector<Candidate>& candidates, const Frame& window,
                                               double tolerance);
  };

  using RegionOutcome = AXRegionOutcome;
  using RegionWinner = AXRegionWinner;

  // Diagnostics of the last call (reset at the start of every call).
  static WalkCounters lastWalkCounters();
  static std::optional<WalkSource> lastWalkSource();
  static RegionOutcome lastRegionOutcome();
  static std::optional<RegionWinner> lastRegionWinner();
  static void resetDiagnostics();

  AXCapture(ax::Accessibility& accessibility, Workspace& workspace, const Clock& clock = Clock::system(),
            Sleep sleep = {});

  // From now on reads the application of process `pid` and its front-most window, whether or not
  // it is in front, instead of the frontmost application and its focused window.
  void aimAt(int pid) { target_ = pid; }

  // Selection (>= 80 characters), else the focused pane, else the whole window (>= 80
  // characters); none when nothing qualifies. Runs on the calling worker thread.
  std::optional<Capture> capture(Seconds timeout) override;

  // The window walk and the region walk, usable on their own (the benchmark and the tests).
  // With `window`, an element that lies wholly outside it is not on screen: it gives no text and
  // is not walked into.
  void walkSubtree(ax::Element& element, int depth, Deadline deadline, std::vector<std::string>& lines,
                   WalkCounters& counters, const std::optional<AXRegionFrame>& window = std::nullopt) const;
  // Text of the pane that holds `focused`, and whether that pane was identified for sure.
  std::optional<std::pair<std::string, bool>> walkFocusedRegion(const ax::ElementRef& focused,
                                                                Deadline regionDeadline) const;
  ax::ElementRef waitForFocusedWindow(ax::Element& application, Deadline deadline) const;
  // The application's front-most window in the stacking order; null when it has none.
  static ax::ElementRef frontWindow(ax::Element& application);

  static std::optional<std::string> elementText(ax::Element& element, std::string_view role);
  static bool hasZeroSize(ax::Element& element);
  static std::vector<std::string> removingConsecutiveDuplicates(std::vector<std::string> lines);
  // Duplicate removal and the line-feed join in one step.
  static std::string joinedText(std::vector<std::string> lines);
  static bool isTextRole(std::string_view role);
  static bool isRegionContainerRole(std::string_view role);

 private:
  Deadline now() const { return clock_.monotonic(); }
  void sleep(Seconds s) const;

  ax::Accessibility& accessibility_;
  Workspace& workspace_;
  const Clock& clock_;
  Sleep sleep_;
  std::optional<int> target_;
};

// Asks the system to let this process read other applications (nothing when already allowed).
// Called on the main thread by onboarding and settings; a grant is seen by checking again later.
void requestAccessibilityPermission(ax::Accessibility& accessibility);

}  // namespace tarvo
