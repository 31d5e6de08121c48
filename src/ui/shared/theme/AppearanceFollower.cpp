#include "ui/shared/theme/AppearanceFollower.h"

#include <utility>

#include <QEvent>
#include <QWidget>

namespace tarvo {
namespace {

class Follower final : public QObject {
 public:
  Follower(QWidget* widget, std::function<void()> changed) : QObject(widget), changed_(std::move(changed)) {
    widget->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window hears of a new application palette itself; the widgets inside it hear of it as the
    // change of the palette they inherit.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
      if (changed_) changed_();
      static_cast<QWidget*>(watched)->update();
    }
    return false;
  }

 private:
  std::function<void()> changed_;
};

}  // namespace

void followAppearance(QWidget* widget, std::function<void()> changed) {
  if (widget) new Follower(widget, std::move(changed));
}

}  // namespace tarvo
