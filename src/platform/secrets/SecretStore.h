#pragma once
// Secrets kept by the desktop's Secret Service: generic items addressed by (service, account),
// holding UTF-8 text. Results keep the Mac Keychain status numbers so that every rule written
// against them holds on this system too.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvo {

namespace secret_status {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t itemNotFound = -25300;
// The collection is locked, or the operation would need a prompt: never raised, always refused.
inline constexpr std::int32_t interactionNotAllowed = -25308;
// No Secret Service on the session bus (or none answered in time).
inline constexpr std::int32_t notAvailable = -25291;
// A prompt was shown by someone else's doing and dismissed.
inline constexpr std::int32_t promptDismissed = -25293;
// Anything else.
inline constexpr std::int32_t internalError = -2070;
}  // namespace secret_status

struct SecretReadResult {
  std::int32_t status = secret_status::internalError;
  // The stored bytes, only meaningful when status is success; not necessarily valid UTF-8.
  std::string value;
};

// Every operation is synchronous, bounded to a few seconds, never prompts and is safe from any
// thread. A locked or missing service is a failure; no implementation keeps a secret anywhere
// else instead.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // success with the bytes, itemNotFound, or the failure status.
  virtual SecretReadResult read(std::string_view service, std::string_view account) = 0;
  // Adds the item or replaces its value; success or the failure status.
  virtual std::int32_t write(std::string_view service, std::string_view account, std::string_view value) = 0;
  // Removes every item with this (service, account); success, itemNotFound, or the failure status.
  virtual std::int32_t remove(std::string_view service, std::string_view account) = 0;
  // success when an item exists, itemNotFound when none does, else the failure status.
  // Does not fetch the secret.
  virtual std::int32_t presence(std::string_view service, std::string_view account) = 0;

  // The process-wide store the product code reaches when it is not handed one. The composition
  // root installs the real backend; until then every call answers notAvailable.
  static std::shared_ptr<SecretStore> shared();
  static void installShared(std::shared_ptr<SecretStore> store);
};

}  // namespace tarvo
