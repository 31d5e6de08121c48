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

Workspace& Workspace::shared() {
  if (Workspace* workspace = sharedWorkspace.load(std::memory_order_acquire)) return *workspace;
  static EmptyWorkspace empty;
  return empty;
}

void Workspace::setShared(Workspace* workspace) {
  sharedWorkspace.store(workspace, std::memory_order_release);
}

}  // namespace tarvo
