#pragma once
// The Hub window's show and close, emitted by its controller alone: the home and settings pages
// start and stop their refresh timers on them, and the application hears the close. Here, below
// the pages, so a page hears its window without knowing the Hub. Outlives the Hub and its pages.
#include <QObject>

namespace tarvo {

class HubWindowEvents final : public QObject {
  Q_OBJECT
 signals:
  // At the end of every show, also when the window was already visible.
  void shown();
  // The window is about to close.
  void willClose();
};

}  // namespace tarvo
