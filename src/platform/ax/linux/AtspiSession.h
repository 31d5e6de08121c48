#pragma once
// The connection to the accessibility bus: batched calls, the answers kept within a read, focus
// tracking, the accessibility switch and the registry's presence, and what is learnt of each
// application.
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ax/linux/AtspiFocusTracker.h"
#include "platform/ax/linux/AtspiKeptAnswer.h"
#include "platform/ax/linux/AtspiRoles.h"
#include "platform/ax/linux/AtspiWire.h"
#include "platform/screen/Screen.h"
#include "support/Log.h"

namespace tarvo::ax {

class AtspiSession {
 public:
  static std::shared_ptr<AtspiSession> open(int ms) {
    QString address = QString::fromLocal8Bit(qgetenv("AT_SPI_BUS_ADDRESS"));
    if (address.isEmpty()) {
      auto session = QDBusConnection::sessionBus();
      if (!session.isConnected()) {
        TARVO_LOG(platform_ax, "no session bus to find the accessibility bus on");
        return nullptr;
      }
      const auto request =
          atspi::method(atspi::kA11yBus, atspi::kA11yBusPath, atspi::kA11yBus, QStringLiteral("GetAddress"));
      auto reply = session.call(request, QDBus::Block, ms);
      auto a = atspi::readString(reply);
      if (!a || a->empty()) {
        atspi::logFailedCall(request, reply);
        return nullptr;
      }
      address = QString::fromStdString(*a);
    }
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("tarvo-atspi-%1").arg(++serial);
    auto connection = QDBusConnection::connectToBus(address, name);
    if (!connection.isConnected()) {
      TARVO_LOG(platform_ax,
                "could not connect to the accessibility bus: ", connection.lastError().name().toStdString());
      QDBusConnection::disconnectFromBus(name);
      return nullptr;
    }
    return std::shared_ptr<AtspiSession>(new AtspiSession(connection, name));
  }

  ~AtspiSession() {
    if (listening_) {
      connection_.disconnect(QString(), QString(), atspi::kObjectEvents, QStringLiteral("StateChanged"),
                             atspi::kFocusedOnly, QString(), tracker_, SLOT(onStateChanged(QDBusMessage)));
    }
    if (listeningToDescendants_) {
      connection_.disconnect(QString(), QString(), atspi::kObjectEvents,
                             QStringLiteral("ActiveDescendantChanged"), tracker_,
                             SLOT(onActiveDescendantChanged(QDBusMessage)));
    }
    switchListener_->stop();
    registryListener_->stop();
    thread_.quit();
    thread_.wait(3000);
    delete tracker_;
    delete switchListener_;
    delete registryListener_;
    QDBusConnection::disconnectFromBus(name_);
  }

  bool connected() const { return connection_.isConnected(); }

  QDBusMessage call(const QDBusMessage& m, int ms) { return callAll({m}, ms).front(); }

  // Sends every message at once and waits for all the replies: one round trip instead of many.
  std::vector<QDBusMessage> callAll(const std::vector<QDBusMessage>& messages, int ms) {
    std::vector<std::optional<QDBusPendingCall>> pending(messages.size());
    std::vector<QDBusMessage> replies(messages.size());
    std::vector<AnswerKey> keys;
    std::vector<bool> known(messages.size(), false);
    if (scopes_.load() > 0) {
      keys.reserve(messages.size());
      for (const auto& m : messages) keys.push_back(answerKey(m));
      std::lock_guard lock(answersMutex_);
      for (std::size_t i = 0; i < keys.size() && scopes_ > 0; ++i) {
        if (keys[i].member.isEmpty()) continue;
        auto it = answers_.constFind(keys[i]);
        if (it == answers_.cend()) continue;
        replies[i] = *it;
        known[i] = true;
      }
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (known[i]) continue;
      ++calls_;
      pending[i] = connection_.asyncCall(messages[i], ms);
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (!pending[i]) continue;
      pending[i]->waitForFinished();  // bounded by the call's own time-out
      replies[i] = pending[i]->reply();
    }
    if (!keys.empty()) {
      std::lock_guard lock(answersMutex_);
      for (std::size_t i = 0; i < keys.size() && scopes_ > 0; ++i) {
        if (!known[i] && !keys[i].member.isEmpty() && keepable(replies[i]))
          answers_.insert(keys[i], replies[i]);
      }
    }
    if (log::enabled(log::Category::platform_ax)) {
      // One line for a batch: a vanished subtree fails many calls at once.
      std::size_t failed = 0;
      std::size_t first = replies.size();
      for (std::size_t i = 0; i < replies.size(); ++i) {
        if (known[i] || replies[i].type() != QDBusMessage::ErrorMessage) continue;
        if (failed++ == 0) first = i;
      }
      if (failed == 1) {
        atspi::logFailedCall(messages[first], replies[first]);
      } else if (failed > 1) {
        TARVO_LOG(platform_ax, failed, " of ", replies.size(), " batched calls failed; first ",
                  messages[first].interface().toStdString(), ".", messages[first].member().toStdString(),
                  ": ", replies[first].errorName().toStdString());
      }
    }
    return replies;
  }

  std::uint64_t calls() const { return calls_.load(); }

  // Answers are kept while at least one read scope is open.
  void openScope() {
    std::lock_guard lock(answersMutex_);
    ++scopes_;
  }
  void closeScope() {
    std::lock_guard lock(answersMutex_);
    if (--scopes_ == 0) {
      answers_.clear();
      textInterface_.clear();
      shown_.clear();
      windows_.clear();
    }
  }

  // The window a read found in front: in a tree that holds only what shows, the climb from the
  // focused element fetches the window's tree once.
  void noteWindow(const QString& bus, const QString& path) {
    std::lock_guard lock(answersMutex_);
    if (scopes_ > 0) windows_.try_emplace(bus, path);
  }
  // Once per read: an empty path when it was taken or none was noted.
  QString takeWindow(const QString& bus) {
    std::lock_guard lock(answersMutex_);
    auto it = windows_.find(bus);
    if (it == windows_.end()) return {};
    return std::exchange(it->second, QString());
  }

  // Whether an element shows, within a read: the walks of nested panes read the same elements,
  // and their states are not asked again (the focus reads ask theirs every time).
  void noteShown(const QString& bus, const QString& path, bool shown) {
    std::lock_guard lock(answersMutex_);
    if (scopes_ > 0) shown_.try_emplace({bus, path}, shown);
  }
  std::optional<bool> knownShown(const QString& bus, const QString& path) {
    std::lock_guard lock(answersMutex_);
    auto it = shown_.find({bus, path});
    if (it == shown_.end()) return std::nullopt;
    return it->second;
  }

  // Whether an application's elements of a role have the text interface, within a read: a toolkit
  // gives it to every element of a kind or to none (Qt's labels have none), so a refusal is not
  // asked again for each sibling. The first answer stands.
  void noteText(const QString& bus, std::uint32_t role, bool has) {
    std::lock_guard lock(answersMutex_);
    if (scopes_ > 0) textInterface_.try_emplace({bus, role}, has);
  }
  std::optional<bool> hasText(const QString& bus, std::uint32_t role) {
    std::lock_guard lock(answersMutex_);
    if (scopes_ == 0) return std::nullopt;
    auto it = textInterface_.find({bus, role});
    if (it == textInterface_.end()) return std::nullopt;
    return it->second;
  }

  // Starts listening to focus events once; bounded by `ms`.
  void startTracking(int ms) {
    {
      std::lock_guard lock(mutex_);
      if (trackingStarted_) return;
      trackingStarted_ = true;
    }
    // Only focus changes (arg0 "focused"): the bus drops every other state change for us.
    listening_ =
        connection_.connect(QString(), QString(), atspi::kObjectEvents, QStringLiteral("StateChanged"),
                            atspi::kFocusedOnly, QString(), tracker_, SLOT(onStateChanged(QDBusMessage)));
    // Children of containers that manage their descendants are named by the container's events.
    listeningToDescendants_ = connection_.connect(QString(), QString(), atspi::kObjectEvents,
                                                  QStringLiteral("ActiveDescendantChanged"), tracker_,
                                                  SLOT(onActiveDescendantChanged(QDBusMessage)));
    // Toolkits send events only when a listener has registered for them; both asked at once.
    std::vector<QDBusMessage> registrations;
    for (const auto& event : {QStringLiteral("object:state-changed:focused"),
                              QStringLiteral("object:active-descendant-changed")}) {
      registrations.push_back(atspi::method(atspi::kRegistry, QStringLiteral("/org/a11y/atspi/registry"),
                                            atspi::kRegistry, QStringLiteral("RegisterEvent"),
                                            {event, QStringList(), QString()}));
    }
    (void)callAll(registrations, ms);
  }

  // org.a11y.Status.IsEnabled; none when the session bus did not answer.
  std::optional<bool> accessibilityEnabled(int ms) { return switch_.get(ms); }
  // This process switched it: the next read asks.
  void switchChanged() { switch_.changed(); }
  // The registry answered since it took its name on the bus.
  bool registryAnswers(int ms) { return registry_.get(ms) == true; }

  std::vector<std::string> trackedFocus(const std::string& bus) const { return tracker_->claims(bus); }

  std::uint64_t focusEvents() const { return tracker_->events(); }

  // The window list that orders an application's windows; set before the session is shared.
  void setScreen(std::shared_ptr<screen::Screen> screen) { screen_ = std::move(screen); }
  std::optional<std::vector<screen::WindowInfo>> onScreenWindows() const {
    return screen_ ? screen_->onScreenWindows() : std::nullopt;
  }

  std::optional<pid_t> cachedPid(const QString& bus) {
    std::lock_guard lock(mutex_);
    auto it = pids_.find(bus);
    if (it == pids_.end()) return std::nullopt;
    return it->second;
  }
  // The state bit that says an element is on screen. GTK 4 says SHOWING of its windows only, and
  // leaves hidden widgets out of the tree: there an element is shown when it is visible. Asked
  // once per application; while the application has not answered, VISIBLE, the bit every
  // toolkit sets of what it shows.
  unsigned shownState(const QString& bus, int ms) {
    auto gtk4 = showingOnlyOnWindows(bus, ms);
    return gtk4 == false ? atspi::kStateShowing : atspi::kStateVisible;
  }
  // Whether every element in the tree shows (GTK 4): no state need be asked.
  bool treeShowsAll(const QString& bus, int ms) { return showingOnlyOnWindows(bus, ms) == true; }
  std::optional<bool> showingOnlyOnWindows(const QString& bus, int ms) {
    std::optional<ToolkitAsked> asked;
    {
      std::lock_guard lock(mutex_);
      if (auto it = visibleShows_.find(bus); it != visibleShows_.end()) return it->second;
      if (auto it = toolkitAsked_.find(bus); it != toolkitAsked_.end()) {
        // Waited for only where it answers within this call's own bound.
        const auto& calls = it->second.calls;
        if (std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c.isFinished(); }) ||
            it->second.deadline <= std::chrono::steady_clock::now() + std::chrono::milliseconds(ms))
          asked = std::move(it->second);
        toolkitAsked_.erase(it);
      }
    }
    std::vector<QDBusMessage> replies;
    if (asked) {
      for (auto& call : asked->calls) {
        call.waitForFinished();  // bounded by the call's own time-out
        replies.push_back(call.reply());
      }
    } else {
      replies = callAll(toolkitQuestions(bus), ms);
    }
    if (atspi::timedOut(replies[0]) || atspi::timedOut(replies[1]))
      return std::nullopt;  // asked again next time
    auto name = atspi::readProperty(replies[0]);
    auto version = atspi::readProperty(replies[1]);
    const bool gtk4 = name && name->toString() == QLatin1String("GTK") && version &&
                      version->toString().startsWith(QLatin1String("4."));
    std::lock_guard lock(mutex_);
    visibleShows_[bus] = gtk4;
    return gtk4;
  }

  // Asks an application's toolkit without waiting: showingOnlyOnWindows waits for the answer.
  void askToolkit(const QString& bus, int ms) {
    {
      std::lock_guard lock(mutex_);
      if (visibleShows_.contains(bus) || toolkitAsked_.contains(bus)) return;
    }
    ToolkitAsked asked{{}, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)};
    for (const auto& m : toolkitQuestions(bus)) {
      ++calls_;
      asked.calls.push_back(connection_.asyncCall(m, ms));
    }
    std::lock_guard lock(mutex_);
    toolkitAsked_.try_emplace(bus, std::move(asked));
  }

  void cachePid(const QString& bus, pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_[bus] = pid;  // unique names are never reused on a bus
  }

 private:
  // Focus events and the changes of what is kept are delivered on a thread of our own, whatever
  // the callers' threads do.
  AtspiSession(QDBusConnection connection, QString name)
      : connection_(std::move(connection)),
        name_(std::move(name)),
        tracker_(new AtspiFocusTracker),
        switch_([](int ms) { return atspi::statusFlag(QStringLiteral("IsEnabled"), ms); }),
        switchListener_(new AtspiKeptAnswerListener(switch_)),
        registry_([this](int ms) -> std::optional<bool> {
          auto reply =
              call(atspi::method(atspi::kRegistry, atspi::kRootPath,
                                 QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                   ms);
          if (reply.type() == QDBusMessage::ReplyMessage) return true;
          return std::nullopt;  // asked again next time
        }),
        registryListener_(new AtspiKeptAnswerListener(registry_)) {
    tracker_->moveToThread(&thread_);
    switchListener_->moveToThread(&thread_);
    registryListener_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("tarvo-atspi-focus"));
    thread_.start();
    auto session = QDBusConnection::sessionBus();
    switch_.hearing(switchListener_->listen(session, {atspi::kA11yBus,
                                                      atspi::kA11yBusPath,
                                                      atspi::kProperties,
                                                      QStringLiteral("PropertiesChanged"),
                                                      {atspi::kStatus}}) &&
                    switchListener_->listen(session, AtspiKeptAnswerListener::ownerChange(atspi::kA11yBus)));
    registry_.hearing(
        registryListener_->listen(connection_, AtspiKeptAnswerListener::ownerChange(atspi::kRegistry)));
  }

  // What an element is and holds does not change within one read; its states do. The key shares
  // the message's strings: building it allocates nothing.
  struct AnswerKey {
    QString bus;
    QString path;
    QString member;  // empty: never kept
    QString interface;
    QString property;  // Get names the property
    qint64 range = 0;  // the two numbers GetText and the table's lookups take; GetExtents always
                       // asks for screen coordinates
    bool operator==(const AnswerKey&) const = default;
    friend size_t qHash(const AnswerKey& k, size_t seed = 0) {
      return qHashMulti(seed, k.path, k.member, k.property, k.range, k.bus);
    }
  };
  static AnswerKey answerKey(const QDBusMessage& m) {
    AnswerKey key;
    QString member = m.member();
    const bool get = member == QLatin1String("Get");
    // A spreadsheet makes a new object for a cell each time it is looked up: kept, the walks of
    // the focused region and of the window read the same cells, and their kept texts.
    const bool numbered =
        member == QLatin1String("GetText") || member == QLatin1String("GetAccessibleAt") ||
        member == QLatin1String("GetAccessibleAtPoint") || member == QLatin1String("GetIndexInParent") ||
        member == QLatin1String("GetRowAtIndex") || member == QLatin1String("GetColumnAtIndex");
    const bool kept = get || numbered || member == QLatin1String("GetRole") ||
                      member == QLatin1String("GetChildren") || member == QLatin1String("GetExtents");
    if (!kept) return key;
    key.path = m.path();
    if (key.path == atspi::kRootPath) return key;
    key.bus = m.service();
    key.member = std::move(member);
    if (get || numbered) {
      const auto args = m.arguments();
      if (get) {
        key.interface = args.value(0).toString();
        key.property = args.value(1).toString();
      } else {
        key.range = (qint64(args.value(0).toInt()) << 32) | quint32(args.value(1).toInt());
      }
    }
    return key;
  }
  static std::vector<QDBusMessage> toolkitQuestions(const QString& bus) {
    const QString app = QStringLiteral("org.a11y.atspi.Application");
    return {atspi::getProperty(bus, atspi::kRootPath, app, QStringLiteral("ToolkitName")),
            atspi::getProperty(bus, atspi::kRootPath, app, QStringLiteral("Version"))};
  }
  struct ToolkitAsked {
    std::vector<QDBusPendingCall> calls;
    std::chrono::steady_clock::time_point deadline;
  };

  // Answers and refusals (an interface the element lacks); a time-out is asked again.
  static bool keepable(const QDBusMessage& reply) {
    return !atspi::timedOut(reply) &&
           (reply.type() == QDBusMessage::ReplyMessage || reply.type() == QDBusMessage::ErrorMessage);
  }

  QDBusConnection connection_;
  QString name_;
  std::atomic<std::uint64_t> calls_{0};
  std::mutex answersMutex_;
  std::atomic<int> scopes_{0};
  QHash<AnswerKey, QDBusMessage> answers_;
  std::map<std::pair<QString, std::uint32_t>, bool> textInterface_;
  std::map<std::pair<QString, QString>, bool> shown_;
  std::map<QString, QString> windows_;
  mutable std::mutex mutex_;
  bool trackingStarted_ = false;
  std::atomic<bool> listening_{false};
  std::atomic<bool> listeningToDescendants_{false};
  AtspiFocusTracker* const tracker_;
  AtspiKeptAnswer switch_;
  AtspiKeptAnswerListener* const switchListener_;
  AtspiKeptAnswer registry_;
  AtspiKeptAnswerListener* const registryListener_;
  QThread thread_;
  std::map<QString, pid_t> pids_;
  std::map<QString, bool> visibleShows_;
  std::map<QString, ToolkitAsked> toolkitAsked_;
  std::shared_ptr<screen::Screen> screen_;
};

}  // namespace tarvo::ax
