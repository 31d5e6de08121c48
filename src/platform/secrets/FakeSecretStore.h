/*
 * Keeps items in a map and serves them through the SecretStore interface. Each of the four store
 * operations takes the lock, logs the call, answers an injected status if there is one, and only
 * then looks at the items, so a failed call is still logged but changes nothing. Tests set up
 * items and failures first, run the code under test, then inspect the items and the log. One mutex
 * guards all three containers.
 */
#pragma once
// In-memory secrets for tests: records every call and answers injected statuses.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/secrets/SecretStore.h"

namespace tarvo {

class FakeSecretStore final : public SecretStore {
 public:
  enum class Op { read, write, remove, presence };
  struct Call {
    Op op;
    std::string service;
    std::string account;
    std::string value;  // write only
    // Compares all four fields, so a test can match calls() against a whole expected list.
    bool operator==(const Call&) const = default;
  };

  SecretReadResult read(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    record(Op::read, service, account, {});
    // Tests whether a status was injected, not its number: an injected success (0) also ends the
    // call here, with an empty value.
    if (auto status = injected(Op::read)) return {*status, {}};
    auto it = items_.find(key(service, account));
    if (it == items_.end()) return {secret_status::itemNotFound, {}};
    return {secret_status::success, it->second};
  }

  std::int32_t write(std::string_view service, std::string_view account, std::string_view value) override {
    std::lock_guard lock(mutex_);
    record(Op::write, service, account, value);
    if (auto status = injected(Op::write)) return *status;
    items_[key(service, account)] = std::string(value);
    return secret_status::success;
  }

  std::int32_t remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    record(Op::remove, service, account, {});
    if (auto status = injected(Op::remove)) return *status;
    // Keys are unique, so erase returns 1 or 0, which picks the status.
    return items_.erase(key(service, account)) ? secret_status::success : secret_status::itemNotFound;
  }

  std::int32_t presence(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    record(Op::presence, service, account, {});
    if (auto status = injected(Op::presence)) return *status;
    return items_.count(key(service, account)) ? secret_status::success : secret_status::itemNotFound;
  }

  // Seeds an item (any bytes, UTF-8 or not) without recording a call.
  void put(std::string_view service, std::string_view account, std::string_view value) {
    // Injected failures are not consulted, so seeding works even while writes are set to fail.
    std::lock_guard lock(mutex_);
    items_[key(service, account)] = std::string(value);
  }
  // Unlike read, leaves no trace in the log and ignores injected failures.
  std::optional<std::string> item(std::string_view service, std::string_view account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(key(service, account));
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  // Every later call of `op` answers `status` and leaves the items alone, until cleared.
  void failWith(Op op, std::int32_t status) {
    std::lock_guard lock(mutex_);
    failures_[op] = status;
  }
  void failAllWith(std::int32_t status) {
    // Takes no lock here: failWith locks the same non-recursive mutex for each operation and would
    // deadlock.
    for (Op op : {Op::read, Op::write, Op::remove, Op::presence}) failWith(op, status);
  }
  void clearFailures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
  }

  // Returns a copy, so the caller can walk it without the lock while other threads add calls.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::size_t callCount(Op op) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Call& c : calls_) n += c.op == op;
    return n;
  }
  void clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  using Key = std::pair<std::string, std::string>;
  // A pair keeps the boundary between the parts: ("ab", "c") and ("a", "bc") are different items.
  static Key key(std::string_view service, std::string_view account) {
    return {std::string(service), std::string(account)};
  }
  // The caller must hold mutex_, as for injected. The views are copied because the log outlives
  // the call.
  void record(Op op, std::string_view service, std::string_view account, std::string_view value) {
    calls_.push_back({op, std::string(service), std::string(account), std::string(value)});
  }
  std::optional<std::int32_t> injected(Op op) const {
    auto it = failures_.find(op);
    if (it == failures_.end()) return std::nullopt;
    return it->second;
  }

  // Mutable so that the const getters can lock it.
  mutable std::mutex mutex_;
  std::map<Key, std::string> items_;
  std::map<Op, std::int32_t> failures_;
  std::vector<Call> calls_;
};

}  // namespace tarvo
