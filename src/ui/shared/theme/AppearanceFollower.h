#pragma once
// Painted views resolve their colours at paint time; this makes them paint again (or refresh what
// they hand to stock child widgets) whenever the application palette, and so the appearance, changes.
#include <functional>

class QWidget;

namespace tarvo {

// `changed` runs on the GUI thread after each application palette change, then the widget repaints.
// The follower is a child of `widget` and goes with it. `changed` may set the palettes of children,
// never the widget's own (that is itself a palette change).
void followAppearance(QWidget* widget, std::function<void()> changed = {});

}  // namespace tarvo
