#pragma once
// The tray icon with its menu. The menu is a plain list of items (the model the application
// builds and tests without a display); the backend mirrors it into the desktop's menu. Every call
// and every callback happens on the GUI thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::statusitem {

struct MenuItem {
  enum class Kind { action, separator };
  Kind kind = Kind::action;
  std::string id;  // what activation reports; empty for separators and information lines
  std::string title;
  bool enabled = true;
  bool hidden = false;
  std::string shortcut;  // shown beside the title ("Ctrl+Q"); empty for none

  static MenuItem separator() { return MenuItem{Kind::separator, {}, {}, false, false, {}}; }
  bool operator==(const MenuItem&) const = default;
};

// The picture the tray shows: an image file (SVG) when given, else an icon of the desktop's theme,
// else the application's icon, else a drawn eye. A template file gives only a shape, which the tray
// draws to read on dark and light panels alike.
struct TrayImage {
  std::string file;
  bool isTemplate = false;
  std::string themeName;
  std::string description = "Tarvo AI";
  bool operator==(const TrayImage&) const = default;
};

enum class MessageKind { information, warning };

class StatusItem {
 public:
  virtual ~StatusItem() = default;
  // Replaces the whole menu.
  virtual void setMenu(std::vector<MenuItem> items) = 0;
  // Changes one item in place (matched by its index in the last menu set).
  virtual void updateItem(std::size_t index, const MenuItem& item) = 0;
  virtual void setImage(const TrayImage& image) = 0;
  // Called just before the menu shows, so the owner can refresh it.
  virtual void setMenuWillOpen(std::function<void()> handler) = 0;
  // Called with the item's id when the user picks it.
  virtual void setOnActivate(std::function<void(const std::string& id)> handler) = 0;
  // A short notification from the tray (a shortcut that could not be registered, an update found
  // by the daily check); where no tray shows the icon, from the desktop's notification service.
  // Best effort.
  virtual void showMessage(const std::string& title, const std::string& text, MessageKind kind) = 0;
  // Whether the desktop shows the icon (a tray host is there).
  virtual bool isVisible() const = 0;
};

}  // namespace tarvo::statusitem
