#pragma once
// The accessibility tree of other applications over AT-SPI2 (plain D-Bus through QtDBus, no
// libatspi). Elements are (bus name, object path) pairs on the accessibility bus, reached over a
// private connection of our own. Every call carries an explicit time-out: the element's messaging
// time-out, which also bounds a whole attribute read (one read may take several calls). Safe from
// any thread; a QCoreApplication must exist (QtDBus needs it).
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/ax/Accessibility.h"
#include "platform/screen/Screen.h"

namespace tarvo::ax {

class AtspiSession;

class AtspiAccessibility final : public Accessibility {
 public:
  // Bound of calls made before a caller sets a messaging time-out (and of the process-level
  // calls: trust, the application look-up, which the caller's deadline may cut shorter).
  static constexpr float kDefaultTimeout = 1.0f;
  // Elements the fallback search for the focused element visits at most.
  static constexpr int kFocusSearchLimit = 2000;
  // Children a container that manages its descendants may have for that search to open it.
  static constexpr int kManagedChildrenLimit = 400;

  // `screen` gives the stacking order behind "AXWindows"; an X11 screen of its own when none.
  explicit AtspiAccessibility(std::shared_ptr<screen::Screen> screen = nullptr);
  ~AtspiAccessibility() override;
  AtspiAccessibility(const AtspiAccessibility&) = delete;
  AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

  // Accessibility is switched on (org.a11y.Status.IsEnabled) and the accessibility bus's registry
  // answers; both kept while the signals that say they changed are heard.
  bool isProcessTrusted() override;
  // Switches org.a11y.Status.IsEnabled on, then checks again.
  bool requestTrust() override;
  using Accessibility::applicationElement;
  ElementRef applicationElement(pid_t pid, std::optional<Seconds> within) override;
  std::unique_ptr<ReadScope> beginRead() override;

  // Connects, learns the accessibility switch and starts listening to focus changes now instead of
  // at the first read, so that the first capture already knows the focused element. Bounded; false
  // when the bus does not answer.
  bool start();

  // The (bus name, object path) behind an element of this backend (diagnostics and tests).
  static std::optional<std::pair<std::string, std::string>> address(const Element& element);

  // D-Bus calls made so far (for the benchmark) and focus events received (for the tests).
  std::uint64_t callCount() const;
  std::uint64_t focusEventCount() const;

 private:
  std::shared_ptr<AtspiSession> session();

  const std::shared_ptr<screen::Screen> screen_;
  mutable std::mutex mutex_;
  std::shared_ptr<AtspiSession> session_;
};

}  // namespace tarvo::ax
