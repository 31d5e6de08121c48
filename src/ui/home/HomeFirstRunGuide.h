#pragma once
// The small card near the top of the home page that tells a new user how to use Tarvo in two or
// three numbered steps, with a Dismiss button. The steps come from the stored shortcuts each time
// the card is built.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/hotkeys/Hotkeys.h"

namespace tarvo {

class HomeFirstRunGuide final : public QWidget {
  Q_OBJECT
 public:
  using Lookup = std::function<std::optional<hotkeys::Shortcut>(hotkeys::HotkeyName)>;

  struct Step {
    int number = 0;
    std::string text;
    bool operator==(const Step&) const = default;
  };

  // No capture shortcut stored: the default one is named. No paste-last shortcut: two steps.
  static std::vector<Step> steps(const Lookup& lookup);

  // objectName "guide"; the button is "guideDismiss".
  HomeFirstRunGuide(const Lookup& lookup, std::function<void()> onDismiss, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvo
