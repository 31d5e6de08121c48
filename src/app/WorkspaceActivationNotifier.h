#pragma once
// The X11 workspace's activation changes as the assistant server's notifier (the application and
// the tests that run the server on the real desktop share it).
#include <functional>
#include <memory>

#include "assistants/AppActivationTracker.h"
#include "platform/workspace/linux/X11Workspace.h"

namespace tarvo {

class WorkspaceActivationNotifier final : public AppActivationNotifier {
 public:
  explicit WorkspaceActivationNotifier(std::shared_ptr<X11Workspace> workspace)
      : workspace_(std::move(workspace)) {}
  Token addActivationObserver(std::function<void(const RunningApplication&)> handler) override {
    return workspace_->addActivationObserver(std::move(handler));
  }
  void removeActivationObserver(Token token) override { workspace_->removeActivationObserver(token); }

 private:
  std::shared_ptr<X11Workspace> workspace_;
};

}  // namespace tarvo
