#pragma once
// A short notice through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), for when no tray shows the icon. The call is asynchronous with a bounded wait
// for the reply, so a missing or stalled service never holds the GUI thread; when no service
// answers, the notice is logged and dropped. GUI thread only.
#include <QObject>

#include <string>

#include "platform/statusitem/StatusItem.h"

namespace tarvo::statusitem {

class FreedesktopNotifier final : public QObject {
 public:
  static constexpr int kReplyWaitMs = 5000;

  void notify(const std::string& title, const std::string& text, MessageKind kind);
};

}  // namespace tarvo::statusitem
