/*
 * Holds the process-wide store behind a mutex, starting with one that refuses every call, so
 * callers of shared() get a usable object even before anything is installed.
 */
#include "platform/secrets/SecretStore.h"

#include <mutex>

namespace tarvo {
namespace {

class UnavailableSecretStore final : public SecretStore {
 public:
  SecretReadResult read(std::string_view, std::string_view) override {
    return {secret_status::notAvailable, {}};
  }
  std::int32_t write(std::string_view, std::string_view, std::string_view) override {
    return secret_status::notAvailable;
  }
  std::int32_t remove(std::string_view, std::string_view) override { return secret_status::notAvailable; }
  std::int32_t presence(std::string_view, std::string_view) override { return secret_status::notAvailable; }
};

// Built on first use; the reference may only be used while installedMutex() is held.
std::shared_ptr<SecretStore>& installed() {
  static std::shared_ptr<SecretStore> store = std::make_shared<UnavailableSecretStore>();
  return store;
}

std::mutex& installedMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// The returned pointer shares ownership, so a store replaced later lives on for its holders.
std::shared_ptr<SecretStore> SecretStore::shared() {
  std::lock_guard lock(installedMutex());
  return installed();
}

void SecretStore::installShared(std::shared_ptr<SecretStore> store) {
  std::lock_guard lock(installedMutex());
  // A null store brings the refusing one back, so shared() does not return null.
  installed() = store ? std::move(store) : std::make_shared<UnavailableSecretStore>();
}

}  // namespace tarvo
