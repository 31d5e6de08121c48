#pragma once
// The saved captures as CaptureStore::list gives them, listed again without reading every file:
// a file seen before under the same name and inode is not parsed again (captures are written
// whole under a fresh name and never changed in place).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/CaptureStore.h"

namespace tarvo {

class CaptureListCache {
 public:
  explicit CaptureListCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

  using Captures = std::vector<std::shared_ptr<const SavedCapture>>;

  // Newest first, in CaptureStore::list's order. An unreadable folder lists as empty.
  const Captures& list();
  const Captures& last() const { return list_; }
  // Files parsed by the last list().
  std::size_t parsedLastTime() const { return parsed_; }

 private:
  struct Known {
    std::uint64_t inode = 0;
    std::uint64_t generation = 0;           // the last list() that saw the file
    std::shared_ptr<SavedCapture> capture;  // none: not a capture
  };
  std::filesystem::path folder_;
  std::map<std::string, Known, std::less<>> known_;
  Captures list_;
  std::size_t parsed_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace tarvo
