#pragma once
// The accessibility tree of other applications. Elements are read by the attribute names the
// product code uses ("AXRole", "AXChildren", "AXParent", "AXPosition", "AXSize", "AXValue",
// "AXTitle", "AXDescription", "AXFocusedWindow", "AXWindows", "AXFocusedUIElement",
// "AXSelectedText"); the backend maps them onto its own tree. A read that fails, times out or has
// nothing to give is absent; the typed helpers also answer absent for a value of another type than
// the one asked for.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/Types.h"

namespace tarvo::ax {

inline constexpr std::string_view kRole = "AXRole";
inline constexpr std::string_view kChildren = "AXChildren";
inline constexpr std::string_view kParent = "AXParent";
inline constexpr std::string_view kPosition = "AXPosition";
inline constexpr std::string_view kSize = "AXSize";
inline constexpr std::string_view kValue = "AXValue";
inline constexpr std::string_view kTitle = "AXTitle";
inline constexpr std::string_view kDescription = "AXDescription";
inline constexpr std::string_view kFocusedWindow = "AXFocusedWindow";
// An application's windows, front first in the window system's stacking order.
inline constexpr std::string_view kWindows = "AXWindows";
inline constexpr std::string_view kFocusedUIElement = "AXFocusedUIElement";
inline constexpr std::string_view kSelectedText = "AXSelectedText";
inline constexpr std::string_view kManualAccessibility = "AXManualAccessibility";

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// Children one "AXChildren" read lists at most, as many as the walk takes: a container that holds
// more (a spreadsheet's cells) lists those it shows, or its first ones.
inline constexpr std::size_t kChildrenLimit = 400;

class Element;
using ElementRef = std::shared_ptr<Element>;

// One attribute value. A list holds elements only: entries that are not elements are left out by
// the backend. Texts are valid UTF-8 (the backend replaces invalid sequences).
using Value = std::variant<std::string, double, bool, Point, Size, ElementRef, std::vector<ElementRef>>;

class Element {
 public:
  virtual ~Element() = default;

  // One blocking read, bounded by the messaging time-out in force for this element.
  virtual std::optional<Value> attribute(std::string_view name) = 0;
  // Best effort; false when the element refused or the call timed out.
  virtual bool setAttribute(std::string_view name, const Value& value) = 0;
  // Bounds every later call on this element and on every element reached from it (children,
  // parent, focused element, ...). Zero or below restores the backend's default bound, which is
  // itself finite.
  virtual void setMessagingTimeout(float seconds) = 0;
  // Every later call on this element and on every element reached from it afterwards ends within
  // `within` from now, whatever its messaging time-out: a call started near that end waits only
  // the time left, and one started after it only for an answer that is already there.
  virtual void setReadDeadline(Seconds within) = 0;
  // Says that the caller is about to spend up to `within` reading the role, frame, texts and
  // children of every element below this one: a backend may fetch them ahead in fewer round
  // trips, each still bounded by the messaging time-out.
  virtual void willReadSubtree(Seconds within) { (void)within; }

  // Typed reads: absent when the read fails or the value has another type.
  std::optional<std::string> text(std::string_view name) { return as<std::string>(attribute(name)); }
  std::optional<Point> point(std::string_view name) { return as<Point>(attribute(name)); }
  std::optional<Size> size(std::string_view name) { return as<Size>(attribute(name)); }
  ElementRef element(std::string_view name) {
    auto v = as<ElementRef>(attribute(name));
    return v ? *v : nullptr;
  }
  // Children that are not elements (null entries) are skipped.
  std::optional<std::vector<ElementRef>> elements(std::string_view name) {
    auto v = as<std::vector<ElementRef>>(attribute(name));
    if (!v) return std::nullopt;
    std::erase(*v, nullptr);
    return v;
  }

 private:
  template <class T>
  static std::optional<T> as(std::optional<Value>&& v) {
    if (!v) return std::nullopt;
    if (auto* p = std::get_if<T>(&*v)) return std::move(*p);
    return std::nullopt;
  }
};

// Held for the length of one read of an application (one capture): answers the application
// already gave for an element are used again instead of asked again, a kind of element found to
// lack the text interface is not asked for text again, and all is forgotten when the last scope
// ends. Changing states (focus, activity) are always asked.
class ReadScope {
 public:
  virtual ~ReadScope() = default;
};

// The process-level entry points of the accessibility interface.
class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // Null when the backend keeps nothing between calls.
  virtual std::unique_ptr<ReadScope> beginRead() { return nullptr; }
  // Whether this process may read other applications' trees now (no prompt).
  virtual bool isProcessTrusted() = 0;
  // Asks the system to let this process read other applications' trees (it may show its own
  // request); the answer is the trust right after asking.
  virtual bool requestTrust() = 0;
  // The application element of process `pid`; null when there is no such application on the bus.
  // With `within`, the look-up ends within that time from now, as a read after setReadDeadline
  // does (null when it found nothing by then), and the element reads under the same deadline.
  virtual ElementRef applicationElement(pid_t pid, std::optional<Seconds> within) = 0;
  ElementRef applicationElement(pid_t pid) { return applicationElement(pid, std::nullopt); }
};

}  // namespace tarvo::ax
