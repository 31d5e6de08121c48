/*
 * Picks the tray glyphs, falling back to theme icons, and shows one for a limited time before the
 * resting glyph returns. The button is fetched from the provider at each use, so it may be absent
 * or differ between a flash and its reset.
 */
#include "app/StatusItemFlasher.h"

#include "platform/bundle/Bundle.h"

namespace tarvo {
namespace {

MenuBarImage themeIcon(std::string name) {
  MenuBarImage image;
  image.kind = MenuBarImage::Kind::theme;
  image.name = std::move(name);
  return image;
}

}  // namespace

std::optional<MenuBarImage> menuBarImage(std::string_view named) {
  auto path = bundle::resource(named, "svg");
  if (!path) return std::nullopt;
  MenuBarImage image;
  image.kind = MenuBarImage::Kind::bundle;
  image.name = std::string(named);
  image.path = *path;
  image.isTemplate = true;
  image.size = 18;
  return image;
}

// Freedesktop icon names stand in when the bundle lacks our drawings.
MenuBarImage restingGlyph() {
  if (auto image = menuBarImage("MenuBarGlyph")) return *image;
  return themeIcon("view-visible");
}

MenuBarImage successGlyph() {
  if (auto image = menuBarImage("MenuBarGlyphFilled")) return *image;
  // Without the filled drawing, success looks the same as rest.
  return restingGlyph();
}

std::optional<MenuBarImage> warningGlyph() {
  if (auto image = menuBarImage("MenuBarGlyphWarning")) return *image;
  return themeIcon("dialog-warning");
}

StatusItemFlasher::StatusItemFlasher(ButtonProvider button, Scheduler* scheduler)
    : button_(std::move(button)), scheduler_(scheduler), self_(std::make_shared<StatusItemFlasher*>(this)) {}

StatusItemFlasher::~StatusItemFlasher() {
  *self_ = nullptr;
  if (reset_) reset_->cancel();
}

void StatusItemFlasher::showResting() {
  if (StatusItemButton* b = button_ ? button_() : nullptr) b->setImage(restingGlyph());
}

void StatusItemFlasher::flash(const std::optional<MenuBarImage>& image, double seconds) {
  // Without this, a warning flashed 0.5 s after a success would be cut off at 1.0 s by the
  // success's reset instead of lasting until 2.5 s.
  if (reset_) reset_->cancel();
  if (StatusItemButton* b = button_ ? button_() : nullptr) b->setImage(image ? *image : restingGlyph());
  Scheduler& scheduler = scheduler_ ? *scheduler_ : Scheduler::shared();
  // The callback holds only a weak pointer to self_, which the destructor also nulls, so a late
  // reset finds no flasher to touch.
  reset_ = scheduler.schedule(Seconds(seconds), [weak = std::weak_ptr<StatusItemFlasher*>(self_)] {
    if (auto self = weak.lock(); self && *self) (*self)->showResting();
  });
}

}  // namespace tarvo
