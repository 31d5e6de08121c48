#pragma once
// Records which paths are watched and lets a test deliver events by hand.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fileevents/FileEvents.h"

namespace tarvo {

class FakeFileEvents : public FileEvents {
 public:
  struct Entry {
    std::string path;
    std::function<void()> onEvent;
    bool alive = true;
  };

  std::unique_ptr<FileWatch> watch(const std::filesystem::path& path,
                                   std::function<void()> onEvent) override {
    ++watchCalls;
    if (unwatchable.count(path.string())) return nullptr;
    auto entry = std::make_shared<Entry>(Entry{path.string(), std::move(onEvent)});
    entries_.push_back(entry);
    return std::make_unique<Watch>(entry);
  }

  // Paths with a live watch, in the order they were armed.
  std::vector<std::string> watchedPaths() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) {
      if (e->alive) out.push_back(e->path);
    }
    return out;
  }

  // Delivers one event to every live watch of `path`; false when none was live.
  bool fire(const std::string& path) {
    std::vector<std::shared_ptr<Entry>> targets;
    for (const auto& e : entries_) {
      if (e->alive && e->path == path) targets.push_back(e);
    }
    for (const auto& e : targets) {
      if (e->alive) e->onEvent();
    }
    return !targets.empty();
  }

  // An event captured while the watch was live, delivered later (after it may have been destroyed):
  // the callback runs anyway, as a queued dispatch would.
  std::function<void()> takeHandler(const std::string& path) {
    for (const auto& e : entries_) {
      if (e->alive && e->path == path) return e->onEvent;
    }
    return {};
  }

  std::set<std::string> unwatchable;
  int watchCalls = 0;

 private:
  class Watch : public FileWatch {
   public:
    explicit Watch(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Watch() override { entry_->alive = false; }

   private:
    std::shared_ptr<Entry> entry_;
  };

  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace tarvo
