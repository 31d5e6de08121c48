#pragma once
// The browser sign-ins now waiting for their callback URL, process-wide: the running instance
// offers each URL it is handed to them before its ordinary URL handling. One per sign-in screen
// may wait at once. GUI thread only.
#include <cstdint>
#include <functional>
#include <string>

namespace tarvo {

class WaitingWebSignIns {
 public:
  // True when the waiting sign-in took the URL as its callback.
  using Taker = std::function<bool(const std::string& url)>;
  // Told of a URL that no waiting sign-in took.
  using Untaken = std::function<void(const std::string& url)>;

  // Adds a waiting sign-in; the ticket removes it again.
  static std::uint64_t add(Taker taker, Untaken untaken = {});
  static void remove(std::uint64_t ticket);
  // Offers url to the waiting sign-ins, the most recently started first, until one takes it; when
  // none does, tells each one still waiting. A taker may add or remove sign-ins while it runs.
  static bool deliver(const std::string& url);
  static std::size_t count();
};

}  // namespace tarvo
