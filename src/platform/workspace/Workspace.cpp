/*
 * Holds the process-wide workspace pointer and the lookup by pid that is built on
 * runningApplications. Until a workspace is set, or after it is set to null, shared answers with
 * one that has no applications.
 */
#include "platform/workspace/Workspace.h"

#include <atomic>

namespace tarvo {
namespace {

class EmptyWorkspace final : public Workspace {
 public:
  std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
  std::vector<RunningApplication> runningApplications() override { return {}; }
};

std::atomic<Workspace*> sharedWorkspace{nullptr};

}  // namespace

std::optional<RunningApplication> Workspace::runningApplication(int pid) {
  if (pid <= 0) return std::nullopt;  // unknown owners carry 0
  // Asks for a new list on each call; the first entry with the pid wins.
  for (auto& app : runningApplications()) {
    if (app.pid == pid) return std::move(app);
  }
  return std::nullopt;
}

Workspace& Workspace::shared() {
  if (Workspace* workspace = sharedWorkspace.load(std::memory_order_acquire)) return *workspace;
  static EmptyWorkspace empty;
  return empty;
}

void Workspace::setShared(Workspace* workspace) {
  // Stores the pointer without taking ownership. The release pairs with the acquire in shared, so
  // a thread that sees the pointer also sees the finished object.
  sharedWorkspace.store(workspace, std::memory_order_release);
}

}  // namespace tarvo
