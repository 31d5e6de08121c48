#pragma once
// Remembers, per application bus name, the objects that claim the FOCUSED state. Fed by AT-SPI's
// object:state-changed:focused events and by object:active-descendant-changed, whose any_data
// names the focused child of a container that manages its descendants (those children send no
// focus event of their own). Events are delivered on a thread of their own so that this works
// whatever the caller's threads do.
//
// An object that reports losing the focus is kept, behind every object still claiming it: a Qt
// text area reports losing the focus to its tab while it keeps the focus and the caret, so only
// the object's own state, read when it matters, says whether it still has the focus. A container
// has one active descendant, though: the one it named before is no claim any more (a spreadsheet
// makes a new object for every cell the cursor visits, and every claim is read at each press).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::ax {

class AtspiFocusTracker final : public QObject {
  Q_OBJECT
 public:
  // Claims kept per application: an application reports a few focused objects at once (a pane
  // and the paragraph inside it), never many.
  static constexpr std::size_t kClaimLimit = 16;
  // Applications kept: a lost claim is never dropped on its own, so the applications noted least
  // recently (most of them long gone from the bus) make room for the next.
  static constexpr std::size_t kApplicationLimit = 64;

  AtspiFocusTracker() = default;

  // The object path last focused in the application at `busName` and not lost since, if any.
  std::optional<std::string> focused(const std::string& busName) const;
  // Every object of the application still claiming focus, the latest claim first; then those
  // that said they lost it, the latest loss first.
  std::vector<std::string> claims(const std::string& busName) const;
  // What an event says, also usable without a bus (tests).
  void note(const std::string& busName, const std::string& path, bool focused);
  // `container` named `path` its active descendant.
  void noteDescendant(const std::string& busName, const std::string& container, const std::string& path);
  // Focus events received so far.
  std::uint64_t events() const;

 public slots:
  void onStateChanged(const QDBusMessage& message);
  void onActiveDescendantChanged(const QDBusMessage& message);

 private:
  struct Claim {
    std::string path;
    bool lost = false;
    std::string container;  // that named it its active descendant, if one did
  };
  void add(const std::string& busName, Claim claim);

  struct Application {
    std::vector<Claim> claims;  // oldest first, the lost ones before the others
    std::uint64_t lastEvent = 0;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Application> applications_;
  std::uint64_t events_ = 0;
};

}  // namespace tarvo::ax
