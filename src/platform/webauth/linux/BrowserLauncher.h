#pragma once
// How a start page reaches the user's default browser.
#include <functional>
#include <string>

namespace tarvo {

class BrowserLauncher {
 public:
  virtual ~BrowserLauncher() = default;
  // Opens url in the default browser. `launched` runs once, on the main thread: false when no
  // browser could be started. It may run after the caller is gone; hold the caller weakly.
  virtual void open(const std::string& url, std::function<void(bool launched)> launched) = 0;
};

}  // namespace tarvo
