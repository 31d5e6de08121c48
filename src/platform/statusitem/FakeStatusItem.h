/*
 * Stands in for the tray in tests, with no display needed. What the code under test sends is kept
 * in public fields for the test to read back, and its handlers are stored. The test then plays the
 * user through open and pick, which call those handlers directly.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/statusitem/StatusItem.h"

namespace tarvo::statusitem {

class FakeStatusItem final : public StatusItem {
 public:
  void setMenu(std::vector<MenuItem> newItems) override {
    items = std::move(newItems);
    ++menuSets;
  }
  void updateItem(std::size_t index, const MenuItem& item) override {
    // An index past the end is ignored, as in TrayStatusItem. menuSets stays as it is, so a test
    // can tell an in-place change from a rebuilt menu.
    if (index < items.size()) items[index] = item;
  }
  void setImage(const TrayImage& image) override { images.push_back(image); }
  void setMenuWillOpen(std::function<void()> handler) override { willOpen = std::move(handler); }
  void setOnActivate(std::function<void(const std::string&)> handler) override {
    activate = std::move(handler);
  }
  void showMessage(const std::string& title, const std::string& text, MessageKind kind) override {
    messages.push_back(title + ": " + text);
    messageKinds.push_back(kind);
  }
  bool isVisible() const override { return true; }

  // Test helpers: what the user would do.
  void open() {
    if (willOpen) willOpen();
  }
  void pick(const std::string& id) {
    if (activate) activate(id);
  }
  // The pointer goes into items, so it must not be kept across a setMenu.
  const MenuItem* find(const std::string& id) const {
    for (const auto& item : items)
      if (item.id == id) return &item;
    return nullptr;
  }

  std::vector<MenuItem> items;
  std::vector<TrayImage> images;
  std::vector<std::string> messages;
  std::vector<MessageKind> messageKinds;
  int menuSets = 0;
  std::function<void()> willOpen;
  std::function<void(const std::string&)> activate;
};

}  // namespace tarvo::statusitem
