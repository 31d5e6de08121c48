// tarvo-local-relay PORT DATA_DIR [--cert FILE --key FILE [--ca FILE]] [--scheme SCHEME]
//
// A local HTTPS stand-in for the relay service on 127.0.0.1. PORT 0 picks a free port; the port
// in use is written to DATA_DIR/port. The CA certificate to trust (TARVO_RELAY_CA_FILE) is
// DATA_DIR/ca.pem unless one is given; DATA_DIR/ca-path names it either way. E-mailed sign-in
// links land in DATA_DIR/last-email-link.txt.
// Switches: POST /control/rules with the key from DATA_DIR/control-key in "X-Control-Key", or
// DATA_DIR/rules.json before start. A rule: {"path": "v1/frame", "method": "POST", "times": 1,
// "action": ...} with the actions unauthorized, rateLimited (retryAfter, reason), providerDisabled,
// status (status, reason or body, retryAfter), slow (delayMs), redirect (location, status),
// malformed (body), cut (frame stops at the token limit) and signInError (error). DELETE
// /control/rules clears them; GET /control/stats counts relay calls and their connections.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "LocalRelay.h"
#include "support/Integers.h"

namespace {

int usage(const char* error) {
  if (error != nullptr) std::fprintf(stderr, "tarvo-local-relay: %s\n", error);
  std::fprintf(
      stderr,
      "usage: tarvo-local-relay PORT DATA_DIR [--cert FILE --key FILE [--ca FILE]] [--scheme SCHEME]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using tarvo::localrelay::Options;
  Options options;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tarvo-local-relay: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--cert" || arg == "--key" || arg == "--ca" || arg == "--scheme") {
      const char* v = value(arg.c_str());
      if (v == nullptr) return usage(nullptr);
      if (arg == "--cert") options.certificate = v;
      if (arg == "--key") options.privateKey = v;
      if (arg == "--ca") options.caCertificate = v;
      if (arg == "--scheme") options.scheme = v;
    } else if (arg == "--help" || arg == "-h") {
      usage(nullptr);
      return 0;
    } else if (positional == 0) {
      auto port = tarvo::parseInt64(arg);
      if (!port || *port < 0 || *port > 65535) return usage("PORT must be a number from 0 to 65535");
      options.port = static_cast<int>(*port);
      ++positional;
    } else if (positional == 1) {
      options.dataDir = arg;
      ++positional;
    } else {
      return usage("too many arguments");
    }
  }
  if (positional != 2) return usage("PORT and DATA_DIR are required");

  // Signals are taken by one thread with sigwait; every other thread has them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  tarvo::localrelay::LocalRelay relay(options);
  std::string error;
  if (!relay.start(error)) {
    std::fprintf(stderr, "tarvo-local-relay: %s\n", error.c_str());
    return 1;
  }
  // Everything lives in memory, so there is nothing to save: end at once instead of waiting for
  // clients' idle keep-alive connections to close.
  std::thread waiter([signals] {
    int sig = 0;
    sigwait(&signals, &sig);
    std::fflush(nullptr);
    std::_Exit(0);
  });
  waiter.detach();

  std::printf("tarvo-local-relay: listening on https://127.0.0.1:%d/\n", relay.port());
  std::printf("tarvo-local-relay: CA certificate %s\n", relay.caCertificatePath().c_str());
  std::fflush(stdout);
  relay.run();
  return 0;
}
