#pragma once
// The one way the application keeps a secret: a single generic item of the Secret Service named
// by a service and an account, holding UTF-8 text. Four synchronous operations and nothing else:
// no cache, no lock, no logging, no retry.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/secrets/SecretStore.h"

namespace tarvo {

// Result of KeychainStore::read.
class KeychainRead {
 public:
  enum class Case { value, failure, missing };

  static KeychainRead value(std::string text) { return KeychainRead(Case::value, std::move(text), 0); }
  static KeychainRead failure(std::int32_t status) { return KeychainRead(Case::failure, {}, status); }
  // No item, or an item whose content is not UTF-8 text.
  static KeychainRead missing() { return KeychainRead(Case::missing, {}, 0); }

  Case which() const { return case_; }
  bool isValue() const { return case_ == Case::value; }
  bool isFailure() const { return case_ == Case::failure; }
  bool isMissing() const { return case_ == Case::missing; }
  // The stored text (value case only; empty otherwise).
  const std::string& text() const { return text_; }
  // The failing status (failure case only; 0 otherwise).
  std::int32_t status() const { return status_; }

  bool operator==(const KeychainRead&) const = default;

 private:
  KeychainRead(Case c, std::string text, std::int32_t status)
      : case_(c), text_(std::move(text)), status_(status) {}
  Case case_;
  std::string text_;
  std::int32_t status_;
};

// Result of KeychainStore::presence.
class KeychainPresence {
 public:
  enum class Case { present, absent, error };

  static KeychainPresence present() { return KeychainPresence(Case::present, 0); }
  static KeychainPresence absent() { return KeychainPresence(Case::absent, 0); }
  static KeychainPresence error(std::int32_t status) { return KeychainPresence(Case::error, status); }

  Case which() const { return case_; }
  bool isPresent() const { return case_ == Case::present; }
  bool isAbsent() const { return case_ == Case::absent; }
  bool isError() const { return case_ == Case::error; }
  // The failing status (error case only; 0 otherwise).
  std::int32_t status() const { return status_; }

  bool operator==(const KeychainPresence&) const = default;

 private:
  KeychainPresence(Case c, std::int32_t status) : case_(c), status_(status) {}
  Case case_;
  std::int32_t status_;
};

// One credential item as the moves of former items see it. `remove` is the delete operation
// (a C++ keyword); it answers true when no item is left, an absent item counting as done.
class CredentialSlot {
 public:
  virtual ~CredentialSlot() = default;
  virtual KeychainPresence presence() const = 0;
  virtual KeychainRead read() const = 0;
  virtual bool write(const std::string& text) const = 0;
  virtual bool remove() const = 0;
};

// The session item's slot during the one-time move: the same four operations.
using SecretSlot = CredentialSlot;

class KeychainStore final : public CredentialSlot {
 public:
  // Reaches the process-wide secrets store (SecretStore::shared()) at every call.
  KeychainStore(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}
  // Tests hand in their own store.
  KeychainStore(std::string service, std::string account, std::shared_ptr<SecretStore> secrets)
      : service_(std::move(service)), account_(std::move(account)), secrets_(std::move(secrets)) {}

  const std::string& service() const { return service_; }
  const std::string& account() const { return account_; }

  // True when the item now holds the text (added, or its value replaced). Text that is not
  // valid UTF-8 is refused without touching the store.
  bool write(const std::string& text) const override;
  KeychainRead read() const override;
  // True when no item is left; deleting an absent item succeeds.
  bool remove() const override;
  // Without fetching the secret.
  KeychainPresence presence() const override;

 private:
  std::shared_ptr<SecretStore> store() const;

  std::string service_;
  std::string account_;
  std::shared_ptr<SecretStore> secrets_;
};

// Services and accounts of the items this application keeps.
namespace keychain_items {
inline constexpr const char* session = "com.tarvoai.session";
inline constexpr const char* signInPending = "com.tarvoai.signin-pending";
inline constexpr const char* assistantCredential = "com.tarvoai.mcp-assistant-credential";
inline constexpr const char* formerSession = "com.vesk.session";
inline constexpr const char* formerAssistantCredential = "com.vesk.mcp-assistant-credential";
}  // namespace keychain_items

}  // namespace tarvo
