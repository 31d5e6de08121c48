/*
 * Forwards the four operations on one item to a secrets store and translates its status codes into
 * the result types callers use.
 */
#include "core/KeychainStore.h"

#include "support/Text.h"

namespace tarvo {

std::shared_ptr<SecretStore> KeychainStore::store() const {
  // Looked up again at each call, so a shared store installed after construction is still used.
  return secrets_ ? secrets_ : SecretStore::shared();
}

bool KeychainStore::write(const std::string& text) const {
  if (!text::isValidUtf8(text)) return false;
  return store()->write(service_, account_, text) == secret_status::success;
}

KeychainRead KeychainStore::read() const {
  SecretReadResult result = store()->read(service_, account_);
  // Tested before the general failure check, or an absent item would be reported as a failure.
  if (result.status == secret_status::itemNotFound) return KeychainRead::missing();
  if (result.status != secret_status::success) return KeychainRead::failure(result.status);
  // Such an item still counts as present in presence(), which does not look at the content.
  if (!text::isValidUtf8(result.value)) return KeychainRead::missing();
  return KeychainRead::value(std::move(result.value));
}

bool KeychainStore::remove() const {
  std::int32_t status = store()->remove(service_, account_);
  return status == secret_status::success || status == secret_status::itemNotFound;
}

KeychainPresence KeychainStore::presence() const {
  std::int32_t status = store()->presence(service_, account_);
  if (status == secret_status::success) return KeychainPresence::present();
  if (status == secret_status::itemNotFound) return KeychainPresence::absent();
  return KeychainPresence::error(status);
}

}  // namespace tarvo
