#pragma once
// A yes or no of the bus kept between reads (whether accessibility is switched on, whether the
// registry answers): asked at first and then only where what was heard may be out of date, after a
// signal that says it changed, and every time while those signals cannot be heard.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tarvo::ax {

class AtspiKeptAnswer {
 public:
  // Asks the bus within `ms`; none when it did not answer.
  using Ask = std::function<std::optional<bool>(int ms)>;

  explicit AtspiKeptAnswer(Ask ask) : ask_(std::move(ask)) {}

  std::optional<bool> get(int ms);
  // Whether changes reach `changed`; nothing is kept until they do.
  void hearing(bool yes);
  // What was answered may have changed: the next read asks. Any thread.
  void changed();

 private:
  const Ask ask_;
  std::mutex mutex_;
  bool hearing_ = false;
  std::optional<bool> known_;
  std::uint64_t changes_ = 0;
};

// Hears the signals that say an answer changed, on the thread it lives in.
class AtspiKeptAnswerListener final : public QObject {
  Q_OBJECT
 public:
  struct Signal {
    QString service;
    QString path;
    QString interface;
    QString name;
    QStringList arguments;  // the first arguments it must carry
  };
  // A change of the name's owner on the bus.
  static Signal ownerChange(const QString& name);

  explicit AtspiKeptAnswerListener(AtspiKeptAnswer& target) : target_(target) {}

  // False when `signal` cannot be heard on `bus`.
  bool listen(QDBusConnection bus, Signal signal);
  // No more signals are delivered; those already on their way still are.
  void stop();

 public slots:
  void onChanged(const QDBusMessage& message);

 private:
  AtspiKeptAnswer& target_;
  std::vector<std::pair<QDBusConnection, Signal>> heard_;
};

}  // namespace tarvo::ax
