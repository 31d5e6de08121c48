#pragma once
// The desktop's running applications and which one is frontmost (on X11: the owner of the active
// window). Names and ids come from other programs and are untrusted text.
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

struct RunningApplication {
  std::string bundleID;       // desktop-entry id or alias ("com.google.Chrome"); may be empty
  std::string localizedName;  // may be empty
  int pid = 0;

  bool operator==(const RunningApplication&) const = default;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // None when no application window is active. Safe from any thread.
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  // Safe from any thread.
  virtual std::vector<RunningApplication> runningApplications() = 0;
  // The running application of process `pid`; none when it has no window any more.
  std::optional<RunningApplication> runningApplication(int pid);

  // The process-wide workspace; set once by the composition root (or a test). Until then a workspace
  // with no applications answers.
  static Workspace& shared();
  static void setShared(Workspace* workspace);
};

}  // namespace tarvo
