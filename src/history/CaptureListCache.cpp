#include "history/CaptureListCache.h"

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace tarvo {

const CaptureListCache::Captures& CaptureListCache::list() {
  parsed_ = 0;
  list_.clear();
  std::vector<std::pair<std::string, std::uint64_t>> entries;
  std::set<std::string, std::less<>> names;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      names.insert(name);
      entries.emplace_back(std::move(name), entry->d_ino);
    }
    ::closedir(dir);
  }
  std::map<std::string, Known, std::less<>> kept;
  for (auto& [name, inode] : entries) {
    if (!std::string_view(name).ends_with(".txt")) continue;
    auto found = known_.find(name);
    Known known;
    if (found != known_.end() && found->second.inode == inode) {
      known = std::move(found->second);
    } else {
      known.inode = inode;
      if (auto parsed = CaptureStore::parse(name, folder_))
        known.capture = std::make_shared<SavedCapture>(std::move(*parsed));
      ++parsed_;
    }
    if (known.capture) {
      // The picture may come or go on its own.
      std::string image = name.substr(0, name.size() - 4) + ".jpg";
      if (names.contains(image) != known.capture->imageURL.has_value()) {
        auto changed = std::make_shared<SavedCapture>(*known.capture);
        if (changed->imageURL) {
          changed->imageURL.reset();
        } else {
          changed->imageURL = folder_ / image;
        }
        known.capture = std::move(changed);
      }
      list_.push_back(known.capture);
    }
    kept.emplace(std::move(name), std::move(known));
  }
  known_ = std::move(kept);
  std::stable_sort(list_.begin(), list_.end(),
                   [](const auto& a, const auto& b) { return a->timestamp > b->timestamp; });
  return list_;
}

}  // namespace tarvo
