#pragma once
// Developer trail for failures that the product keeps silent: one category per folder or backend,
// every one off unless a developer turns it on (TARVO_LOG, or Qt's logging rules once the
// application has installed its Qt side). Toolkit-free: the sink is whatever the process installs,
// standard error until then.
//
// Messages name causes, codes, sizes and calls; never a token, a verifier, a password, nor text
// read from another program (captured text, titles, clipboard contents).
#include <atomic>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace tarvo::log {

enum class Category : std::uint8_t {
  support,
  platform_ax,
  platform_chrome,
  platform_executor,
  platform_fileevents,
  platform_hotkeys,
  platform_keys,
  platform_loginitem,
  platform_pasteboard,
  platform_prefs,
  platform_screen,
  platform_secrets,
  platform_statusitem,
  platform_workspace,
  history,
  migration,
  relay,
  account,
  capture,
  assistants,
  ui,
  app,
  count
};
inline constexpr std::size_t kCategoryCount = static_cast<std::size_t>(Category::count);

using Mask = std::uint32_t;
static_assert(kCategoryCount <= 32);
constexpr Mask bit(Category c) {
  return Mask{1} << static_cast<unsigned>(c);
}
inline constexpr Mask kAll = (Mask{1} << kCategoryCount) - 1;

// "tarvo.relay", "tarvo.platform.ax": a NUL-terminated literal.
std::string_view nameOf(Category c);

// A TARVO_LOG value: names separated by commas or white space, each a category without its
// "tarvo." prefix (which is allowed too), a whole folder ("platform"), or "*" / "all" for every
// category. Unknown names are ignored.
Mask parseSelection(std::string_view selection);

namespace detail {
extern std::atomic<Mask> gEnabled;
}
// Cheap: one relaxed atomic load.
inline bool enabled(Category c) noexcept {
  return (detail::gEnabled.load(std::memory_order_relaxed) & bit(c)) != 0;
}
Mask enabledCategories() noexcept;
void setEnabledCategories(Mask mask) noexcept;

// Receives one finished line; it may be called from any thread. An empty sink restores standard error.
using Sink = std::function<void(Category, std::string_view)>;
void setSink(Sink sink);
void write(Category c, std::string_view message);

// Inside a catch block: the type of the exception in flight ("std::bad_alloc"), never its what(),
// which may quote the text it failed on.
std::string currentExceptionType();

template <class... Parts>
std::string compose(const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  return out.str();
}

}  // namespace tarvo::log

// TARVO_LOG(relay, "curl_easy_perform: ", curl_easy_strerror(rc)): the parts are neither evaluated
// nor formatted while the category is off.
#define TARVO_LOG(category, ...)                                                                 \
  do {                                                                                           \
    if (::tarvo::log::enabled(::tarvo::log::Category::category))                                 \
      ::tarvo::log::write(::tarvo::log::Category::category, ::tarvo::log::compose(__VA_ARGS__)); \
  } while (false)
