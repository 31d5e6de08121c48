/*
 * Keeps file watches on whatever currently exists of the paths that a callback names. Arming
 * resolves those paths, replaces the whole set of watches and resolves again to see whether
 * anything moved. An event arms first and then reports the change, while a refresh only compares
 * and re-arms. Nothing is armed until start() sets the running flag.
 */
#include "history/StoreWatcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace tarvo {
namespace fs = std::filesystem;
namespace {

constexpr int kArmPasses = 4;

// stat follows symbolic links, so this is the inode of the target. A failure gives 0, which
// differs from a later successful reading and so causes a re-arm.
std::uint64_t inodeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_ino);
}

// The error_code overload reports errors as false instead of throwing, so resolve() then climbs to
// the parent.
bool pathExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

StoreWatcher::StoreWatcher(FileEvents& events, Paths paths, std::function<void()> onChange)
    : events_(events),
      paths_(std::move(paths)),
      onChange_(std::move(onChange)),
      self_(std::make_shared<StoreWatcher*>(this)) {}

// Clearing the shared pointer first makes a callback that arrives during the teardown do nothing.
StoreWatcher::~StoreWatcher() {
  *self_ = nullptr;
  watches_.clear();
}

std::vector<std::string> StoreWatcher::resolve(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (fs::path p : paths) {
    while (!pathExists(p) && p.has_relative_path()) p = p.parent_path();
    std::string text = p.string();
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
  }
  return out;
}

void StoreWatcher::start() {
  running_ = true;
  arm();
}

void StoreWatcher::stop() {
  running_ = false;
  watches_.clear();
}

void StoreWatcher::arm() {
  if (!running_) return;
  std::vector<std::string> targets = resolve(paths_ ? paths_() : std::vector<fs::path>{});
  for (int pass = 0; pass < kArmPasses; ++pass) {
    armOnce(targets);
    // The paths may have moved while we armed (a folder created meanwhile); chase them a little.
    std::vector<std::string> again = resolve(paths_ ? paths_() : std::vector<fs::path>{});
    if (again == targets) return;
    targets = std::move(again);
  }
}

void StoreWatcher::armOnce(const std::vector<std::string>& targets) {
  watches_.clear();
  std::weak_ptr<StoreWatcher*> weak = self_;
  for (const auto& target : targets) {
    auto source = events_.watch(target, [weak] {
      auto self = weak.lock();
      if (self && *self) (*self)->handleEvent();
    });
    if (!source) continue;  // retried by refreshIfNeeded, since the lists then differ in length
    watches_.push_back(Watch{target, inodeOf(target), std::move(source)});
  }
}

void StoreWatcher::handleEvent() {
  if (!running_) return;
  arm();
  if (onChange_) onChange_();
}

// Paths are compared by position, and the inode reveals a file replaced under the same name.
void StoreWatcher::refreshIfNeeded() {
  if (!running_) return;
  const std::vector<std::string> resolved = resolve(paths_ ? paths_() : std::vector<fs::path>{});
  bool differs = resolved.size() != watches_.size();
  for (std::size_t i = 0; !differs && i < resolved.size(); ++i) {
    differs = resolved[i] != watches_[i].path || inodeOf(resolved[i]) != watches_[i].inode;
  }
  if (differs) arm();
}

std::vector<std::string> StoreWatcher::watchedPaths() const {
  std::vector<std::string> out;
  for (const auto& w : watches_) out.push_back(w.path);
  return out;
}

}  // namespace tarvo
