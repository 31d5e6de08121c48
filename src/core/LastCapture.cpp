/*
 * Keeps one optional text behind a mutex and one optional cause in a separate atomic, so either
 * can be used from several threads but the two are not updated as one step.
 */
#include "core/LastCapture.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace tarvo::lastCapture {
namespace {

std::mutex& textLock() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& storedText() {
  static std::optional<std::string> value;
  return value;
}

// Lies outside the RelayCause values, which run from 0 to 8, so a single byte can also say that
// there is no cause.
constexpr std::int8_t kNoCause = -1;
std::atomic<std::int8_t> storedCause{kNoCause};

}  // namespace

std::optional<std::string> text() {
  std::lock_guard lock(textLock());
  return storedText();
}

void setText(std::optional<std::string> block) {
  std::optional<std::string> old;  // freed outside the lock
  {
    std::lock_guard lock(textLock());
    old = std::exchange(storedText(), std::move(block));
  }
}

bool clearTextIfEquals(std::string_view body) {
  std::optional<std::string> old;
  {
    std::lock_guard lock(textLock());
    // The comparison and the swap share one lock; otherwise a newer block stored between them
    // could be wiped.
    if (!storedText() || *storedText() != body) return false;
    old = std::exchange(storedText(), std::nullopt);
  }
  return true;
}

void clearText() {
  setText(std::nullopt);
}

std::optional<RelayCause> pressCause() {
  const std::int8_t raw = storedCause.load(std::memory_order_acquire);
  if (raw == kNoCause) return std::nullopt;
  return static_cast<RelayCause>(raw);
}

void setPressCause(std::optional<RelayCause> cause) {
  storedCause.store(cause ? static_cast<std::int8_t>(*cause) : kNoCause, std::memory_order_release);
}

}  // namespace tarvo::lastCapture
