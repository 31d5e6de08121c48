#pragma once
// Tells the home page when the timings log or the captures folder changes on disk. A path that
// does not exist yet is covered by its nearest existing ancestor; every event re-arms all watches,
// so the watch moves onto the real path once it appears and onto the new file after a replace.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileevents/FileEvents.h"

namespace tarvo {

class StoreWatcher {
 public:
  using Paths = std::function<std::vector<std::filesystem::path>()>;

  StoreWatcher(FileEvents& events, Paths paths, std::function<void()> onChange);
  ~StoreWatcher();
  StoreWatcher(const StoreWatcher&) = delete;
  StoreWatcher& operator=(const StoreWatcher&) = delete;

  void start();
  void stop();
  // Rebuilds every watch from freshly resolved paths (at most four passes while they keep moving).
  void arm();
  // Re-arms when a resolved path, the number of paths or a watched inode changed.
  void refreshIfNeeded();

  bool running() const { return running_; }
  // The paths watched now, in order (for the host's diagnostics and the tests).
  std::vector<std::string> watchedPaths() const;

  // The nearest existing path for each of `paths`, first occurrence kept.
  static std::vector<std::string> resolve(const std::vector<std::filesystem::path>& paths);

 private:
  struct Watch {
    std::string path;
    std::uint64_t inode = 0;  // 0 when it could not be read
    std::unique_ptr<FileWatch> source;
  };

  void armOnce(const std::vector<std::string>& targets);
  void handleEvent();

  FileEvents& events_;
  Paths paths_;
  std::function<void()> onChange_;
  std::vector<Watch> watches_;
  bool running_ = false;
  // Callbacks hold this weakly, so one delivered after the watcher is gone does nothing.
  std::shared_ptr<StoreWatcher*> self_;
};

}  // namespace tarvo
