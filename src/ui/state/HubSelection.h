#pragma once
// Which Hub page shows and which settings section the settings page scrolls to next. Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QObject>

#include "ui/state/SettingsSection.h"

namespace tarvo {

enum class HubSection { home, settings, help };

inline constexpr std::array<HubSection, 3> kAllHubSections = {HubSection::home, HubSection::settings,
                                                              HubSection::help};

inline std::string_view rawValue(HubSection s) {
  switch (s) {
    case HubSection::home:
      return "home";
    case HubSection::settings:
      return "settings";
    case HubSection::help:
      return "help";
  }
  return "home";
}

inline std::optional<HubSection> hubSectionFromRawValue(std::string_view raw) {
  for (auto s : kAllHubSections)
    if (rawValue(s) == raw) return s;
  return std::nullopt;
}

// Observers are called after every write (the views re-render from the current values). Each
// observer lasts as long as its Observation, or its owner: pages are built anew on every switch
// and must not leave their observers behind.
class HubSelection {
  struct Observer {
    std::function<void()> call;
    bool live = true;
  };
  using Observers = std::vector<std::shared_ptr<Observer>>;

 public:
  // Ends its observer when destroyed (or on end()); safe after the selection is gone.
  class [[nodiscard]] Observation {
   public:
    Observation() = default;
    Observation(Observation&&) noexcept = default;
    Observation& operator=(Observation&& other) noexcept {
      if (this != &other) {
        end();
        list_ = std::move(other.list_);
        observer_ = std::move(other.observer_);
      }
      return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation() { end(); }

    void end() {
      auto observer = observer_.lock();
      auto list = list_.lock();
      observer_.reset();
      list_.reset();
      if (!observer) return;
      observer->live = false;  // a publish under way skips it too
      if (list) std::erase(*list, observer);
    }

   private:
    friend class HubSelection;
    std::weak_ptr<Observers> list_;
    std::weak_ptr<Observer> observer_;
  };

  HubSelection() = default;
  HubSelection(const HubSelection&) = delete;
  HubSelection& operator=(const HubSelection&) = delete;

  HubSection current() const { return current_; }
  void setCurrent(HubSection s) {
    current_ = s;
    publish();
  }
  std::optional<SettingsSection> pendingSettingsSection() const { return pending_; }
  void setPendingSettingsSection(std::optional<SettingsSection> s) {
    pending_ = s;
    publish();
  }
  std::function<void()> onRunSetupAgain;

  Observation observe(std::function<void()> observer) {
    auto entry = std::make_shared<Observer>(Observer{std::move(observer)});
    observers_->push_back(entry);
    Observation observation;
    observation.list_ = observers_;
    observation.observer_ = entry;
    return observation;
  }
  // Ends when `owner` is destroyed.
  void observe(QObject& owner, std::function<void()> observer) {
    auto observation = std::make_shared<Observation>(observe(std::move(observer)));
    QObject::connect(&owner, &QObject::destroyed, [observation] { observation->end(); });
  }
  std::size_t observerCount() const { return observers_->size(); }

 private:
  void publish() {
    // A copy: an observer may end observations or add new ones (a page built by the switch).
    const Observers round = *observers_;
    for (const auto& o : round)
      if (o->live) o->call();
  }
  HubSection current_ = HubSection::home;
  std::optional<SettingsSection> pending_;
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace tarvo
