#pragma once
// The accessibility switch (org.a11y.Status.IsEnabled on the session bus), kept between reads: it
// is asked at first and then only where what was heard may be out of date, after its change
// signal or a change of the bus's owner, and every time while those signals cannot be heard.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace tarvo::ax {

class AtspiSwitch {
 public:
  // Asks the bus within `ms`; none when it did not answer.
  using Ask = std::function<std::optional<bool>(int ms)>;

  explicit AtspiSwitch(Ask ask) : ask_(std::move(ask)) {}

  std::optional<bool> enabled(int ms);
  // Whether changes reach `changed`; nothing is kept until they do.
  void hearing(bool yes);
  // The switch or the bus's owner changed: the next read asks. Any thread.
  void changed();

 private:
  const Ask ask_;
  std::mutex mutex_;
  bool hearing_ = false;
  std::optional<bool> known_;
  std::uint64_t changes_ = 0;
};

// Hears the switch's change signal and its bus's change of owner, on the thread it lives in.
class AtspiSwitchListener final : public QObject {
  Q_OBJECT
 public:
  explicit AtspiSwitchListener(AtspiSwitch& target) : target_(target) {}

  // False when either signal cannot be heard on `bus`.
  bool listen(QDBusConnection bus);
  // No more signals are delivered; those already on their way still are.
  void stop();

 public slots:
  void onChanged(const QDBusMessage& message);

 private:
  AtspiSwitch& target_;
  std::optional<QDBusConnection> bus_;
};

}  // namespace tarvo::ax
