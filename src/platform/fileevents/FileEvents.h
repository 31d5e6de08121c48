#pragma once
// Change notification for files and folders (vnode-style events on one object). Product code asks
// for a watch on one path and is called on the main thread when that file or folder changes.
#include <filesystem>
#include <functional>
#include <memory>

namespace tarvo {

// One armed watch; destroying it stops its events (a callback already running finishes).
class FileWatch {
 public:
  virtual ~FileWatch() = default;
};

class FileEvents {
 public:
  virtual ~FileEvents() = default;

  // Watches the file or folder now at `path` (the object, not the name: a watch on a file that is
  // replaced keeps reporting the old one). Reported: writes and growth, deletion, renames of the
  // object itself, link-count and attribute changes, and for a folder entries added, removed or
  // renamed inside it. `onEvent` runs on the main thread, at most once per batch of events, until
  // the returned watch is destroyed; it may destroy watches (its own included) and create new ones.
  // None when the path cannot be watched. Call on the main thread.
  virtual std::unique_ptr<FileWatch> watch(const std::filesystem::path& path,
                                           std::function<void()> onEvent) = 0;
};

}  // namespace tarvo
