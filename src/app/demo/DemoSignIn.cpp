// tarvo-demo-signin: the demo's stand-in for the sign-in screen (which is a later window page).
//
//   tarvo-demo-signin request EMAIL   asks the relay for the e-mail link; the pending sign-in (its
//                                      PKCE verifier) goes to the Secret Service, as the screen does
//   tarvo-demo-signin wait SECONDS    waits until a session is stored; prints the account's name
//   tarvo-demo-signin signout -       removes a stored session (tests start signed out)
//
// The running tarvo-ai completes the sign-in when it is handed the link's return URL.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "account/SessionManager.h"
#include "account/SignInMessages.h"
#include "migration/MigrationPlan.h"
#include "platform/prefs/Preferences.h"
#include "platform/secrets/linux/LibsecretStore.h"

using namespace tarvo;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tarvo-demo-signin request EMAIL | wait SECONDS | signout -\n");
    return 2;
  }
  SecretStore::installShared(std::make_shared<LibsecretStore>());
  MigrationPlan::installGuard();
  MigrationPlan::runOnce();
  const std::shared_ptr<SessionManager> sessions = SessionManager::live(Preferences::standard());
  const std::string command = argv[1];
  if (command == "request") {
    auto result = sessions->requestEmailLink(argv[2]);
    if (!result) {
      std::fprintf(stderr, "tarvo-demo-signin: %s\n", signInErrorMessage(result.error()).c_str());
      return 1;
    }
    std::printf("link requested\n");
    return 0;
  }
  if (command == "signout") {
    if (!sessions->signOut()) {
      std::fprintf(stderr, "tarvo-demo-signin: the session could not be removed\n");
      return 1;
    }
    std::printf("signed out\n");
    return 0;
  }
  if (command == "wait") {
    const int seconds = std::atoi(argv[2]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 1);
    while (std::chrono::steady_clock::now() < deadline) {
      SessionLoad load = sessions->load();
      if (load.isSignedIn()) {
        // A code return stores the tokens; the account's e-mail arrives with the first account fetch.
        if (load.session().email)
          std::printf("signed in as %s\n", load.session().email->c_str());
        else
          std::printf("signed in (session stored in the keyring)\n");
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "tarvo-demo-signin: no session after %d s\n", seconds);
    return 1;
  }
  std::fprintf(stderr, "tarvo-demo-signin: unknown command %s\n", command.c_str());
  return 2;
}
