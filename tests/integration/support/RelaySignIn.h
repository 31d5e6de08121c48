#pragma once
// The local relay for a desktop test and an e-mail link sign-in completed by the running app:
// a bundle copy naming the relay (inherited by every child through TARVO_RESOURCES_DIR), then the
// link's return handed over by a second start. Test-only.
#include <memory>
#include <string>

#include "../relay/LocalRelayProcess.h"
#include "DesktopApp.h"

namespace tarvo::testing {

class RelaySignIn {
 public:
  // Call before starting the app.
  void start();

  // Call with the app running: it completes the sign-in.
  void signIn();

  // The link the relay "e-mailed" last, waited for; empty (and a failure) when none came or it is
  // not a plain local https address.
  std::string emailedLink();

  // Where `link` leads, followed the way a browser would: the application's own URL.
  std::string appURL(const std::string& link);

  // The e-mailed link opened the way a browser would and handed to the running app.
  void returnFromEmailedLink();

  LocalRelayProcess& relay() { return *relay_; }
  void stop() { relay_.reset(); }

 private:
  std::unique_ptr<LocalRelayProcess> relay_;
};

}  // namespace tarvo::testing
