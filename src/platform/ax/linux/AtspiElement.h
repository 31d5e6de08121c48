#pragma once
// An element of an application's accessible tree, read over the accessibility bus.
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ax/Accessibility.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/ax/linux/AtspiSession.h"

namespace tarvo::ax {

using SteadyClock = std::chrono::steady_clock;

// Children whose role (and, for text roles, extents and text) a children read fetches ahead.
inline constexpr std::size_t kPrefetchLimit = kChildrenLimit;
// Elements below one fetched ahead for a walk of its whole subtree; the share of the walk's time
// that fetch may take (a fetch that cannot finish leaves the walk time to read what it got) and
// its longest time whatever the walk's own bound.
inline constexpr std::size_t kSubtreeLimit = 5000;
inline constexpr double kSubtreeTimeShare = 0.8;
inline constexpr double kSubtreeTimeLimit = 5.0;
// A read deadline further off than this is held to it, so the clock cannot overflow.
inline constexpr double kLongestDeadline = 86400.0;

class AtspiLookAhead;

class AtspiElement final : public Element, public std::enable_shared_from_this<AtspiElement> {
  friend class AtspiLookAhead;

 public:
  enum class TopLevel { unknown, yes, no };

  // When the calls of one read must have ended: each waits only the time left.
  struct Read {
    SteadyClock::time_point deadline;
    int ms() const {
      return atspi::milliseconds(std::chrono::duration<double>(deadline - SteadyClock::now()).count());
    }
    bool over() const { return SteadyClock::now() >= deadline; }
  };

  AtspiElement(std::shared_ptr<AtspiSession> session, QString bus, QString path, float timeout,
               TopLevel topLevel, SteadyClock::time_point deadline = SteadyClock::time_point::max())
      : session_(std::move(session)),
        bus_(std::move(bus)),
        path_(std::move(path)),
        timeout_(timeout),
        deadline_(deadline),
        topLevel_(topLevel) {}

  // The end of a read deadline set `within` from now.
  static SteadyClock::time_point deadlineIn(Seconds within) {
    const double left = within.count() > 0 ? std::min(within.count(), kLongestDeadline) : 0.0;
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(Seconds(left));
  }

  std::optional<Value> attribute(std::string_view name) override;
  bool setAttribute(std::string_view name, const Value& value) override;
  void setMessagingTimeout(float seconds) override {
    timeout_.store(seconds > 0 && std::isfinite(seconds) ? seconds : 0);
  }
  void setReadDeadline(Seconds within) override { deadline_.store(deadlineIn(within)); }
  void willReadSubtree(Seconds within) override {
    if (!(within.count() > 0)) return;
    fetchAhead({std::min(SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::min(
                                                  within * kSubtreeTimeShare, Seconds(kSubtreeTimeLimit))),
                         deadline_.load())},
               {shared_from_this()}, true, kSubtreeLimit);
  }

  bool isRoot() const { return path_ == atspi::kRootPath; }
  std::pair<std::string, std::string> address() const { return {bus_.toStdString(), path_.toStdString()}; }

  // Results fetched ahead by the parent's children read; each is used by one read only.
  void prefetchedRole(std::uint32_t role) {
    std::lock_guard lock(mutex_);
    role_ = role;
  }
  void prefetchedExtents(std::optional<atspi::Extents> e) {
    std::lock_guard lock(mutex_);
    extents_ = e;
  }
  void prefetchedText(std::optional<std::string> t) {
    std::lock_guard lock(mutex_);
    text_ = std::move(t);
  }
  void prefetchedName(std::optional<std::string> n) {
    std::lock_guard lock(mutex_);
    name_ = std::move(n);
  }
  void prefetchedChildren(const std::vector<atspi::Ref>& refs) {
    auto kids = childrenAt(refs);
    std::lock_guard lock(mutex_);
    kids_ = std::move(kids);
  }
  void prefetchedStates(std::optional<std::vector<std::uint32_t>> s) {
    std::lock_guard lock(mutex_);
    states_ = std::move(s);
  }
  void prefetchedChildCount(int n) {
    std::lock_guard lock(mutex_);
    childCount_ = n;
  }
  void prefetchedParent(std::optional<atspi::Ref> ref) {
    std::lock_guard lock(mutex_);
    parentRef_ = std::move(ref);
  }
  std::optional<std::uint32_t> knownRole() const {
    std::lock_guard lock(mutex_);
    return role_;
  }

 private:
  float timeout() const {
    float t = timeout_.load();
    return t > 0 ? t : AtspiAccessibility::kDefaultTimeout;
  }
  Read begin() const {
    return {std::min(SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                              std::chrono::duration<double>(timeout())),
                     deadline_.load())};
  }
  QDBusMessage call(const Read& read, const QString& interface, const QString& member,
                    const QList<QVariant>& args = {}) const {
    return session_->call(atspi::method(bus_, path_, interface, member, args), read.ms());
  }
  QDBusMessage property(const Read& read, const QString& name) const {
    return session_->call(atspi::getProperty(bus_, path_, atspi::kAccessible, name), read.ms());
  }

  std::shared_ptr<AtspiElement> make(const QString& bus, const QString& path, TopLevel t) const {
    auto e = std::make_shared<AtspiElement>(session_, bus, path, timeout_.load(), t);
    e->deadline_.store(deadline_.load());
    return e;
  }
  std::vector<std::shared_ptr<AtspiElement>> childrenAt(const std::vector<atspi::Ref>& refs) const {
    const TopLevel t = isRoot() ? TopLevel::yes : TopLevel::no;
    const auto r = knownRole();
    const bool inView = r && atspi::holdsViews(*r);
    std::vector<std::shared_ptr<AtspiElement>> kids;
    kids.reserve(refs.size());
    for (const auto& ref : refs) {
      kids.push_back(make(ref.bus, ref.path, t));
      kids.back()->inView_ = inView;
    }
    return kids;
  }
  // A table's cells on screen: what they are is known, and a cell holds nothing but its text.
  std::vector<std::shared_ptr<AtspiElement>> cellsAt(const std::vector<atspi::Ref>& refs) const;
  // Whether what is known of the element says it may hold more children than a listing may ask
  // for, so they are counted first. Its role and states come in the same round as a listing
  // would: until they are known, where it sits decides. The caller holds `mutex_`.
  bool countsFirst() const {
    if (states_ && *states_ && atspi::hasState(**states_, atspi::kStateManagesDescendants)) return true;
    return role_ ? atspi::mayHoldMany(*role_) : inView_;
  }

  std::optional<std::uint32_t> role(const Read& read);
  bool topLevel(const Read& read);
  std::optional<std::string> roleName(const Read& read);
  std::optional<std::vector<std::shared_ptr<AtspiElement>>> children(const Read& read, bool prefetch);
  std::optional<std::vector<atspi::Ref>> listChildren(const Read& read, bool& cells);
  std::optional<std::vector<atspi::Ref>> shownCells(const Read& read);
  std::optional<std::optional<atspi::Ref>> parentRef(const Read& read, bool consume);
  void prefetchClimb(const Read& read);
  void fetchWindow();
  void fetchAhead(const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& start, bool deep,
                  std::size_t budget);
  void dropHidden(const Read& read, std::vector<std::shared_ptr<AtspiElement>>& kids);
  std::optional<atspi::Extents> extents(const Read& read, bool keepSize);
  std::optional<std::string> value(const Read& read);
  std::optional<std::string> selectedText(const Read& read, int depth = 0);
  ElementRef parent(const Read& read);
  ElementRef focusedWindow(const Read& read);
  std::optional<std::vector<ElementRef>> windows(const Read& read);
  ElementRef focusedElement(const Read& read);
  ElementRef searchFocused(const Read& read, const std::shared_ptr<AtspiElement>& from);
  // The states of `elements`, learning on the way their roles and whether they have text.
  std::vector<std::optional<std::vector<std::uint32_t>>> describe(
      const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& elements);
  // Of several elements that say they are focused (described, `depth` below the application where
  // known), the index of the one the user works in: the holder of the caret or a selection first.
  std::size_t workedIn(const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& held,
                       const std::vector<std::optional<int>>& depth);
  std::vector<std::optional<int>> depths(const Read& read,
                                         const std::vector<std::shared_ptr<AtspiElement>>& elements);

  std::shared_ptr<AtspiSession> session_;
  const QString bus_;
  const QString path_;
  std::atomic<float> timeout_;
  std::atomic<SteadyClock::time_point> deadline_{SteadyClock::time_point::max()};

  mutable std::mutex mutex_;
  TopLevel topLevel_;
  std::optional<std::uint32_t> role_;  // roles do not change while an element lives
  std::optional<std::optional<atspi::Extents>> extents_;
  std::optional<atspi::Extents> pendingSize_;  // the size half of the last position read
  std::optional<std::optional<std::string>> text_;
  std::optional<std::optional<std::string>> name_;
  std::optional<std::optional<atspi::Ref>> parentRef_;               // fetched by the climb from a child
  std::optional<std::vector<std::shared_ptr<AtspiElement>>> kids_;   // fetched with the role
  std::optional<std::optional<std::vector<std::uint32_t>>> states_;  // fetched with the role; used once
  std::optional<int> childCount_;                                    // fetched with the role
  bool inView_ = false;          // a child of a view (set once, before the element is shared)
  std::optional<bool> textual_;  // has the text interface, where known (set before it is shared)
};

}  // namespace tarvo::ax
