#pragma once
// An accessibility tree for tests, built in code or loaded from a small JSON description:
//
//   {"pid": 42, "focusedWindow": "win", "focusedElement": "field",
//    "children": [{"id": "win", "role": "AXWindow", "frame": [0, 0, 1200, 800], "title": "Doc",
//                  "children": [{"role": "AXStaticText", "value": "Hello", "size": [50, 10]}]}]}
//
// Element keys: "id", "role", "value", "title", "description", "selectedText", "frame" [x, y, w, h]
// (position and size), "position" [x, y], "size" [w, h], "attrs" (any attribute: a JSON text, number,
// bool, {"x","y"}, {"width","height"}, or {"ref": id} for an element), "fail" (names whose reads fail),
// "delay" (seconds every read of this element takes, cut at its messaging time-out and its read
// deadline), "children". The tree records every read.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ax/Accessibility.h"
#include "support/Clock.h"

namespace tarvo::ax {

class FakeAccessibility;

class FakeElement final : public Element, public std::enable_shared_from_this<FakeElement> {
 public:
  FakeElement(FakeAccessibility* tree, std::string id) : tree_(tree), id_(std::move(id)) {}

  const std::string& id() const { return id_; }

  void set(std::string_view name, Value value) { attributes_[std::string(name)] = std::move(value); }
  void unset(std::string_view name) { attributes_.erase(std::string(name)); }
  void fail(std::string_view name) { failing_.insert(std::string(name)); }
  void setDelay(double seconds) { delay_ = seconds; }
  void setFrame(double x, double y, double w, double h) {
    set(kPosition, Point{x, y});
    set(kSize, Size{w, h});
  }
  // Appends a child (its parent becomes this element) and returns it.
  std::shared_ptr<FakeElement> addChild(std::shared_ptr<FakeElement> child) {
    child->parent_ = weak_from_this();
    children_.push_back(child);
    return child;
  }
  std::shared_ptr<FakeElement> addChild(std::string id = {});
  // An "AXChildren" value set with set() replaces this list in reads.
  const std::vector<ElementRef>& children() const { return children_; }
  float messagingTimeout() const { return timeout_; }

  std::optional<Value> attribute(std::string_view name) override;
  bool setAttribute(std::string_view name, const Value& value) override;
  void setMessagingTimeout(float seconds) override;
  void setReadDeadline(Seconds within) override;
  void willReadSubtree(Seconds within) override { subtreeHints.push_back(within); }

  // What each willReadSubtree said (the fake fetches nothing ahead).
  std::vector<Seconds> subtreeHints;

 private:
  friend class FakeAccessibility;
  FakeAccessibility* tree_;
  std::string id_;
  std::map<std::string, Value, std::less<>> attributes_;
  std::set<std::string, std::less<>> failing_;
  std::vector<ElementRef> children_;
  std::weak_ptr<FakeElement> parent_;
  double delay_ = 0;
  float timeout_ = 0;
  float inheritedTimeout_ = 0;                // from the element this one was reached from
  std::optional<Clock::Monotonic> deadline_;  // on the tree's clock
  std::optional<Clock::Monotonic> inheritedDeadline_;
};

class FakeAccessibility final : public Accessibility {
 public:
  struct Read {
    std::string element;
    std::string attribute;
    bool operator==(const Read&) const = default;
  };

  // Reads take their element's delay on `clock` (advanced, not slept) when one is given.
  explicit FakeAccessibility(ManualClock* clock = nullptr) : clock_(clock) {}

  bool trusted = true;
  bool trustAfterRequest = false;
  int trustRequests = 0;
  // Off for benchmarks: recording every read costs more than the read.
  bool recordReads = true;
  // Seconds the application look-up takes (a busy registry), cut at the look-up's bound.
  double lookupDelay = 0;

  bool isProcessTrusted() override { return trusted; }
  bool requestTrust() override {
    ++trustRequests;
    if (trustAfterRequest) trusted = true;
    return trusted;
  }
  using Accessibility::applicationElement;
  ElementRef applicationElement(pid_t pid, std::optional<Seconds> within) override {
    {
      std::lock_guard lock(mutex_);
      ++applicationRequests_;
    }
    std::optional<Clock::Monotonic> deadline;
    if (within) deadline = deadlineIn(*within);
    if (spend(lookupDelay, 0, deadline)) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = applications_.find(pid);
    if (it == applications_.end()) return nullptr;
    // As a fresh element would be: the look-up's deadline, not an earlier caller's.
    it->second->deadline_ = deadline;
    return it->second;
  }

  std::shared_ptr<FakeElement> newElement(std::string id = {}) {
    if (id.empty()) id = "e" + std::to_string(nextId_++);
    auto element = std::make_shared<FakeElement>(this, id);
    std::lock_guard lock(mutex_);
    byId_[element->id()] = element;
    return element;
  }
  std::shared_ptr<FakeElement> addApplication(pid_t pid) {
    auto app = newElement("app" + std::to_string(pid));
    std::lock_guard lock(mutex_);
    applications_[pid] = app;
    return app;
  }
  std::shared_ptr<FakeElement> find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second.lock();
  }

  // Builds the application described by `json` (see the top of this file); returns its element.
  std::shared_ptr<FakeElement> loadApplication(const nlohmann::json& json) {
    const pid_t pid = json.value("pid", 1);
    auto app = addApplication(pid);
    std::vector<std::pair<std::shared_ptr<FakeElement>, std::string>> refs;
    load(*app, json, refs);
    if (json.contains("focusedWindow")) refs.emplace_back(app, "focusedWindow");
    if (json.contains("focusedElement")) refs.emplace_back(app, "focusedElement");
    for (auto& [element, key] : refs) {
      if (key == "focusedWindow") {
        element->set(kFocusedWindow, find(json.at("focusedWindow").get<std::string>()));
      } else if (key == "focusedElement") {
        element->set(kFocusedUIElement, find(json.at("focusedElement").get<std::string>()));
      } else {
        element->set(key.substr(0, key.find('=')), find(key.substr(key.find('=') + 1)));
      }
    }
    return app;
  }
  std::shared_ptr<FakeElement> loadApplicationFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read fixture " + path);
    return loadApplication(nlohmann::json::parse(in));
  }

  std::vector<Read> reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  std::size_t readCount() const { return readCount_.load(); }
  bool wasRead(const std::string& element, std::string_view attribute) const {
    std::lock_guard lock(mutex_);
    for (const auto& r : reads_) {
      if (r.element == element && r.attribute == attribute) return true;
    }
    return false;
  }
  void clearReads() {
    std::lock_guard lock(mutex_);
    reads_.clear();
    readCount_.store(0);
  }
  std::vector<std::pair<std::string, std::string>> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  int applicationRequests() const {
    std::lock_guard lock(mutex_);
    return applicationRequests_;
  }

 private:
  friend class FakeElement;

  static Value valueFromJson(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>();
    if (v.is_object() && v.contains("x")) return Point{v.at("x").get<double>(), v.at("y").get<double>()};
    if (v.is_object() && v.contains("width")) {
      return Size{v.at("width").get<double>(), v.at("height").get<double>()};
    }
    throw std::runtime_error("unsupported fixture value " + v.dump());
  }

  void load(FakeElement& element, const nlohmann::json& json,
            std::vector<std::pair<std::shared_ptr<FakeElement>, std::string>>& refs) {
    if (json.contains("role")) element.set(kRole, json.at("role").get<std::string>());
    if (json.contains("value")) element.set(kValue, valueFromJson(json.at("value")));
    if (json.contains("title")) element.set(kTitle, valueFromJson(json.at("title")));
    if (json.contains("description")) element.set(kDescription, valueFromJson(json.at("description")));
    if (json.contains("selectedText")) element.set(kSelectedText, valueFromJson(json.at("selectedText")));
    if (json.contains("frame")) {
      const auto& f = json.at("frame");
      element.setFrame(f.at(0), f.at(1), f.at(2), f.at(3));
    }
    if (json.contains("position")) {
      element.set(kPosition, Point{json.at("position").at(0), json.at("position").at(1)});
    }
    if (json.contains("size")) element.set(kSize, Size{json.at("size").at(0), json.at("size").at(1)});
    if (json.contains("attrs")) {
      for (const auto& [name, v] : json.at("attrs").items()) {
        if (v.is_object() && v.contains("ref")) {
          refs.emplace_back(std::static_pointer_cast<FakeElement>(element.shared_from_this()),
                            name + "=" + v.at("ref").get<std::string>());
        } else {
          element.set(name, valueFromJson(v));
        }
      }
    }
    if (json.contains("fail")) {
      for (const auto& name : json.at("fail")) element.fail(name.get<std::string>());
    }
    if (json.contains("delay")) element.setDelay(json.at("delay").get<double>());
    if (json.contains("children")) {
      for (const auto& c : json.at("children")) {
        auto child = element.addChild(newElement(c.value("id", std::string())));
        load(*child, c, refs);
      }
    }
  }

  Clock::Monotonic now() const { return clock_ ? clock_->monotonic() : std::chrono::steady_clock::now(); }
  Clock::Monotonic deadlineIn(Seconds within) const {
    return now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       within.count() > 0 ? within : Seconds(0));
  }

  // Spends `delay` seconds, cut at the messaging time-out and at the deadline; true when the call
  // timed out.
  bool spend(double delay, float timeout, const std::optional<Clock::Monotonic>& deadline) {
    double limit = timeout > 0 ? timeout : std::numeric_limits<double>::infinity();
    if (deadline) limit = std::min(limit, std::max(0.0, Seconds(*deadline - now()).count()));
    const bool timedOut = delay > limit;
    const double spent = timedOut ? limit : delay;
    if (spent > 0 && clock_) {
      clock_->advance(Seconds(spent));
    } else if (spent > 0) {
      std::this_thread::sleep_for(Seconds(spent));
    }
    return timedOut;
  }

  void noteRead(const std::string& id, std::string_view attribute) {
    readCount_.fetch_add(1, std::memory_order_relaxed);
    if (!recordReads) return;
    std::lock_guard lock(mutex_);
    reads_.push_back({id, std::string(attribute)});
  }

  ManualClock* clock_;
  mutable std::mutex mutex_;
  std::map<pid_t, std::shared_ptr<FakeElement>> applications_;
  std::map<std::string, std::weak_ptr<FakeElement>> byId_;
  std::vector<Read> reads_;
  std::vector<std::pair<std::string, std::string>> writes_;
  std::atomic<std::size_t> readCount_ = 0;
  int applicationRequests_ = 0;
  int nextId_ = 0;
};

inline std::shared_ptr<FakeElement> FakeElement::addChild(std::string id) {
  return addChild(tree_->newElement(std::move(id)));
}

inline std::optional<Value> FakeElement::attribute(std::string_view name) {
  tree_->noteRead(id_, name);
  const float timeout = timeout_ > 0 ? timeout_ : inheritedTimeout_;
  const auto deadline = deadline_ ? deadline_ : inheritedDeadline_;
  if (tree_->spend(delay_, timeout, deadline)) return std::nullopt;
  if (failing_.contains(name)) return std::nullopt;
  // Elements reached from this one keep its messaging time-out and deadline, as the real backend
  // does.
  auto inherit = [timeout, deadline](const ElementRef& e) {
    auto* f = dynamic_cast<FakeElement*>(e.get());
    if (!f) return;
    f->inheritedDeadline_ = deadline;
    if (timeout > 0) f->inheritedTimeout_ = timeout;
  };
  if (name == kParent) {
    if (auto parent = parent_.lock()) {
      inherit(parent);
      return Value(ElementRef(parent));
    }
    return std::nullopt;
  }
  auto it = attributes_.find(name);
  if (it != attributes_.end()) {
    if (auto* e = std::get_if<ElementRef>(&it->second)) {
      if (!*e) return std::nullopt;
      inherit(*e);
    }
    return it->second;
  }
  if (name == kChildren) {
    for (const auto& c : children_) inherit(c);
    return Value(children_);
  }
  return std::nullopt;
}

inline bool FakeElement::setAttribute(std::string_view name, const Value& value) {
  {
    std::lock_guard lock(tree_->mutex_);
    tree_->writes_.emplace_back(id_, std::string(name));
  }
  if (failing_.contains(name)) return false;
  attributes_[std::string(name)] = value;
  return true;
}

inline void FakeElement::setMessagingTimeout(float seconds) {
  timeout_ = seconds;
}

inline void FakeElement::setReadDeadline(Seconds within) {
  deadline_ = tree_->deadlineIn(within);
}

}  // namespace tarvo::ax
