/*
 * Lists a folder of saved captures while parsing just the files that are new or were replaced. A
 * pass scans the directory once, updates the map of known files from the scan, then rebuilds and
 * sorts the result. The returned reference is to a member that the next pass clears and refills.
 */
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
  ++generation_;
  std::vector<std::pair<std::string, std::uint64_t>> texts;
  std::set<std::string, std::less<>> pictures;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.ends_with(".txt")) {
        texts.emplace_back(name, entry->d_ino);
      } else if (name.ends_with(".jpg")) {
        pictures.emplace(name);
      }
    }
    ::closedir(dir);
  }
  list_.reserve(texts.size());
  for (auto& [name, inode] : texts) {
    auto [it, added] = known_.try_emplace(name);
    Known& known = it->second;
    if (added || known.inode != inode) {
      known.inode = inode;
      known.capture.reset();
      // A failed parse leaves the entry without a capture, so a text file that is no capture is
      // remembered too and not read again.
      if (auto parsed = CaptureStore::parse(name, folder_))
        known.capture = std::make_shared<SavedCapture>(std::move(*parsed));
      ++parsed_;
    }
    known.generation = generation_;
    if (!known.capture) continue;
    // The picture may come or go on its own.
    const std::string image = name.substr(0, name.size() - 4) + ".jpg";
    if (pictures.contains(image) != known.capture->imageURL.has_value()) {
      // Changed in a copy, because a caller may still hold the old object from an earlier list.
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
  std::erase_if(known_, [&](const auto& entry) { return entry.second.generation != generation_; });
  std::stable_sort(list_.begin(), list_.end(),
                   [](const auto& a, const auto& b) { return a->timestamp > b->timestamp; });
  return list_;
}

}  // namespace tarvo
