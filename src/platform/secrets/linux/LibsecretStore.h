#pragma once
// Secrets in the desktop's Secret Service (gnome-keyring, KWallet, KeePassXC, ...) through
// libsecret. Items carry the attributes "service" and "account" and are matched by those two
// alone. No call ever raises a prompt: a locked collection answers interactionNotAllowed, a
// session bus without the service notAvailable, and no bus is ever started on our behalf.
// Safe from any thread; every call is cancelled once its time bound has passed.
//
// With a locked collection: presence of an item it holds is success (attributes stay visible),
// anything that needs or changes the value is interactionNotAllowed, and so is a search that
// finds nothing while the default collection is locked, since it may hide the item.
#include <chrono>

#include "platform/secrets/SecretStore.h"

namespace tarvo {

class LibsecretStore final : public SecretStore {
 public:
  // `timeout` bounds one whole operation, connecting included.
  explicit LibsecretStore(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000))
      : timeout_(timeout) {}

  SecretReadResult read(std::string_view service, std::string_view account) override;
  std::int32_t write(std::string_view service, std::string_view account, std::string_view value) override;
  std::int32_t remove(std::string_view service, std::string_view account) override;
  std::int32_t presence(std::string_view service, std::string_view account) override;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace tarvo
