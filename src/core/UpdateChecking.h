#pragma once
// What the rest of the application sees of the software updater.
#include <string>

namespace tarvo {

struct UpdateFeedEntry {
  std::string version;
  std::string url;
  bool operator==(const UpdateFeedEntry&) const = default;
};

// What a check found, handed to the presenter on the GUI thread.
struct UpdateCheckResult {
  enum class Kind { upToDate, available, failed };
  Kind kind = Kind::failed;
  UpdateFeedEntry entry;  // available
  bool userInitiated = false;
};

class UpdateChecking {
 public:
  virtual ~UpdateChecking() = default;
  // True once a start has succeeded.
  virtual bool isStarted() const = 0;
  // False when the build names no usable feed and key: the updater can never start.
  virtual bool isConfigured() const { return true; }
  // A user-initiated check may begin now.
  virtual bool canCheckForUpdates() const = 0;
  // Validates the configuration and starts, once.
  virtual void start() = 0;
  // Begins a user-initiated check (nothing while not started).
  virtual void checkForUpdates() = 0;
};

}  // namespace tarvo
