#pragma once
// A sign-in environment on a scripted relay and an in-memory keyring, for view tests and the
// screenshot gallery. Header-only.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "account/SessionManager.h"
#include "platform/secrets/FakeSecretStore.h"
#include "relay/FakeRelayTransport.h"
#include "ui/signin/SignInEnvironment.h"

namespace tarvo::testing {

struct FakeAccount {
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  std::shared_ptr<FakeRelayTransport> transport = std::make_shared<FakeRelayTransport>();
  std::string methods = R"(["email","google"])";
  int meStatus = 200;
  int emailStatus = 202;  // the answer to an e-mail link request
  std::string me = R"({"email":"ann@example.com","displayName":"Ann"})";  // the relay's account answer

  FakeAccount() {
    transport->setHandler([this](const RelayRequest& r) -> RelaySendResult {
      RelayAnswer a;
      std::string body;
      const std::string path = r.url->path();
      a.response.statusCode = 404;
      if (path == "/v1/auth/providers") {
        a.response.statusCode = 200;
        body = R"({"methods":)" + methods + "}";
      } else if (path == "/v1/me") {
        a.response.statusCode = meStatus;
        body = me;
      } else if (path == "/v1/auth/email") {
        a.response.statusCode = emailStatus;
      } else if (path == "/v1/auth/logout") {
        a.response.statusCode = 204;
      }
      a.body.assign(body.begin(), body.end());
      return a;
    });
  }
  FakeAccount(const FakeAccount&) = delete;
  FakeAccount& operator=(const FakeAccount&) = delete;

  // Also what the relay answers for the account.
  void storeSession(std::optional<std::string> name, std::string email) {
    nlohmann::json answer = {{"email", email}};
    if (name) answer["displayName"] = *name;
    me = answer.dump();
    Session s{"r", "a", "d", std::move(name), std::move(email)};
    secrets->put(keychain_items::session, "u", *s.toJSON());
  }

  // A session manager on this keyring and relay.
  std::shared_ptr<SessionManager> sessions() const {
    SessionManager::Dependencies sd;
    sd.store = std::make_shared<KeychainSessionStore>(KeychainStore(keychain_items::session, "u", secrets));
    sd.pending = std::make_shared<KeychainPendingSignInStore>(
        KeychainStore(keychain_items::signInPending, "u", secrets));
    sd.client.emplace(*Url::parse("https://relay.example.com/"), transport);
    return std::make_shared<SessionManager>(std::move(sd));
  }

  SignInEnvironment environment() const {
    SignInEnvironment e;
    e.sessions = sessions();
    return e;
  }
};

}  // namespace tarvo::testing
