#pragma once
// The browser sign-in the sign-in screens run: the default browser opens the relay's start
// page; the application's scheme and the relay host check come from the Info dictionary, read
// at each run. GUI thread only.
#include <memory>
#include <string>

#include "platform/webauth/WebAuthRunning.h"

namespace tarvo {

// The relay host check of a start page: https, no user or password, the relay base URL's host;
// nothing passes without a configured relay base URL.
bool startPageAllowed(const std::string& startUrl);

// A fresh runner for one sign-in screen, completing on MainExecutor::shared() and timed by
// Scheduler::shared().
std::unique_ptr<WebAuthRunning> makeLiveWebAuth();

}  // namespace tarvo
