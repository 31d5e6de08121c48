/*
 * Keeps a list of items, a change counter and an ownership flag under one mutex, so tests can use
 * it from several threads. A successful write takes ownership and advances the counter;
 * replaceByOtherApplication also advances the counter but drops ownership, which is how a test
 * stages a lost clipboard. Readers get copies, which later calls do not alter.
 */
#pragma once
// A clipboard for tests: holds items in memory, records every call in order, and can refuse
// writes or lose ownership to "another application".
#include <mutex>
#include <string>
#include <vector>

#include "platform/pasteboard/Pasteboard.h"

namespace tarvo::pasteboard {

class FakePasteboard final : public Pasteboard {
 public:
  std::int64_t clearContents() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("clear");
    items_.clear();
    // Clearing counts as taking ownership, and setFailWrites does not prevent it.
    owned_ = true;
    return ++changeCount_;
  }
  bool setString(std::string_view text, std::string_view type) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("setString " + std::string(type));
    // A refused string is still logged, but items, ownership and counter stay as they were.
    if (failWrites_) return false;
    // The type joins the last item, so a clear followed by two calls gives one item with two
    // types.
    if (items_.empty()) items_.emplace_back();
    items_.back().types.emplace_back(std::string(type), Bytes(text.begin(), text.end()));
    owned_ = true;
    ++changeCount_;
    return true;
  }
  bool writeItems(const std::vector<Item>& items) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("writeItems " + std::to_string(items.size()));
    items_.clear();
    ++changeCount_;
    // Unlike a refused setString, this refusal comes after the old items are gone and the counter
    // has moved.
    if (failWrites_) return false;
    items_ = items;
    owned_ = true;
    return true;
  }
  Snapshot snapshot() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("snapshot");
    return items_;
  }
  bool ownsContents() override {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  std::int64_t changeCount() override {
    std::lock_guard lock(mutex_);
    return changeCount_;
  }
  void serveRequests(Seconds duration) override {
    std::lock_guard lock(mutex_);
    // Only logs the duration; tests do not wait for it.
    calls_.push_back("serve " + std::to_string(duration.count()));
  }

  // Test controls.
  void setFailWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
  }
  // Another application takes the clipboard.
  void replaceByOtherApplication(std::vector<Item> items) {
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
    owned_ = false;
    ++changeCount_;
  }
  std::vector<Item> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  // The text under `type` of the first item, or "" when there is none.
  std::string string(std::string_view type = kPlainText) const {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return {};
    for (const auto& [t, bytes] : items_.front().types) {
      if (t == type) return std::string(bytes.begin(), bytes.end());
    }
    return {};
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<Item> items_;
  std::vector<std::string> calls_;
  std::int64_t changeCount_ = 0;
  bool owned_ = false;
  bool failWrites_ = false;
};

}  // namespace tarvo::pasteboard
