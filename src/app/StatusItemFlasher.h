#pragma once
// A press never raises a dialog: its outcome is a short change of the tray glyph, filled for 1 s
// on success and a warning sign for 2 s, after which the resting glyph returns.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/Scheduler.h"

namespace tarvo {

// A bundle image (an SVG file) or an icon of the desktop's theme.
struct MenuBarImage {
  enum class Kind { bundle, theme };
  Kind kind = Kind::theme;
  std::string name;            // bundle resource name or theme icon name
  std::filesystem::path path;  // bundle images only
  std::string accessibilityDescription = "Tarvo AI";
  bool isTemplate = false;
  double size = 18;
  bool operator==(const MenuBarImage&) const = default;
};

// The bundle image `named` (an .svg resource) prepared for the tray, when the bundle has it.
std::optional<MenuBarImage> menuBarImage(std::string_view named);
MenuBarImage restingGlyph();
MenuBarImage successGlyph();
std::optional<MenuBarImage> warningGlyph();

class StatusItemButton {
 public:
  virtual ~StatusItemButton() = default;
  virtual void setImage(const MenuBarImage& image) = 0;
};

// GUI thread only.
class StatusItemFlasher {
 public:
  using ButtonProvider = std::function<StatusItemButton*()>;
  explicit StatusItemFlasher(ButtonProvider button, Scheduler* scheduler = nullptr);
  ~StatusItemFlasher();

  double successHold = 1.0;
  double warningHold = 2.0;

  void showResting();
  // Shows `image` (the resting glyph when none) for `seconds`; a newer flash cancels the older reset.
  void flash(const std::optional<MenuBarImage>& image, double seconds);
  void flashSuccess() { flash(successGlyph(), successHold); }
  void flashWarning() { flash(warningGlyph(), warningHold); }

 private:
  ButtonProvider button_;
  Scheduler* scheduler_;
  std::shared_ptr<TimerHandle> reset_;
  std::shared_ptr<StatusItemFlasher*> self_;
};

}  // namespace tarvo
