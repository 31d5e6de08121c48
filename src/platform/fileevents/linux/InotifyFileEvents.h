#pragma once
// File events through one inotify descriptor, delivered on the thread that created this object
// (the GUI thread) by a QSocketNotifier on that thread's event loop. Create it after the
// QCoreApplication.
#include <memory>

#include "platform/fileevents/FileEvents.h"

namespace tarvo {

class InotifyFileEvents : public FileEvents {
 public:
  InotifyFileEvents();
  ~InotifyFileEvents() override;
  InotifyFileEvents(const InotifyFileEvents&) = delete;
  InotifyFileEvents& operator=(const InotifyFileEvents&) = delete;

  std::unique_ptr<FileWatch> watch(const std::filesystem::path& path, std::function<void()> onEvent) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvo
