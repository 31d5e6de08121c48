#include "platform/fileevents/linux/InotifyFileEvents.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "support/Fd.h"
#include "support/Log.h"

namespace tarvo {
namespace {

// Write and extend are IN_MODIFY, a link-count change is IN_ATTRIB; the entry events stand in for
// a folder's own "written" event.
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_CREATE |
                                IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

struct Registration {
  std::function<void()> onEvent;
  bool alive = true;  // touched on the delivering thread only
};

}  // namespace

struct InotifyFileEvents::State {
  fd::UniqueFd fd;
  std::unique_ptr<QSocketNotifier> notifier;
  std::mutex lock;
  // Watches of one inode share a descriptor entry; it is removed with the last of them.
  std::unordered_map<int, std::vector<std::shared_ptr<Registration>>> byDescriptor;

  void drain() {
    alignas(inotify_event) char buffer[16 * 1024];
    std::vector<int> touched;
    bool overflow = false;
    for (;;) {
      const ssize_t n = fd::readSome(fd.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) overflow = true;
        if (event->wd < 0 || (event->mask & IN_IGNORED)) continue;
        // A folder reports changes of its entries, not of the contents or attributes of the files
        // in it (a home folder's busy files would otherwise wake the watcher all the time).
        if (event->len > 0 && !(event->mask & kEntryEvents)) continue;
        if (std::find(touched.begin(), touched.end(), event->wd) == touched.end())
          touched.push_back(event->wd);
      }
    }
    std::vector<std::shared_ptr<Registration>> targets;
    {
      std::lock_guard guard(lock);
      if (overflow) {
        // Lost events: everyone hears about a change rather than no one.
        for (auto& [wd, regs] : byDescriptor) targets.insert(targets.end(), regs.begin(), regs.end());
      } else {
        for (int wd : touched) {
          auto found = byDescriptor.find(wd);
          if (found != byDescriptor.end())
            targets.insert(targets.end(), found->second.begin(), found->second.end());
        }
      }
    }
    // A callback may destroy other watches of this batch; those are skipped.
    for (const auto& reg : targets) {
      if (reg->alive) reg->onEvent();
    }
  }

  void remove(int wd, const std::shared_ptr<Registration>& reg) {
    reg->alive = false;
    std::lock_guard guard(lock);
    auto found = byDescriptor.find(wd);
    if (found == byDescriptor.end()) return;
    auto& regs = found->second;
    regs.erase(std::remove(regs.begin(), regs.end(), reg), regs.end());
    if (regs.empty()) {
      byDescriptor.erase(found);
      if (fd) ::inotify_rm_watch(fd.get(), wd);  // fails harmlessly when the kernel already dropped it
    }
  }
};

namespace {

class InotifyWatch : public FileWatch {
 public:
  InotifyWatch(std::weak_ptr<InotifyFileEvents::State> state, int wd, std::shared_ptr<Registration> reg)
      : state_(std::move(state)), wd_(wd), reg_(std::move(reg)) {}
  ~InotifyWatch() override {
    reg_->alive = false;
    if (auto state = state_.lock()) state->remove(wd_, reg_);
  }

 private:
  std::weak_ptr<InotifyFileEvents::State> state_;
  int wd_;
  std::shared_ptr<Registration> reg_;
};

}  // namespace

InotifyFileEvents::InotifyFileEvents() : state_(std::make_shared<State>()) {
  state_->fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!state_->fd) {
    TARVO_LOG(platform_fileevents, "inotify_init1 failed, errno ", errno);
    return;
  }
  state_->notifier = std::make_unique<QSocketNotifier>(state_->fd.get(), QSocketNotifier::Read);
  std::weak_ptr<State> weak = state_;
  QObject::connect(state_->notifier.get(), &QSocketNotifier::activated, state_->notifier.get(), [weak] {
    // Held for the whole batch, in case a callback lets go of the facility itself.
    if (auto state = weak.lock()) state->drain();
  });
}

InotifyFileEvents::~InotifyFileEvents() {
  if (state_->notifier) {
    // Possibly inside its own signal: disarm now, free once the event loop is back.
    state_->notifier->setEnabled(false);
    state_->notifier.release()->deleteLater();
  }
  std::lock_guard guard(state_->lock);
  for (auto& [wd, regs] : state_->byDescriptor) {
    for (auto& reg : regs) reg->alive = false;
  }
  state_->byDescriptor.clear();
  state_->fd.reset();
}

std::unique_ptr<FileWatch> InotifyFileEvents::watch(const std::filesystem::path& path,
                                                    std::function<void()> onEvent) {
  if (!state_->fd || !onEvent) return nullptr;
  const int wd = ::inotify_add_watch(state_->fd.get(), path.c_str(), kMask);
  if (wd < 0) {
    TARVO_LOG(platform_fileevents, "inotify_add_watch on ", path.filename().string(), " failed, errno ",
              errno);
    return nullptr;
  }
  auto reg = std::make_shared<Registration>(Registration{std::move(onEvent)});
  {
    std::lock_guard guard(state_->lock);
    state_->byDescriptor[wd].push_back(reg);
  }
  return std::make_unique<InotifyWatch>(state_, wd, std::move(reg));
}

}  // namespace tarvo
