/*
 * Keeps the process-wide mask of enabled categories and the sink that receives their lines.
 * parseSelection turns text into a mask by matching each item against the name table, and
 * setEnabledCategories publishes it for the check in TARVO_LOG. write does not look at the mask
 * itself: it passes the line to the installed sink, or to standard error when there is none.
 */
#include "support/Log.h"

#include <cxxabi.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace tarvo::log {
namespace {

// Indexed by Category, so the order must be that of the enum. An entry left out would shift the
// later names and leave a null pointer at the end.
constexpr std::array<const char*, kCategoryCount> kNames = {
    "tarvo.support",
    "tarvo.platform.ax",
    "tarvo.platform.chrome",
    "tarvo.platform.executor",
    "tarvo.platform.fileevents",
    "tarvo.platform.hotkeys",
    "tarvo.platform.keys",
    "tarvo.platform.loginitem",
    "tarvo.platform.pasteboard",
    "tarvo.platform.prefs",
    "tarvo.platform.screen",
    "tarvo.platform.secrets",
    "tarvo.platform.statusitem",
    "tarvo.platform.workspace",
    "tarvo.history",
    "tarvo.migration",
    "tarvo.relay",
    "tarvo.account",
    "tarvo.capture",
    "tarvo.assistants",
    "tarvo.ui",
    "tarvo.app",
};

constexpr std::string_view kPrefix = "tarvo.";

std::mutex gSinkMutex;
std::shared_ptr<const Sink> gSink;

void writeToStandardError(Category c, std::string_view message) {
  const std::string_view name = nameOf(c);
  // A string_view need not end in NUL, so the lengths are passed as precisions.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(message.size()), message.data());
}

Mask maskOf(std::string_view item) {
  // "tarvo.platform.*" becomes "platform.*" here and "platform" below; "tarvo.*" becomes "*" and
  // so takes everything.
  if (item.starts_with(kPrefix)) item.remove_prefix(kPrefix.size());
  if (item == "*" || item == "all") return kAll;
  // "platform" and "platform.*" take the whole folder.
  if (item.ends_with(".*")) item.remove_suffix(2);
  Mask mask = 0;
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    std::string_view name(kNames[i]);
    name.remove_prefix(kPrefix.size());
    // A folder matches only up to a dot: "platform" takes "platform.ax", but "plat" is followed by
    // 'f' and takes nothing. The size check keeps the index in range.
    if (name == item || (name.starts_with(item) && name.size() > item.size() && name[item.size()] == '.'))
      mask |= Mask{1} << i;
  }
  return mask;
}

}  // namespace

std::string_view nameOf(Category c) {
  const auto i = static_cast<std::size_t>(c);
  // Category::count and values beyond it get the bare name instead of a read past the table.
  return i < kCategoryCount ? kNames[i] : "tarvo";
}

Mask parseSelection(std::string_view selection) {
  Mask mask = 0;
  std::size_t start = 0;
  while (start < selection.size()) {
    const std::size_t end = selection.find_first_of(", \t\n;", start);
    const std::string_view item =
        selection.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Neighbouring separators, as in "relay,,ui", give empty items, which are skipped.
    if (!item.empty()) mask |= maskOf(item);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return mask;
}

// Initialized at compile time, so a TARVO_LOG that runs during static initialization already finds
// every category off.
std::atomic<Mask> detail::gEnabled{0};

Mask enabledCategories() noexcept {
  return detail::gEnabled.load(std::memory_order_relaxed);
}

void setEnabledCategories(Mask mask) noexcept {
  // Bits above the last category are dropped. Relaxed order is enough because the mask guards no
  // other data.
  detail::gEnabled.store(mask & kAll, std::memory_order_relaxed);
}

void setSink(Sink sink) {
  // An empty function is stored as null, which write takes to mean standard error.
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  std::lock_guard lock(gSinkMutex);
  gSink = std::move(next);
}

void write(Category c, std::string_view message) {
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(gSinkMutex);
    // The copied pointer keeps the sink alive while it runs outside the lock, so a sink may itself
    // call write or setSink without a deadlock.
    sink = gSink;
  }
  try {
    if (sink) {
      (*sink)(c, message);
    } else {
      writeToStandardError(c, message);
    }
  } catch (...) {
    // A trail that fails must not become a failure of its own.
  }
}

std::string currentExceptionType() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "no exception";
  int status = 0;
  char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  // The name is copied before the buffer, which belongs to the caller, is freed. If demangling
  // fails, the mangled name is used.
  std::string name = status == 0 && readable != nullptr ? readable : type->name();
  std::free(readable);
  return name;
}

}  // namespace tarvo::log
