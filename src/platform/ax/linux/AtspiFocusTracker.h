#pragma once
// Remembers, per application bus name, the object that last reported the FOCUSED state. Fed by
// AT-SPI's object:state-changed:focused events, delivered on a thread of its own so that it works
// whatever the caller's threads do.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tarvo::ax {

class AtspiFocusTracker final : public QObject {
  Q_OBJECT
 public:
  AtspiFocusTracker() = default;

  // The object path last focused in the application at `busName`, if any.
  std::optional<std::string> focused(const std::string& busName) const;
  // What an event says, also usable without a bus (tests).
  void note(const std::string& busName, const std::string& path, bool focused);
  // Focus events received so far.
  std::uint64_t events() const;

 public slots:
  void onStateChanged(const QDBusMessage& message);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> focused_;
  std::uint64_t events_ = 0;
};

}  // namespace tarvo::ax
