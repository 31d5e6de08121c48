#include "platform/ax/linux/AtspiAccessibility.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QHash>
#include <QStringBuilder>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/ax/linux/AtspiFocusTracker.h"
#include "platform/ax/linux/AtspiRoles.h"
#include "platform/ax/linux/AtspiWindowOrder.h"
#include "platform/screen/linux/X11Screen.h"
#include "support/Log.h"
#include "support/Text.h"

namespace tarvo::ax {

namespace {

using SteadyClock = std::chrono::steady_clock;

const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kTable = QStringLiteral("org.a11y.atspi.Table");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kA11yBus = QStringLiteral("org.a11y.Bus");
const QString kA11yBusPath = QStringLiteral("/org/a11y/bus");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QStringList kFocusedOnly = {QStringLiteral("focused")};

// Children whose role (and, for text roles, extents and text) a children read fetches ahead.
constexpr std::size_t kPrefetchLimit = kChildrenLimit;
// Levels of embedded objects a selection is followed into.
constexpr int kEmbedDepth = 8;
// What hypertext puts where a child object sits in its parent's text.
constexpr char32_t kEmbeddedObject = U'\uFFFC';
// Elements one round of a fetch ahead asks about: past a few hundred calls in flight each call
// costs the reader more.
constexpr std::size_t kRoundLimit = 200;
// Elements below one fetched ahead for a walk of its whole subtree; the share of the walk's time
// that fetch may take (a fetch that cannot finish leaves the walk time to read what it got) and
// its longest time whatever the walk's own bound.
constexpr std::size_t kSubtreeLimit = 5000;
constexpr double kSubtreeTimeShare = 0.8;
constexpr double kSubtreeTimeLimit = 5.0;

int milliseconds(double seconds) {
  if (!(seconds > 0)) return 1;
  return static_cast<int>(std::clamp(std::ceil(seconds * 1000.0), 1.0, 600000.0));
}

std::string utf8(const QString& s) {
  return text::sanitizeUtf8(s.toStdString());
}

bool isReply(const QDBusMessage& m, const char* signature) {
  return m.type() == QDBusMessage::ReplyMessage && m.signature() == QLatin1String(signature);
}

std::optional<QDBusArgument> argumentOf(const QVariant& v) {
  if (v.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
  return qvariant_cast<QDBusArgument>(v);
}

struct Ref {
  QString bus;
  QString path;
};

std::optional<Ref> readRef(const QDBusArgument& a) {
  if (a.currentSignature() != QLatin1String("(so)")) return std::nullopt;
  Ref r;
  QDBusObjectPath path;
  a.beginStructure();
  a >> r.bus >> path;
  a.endStructure();
  r.path = path.path();
  // Null references name no object.
  if (r.bus.isEmpty() || r.path.isEmpty() || r.path == kNullPath) return std::nullopt;
  return r;
}

std::optional<std::vector<Ref>> readRefs(const QDBusMessage& reply) {
  if (!isReply(reply, "a(so)")) return std::nullopt;
  auto arg = argumentOf(reply.arguments().value(0));
  if (!arg) return std::nullopt;
  const QDBusArgument& a = *arg;  // the const overloads read, the others write
  std::vector<Ref> refs;
  a.beginArray();
  while (!a.atEnd()) {
    if (a.currentSignature() != QLatin1String("(so)")) break;
    if (auto r = readRef(a)) refs.push_back(std::move(*r));
  }
  a.endArray();
  return refs;
}

std::optional<std::vector<std::uint32_t>> readStates(const QDBusMessage& reply) {
  if (!isReply(reply, "au")) return std::nullopt;
  auto arg = argumentOf(reply.arguments().value(0));
  if (!arg) return std::nullopt;
  const QDBusArgument& a = *arg;
  std::vector<std::uint32_t> words;
  a.beginArray();
  while (!a.atEnd()) {
    uint w = 0;
    a >> w;
    words.push_back(w);
  }
  a.endArray();
  return words;
}

struct Extents {
  double x = 0, y = 0, width = 0, height = 0;
};

std::optional<Extents> readExtents(const QDBusMessage& reply) {
  if (!isReply(reply, "(iiii)")) return std::nullopt;
  auto arg = argumentOf(reply.arguments().value(0));
  if (!arg) return std::nullopt;
  const QDBusArgument& a = *arg;
  int x = 0, y = 0, w = 0, h = 0;
  a.beginStructure();
  a >> x >> y >> w >> h;
  a.endStructure();
  return Extents{double(x), double(y), double(w), double(h)};
}

std::optional<std::string> readString(const QDBusMessage& reply) {
  if (!isReply(reply, "s")) return std::nullopt;
  return utf8(reply.arguments().value(0).toString());
}

// A text as shown: the marks hypertext leaves where child objects sit are no characters; a text
// of those alone is empty.
std::optional<std::string> readShownText(const QDBusMessage& reply) {
  if (!isReply(reply, "s")) return std::nullopt;
  QString t = reply.arguments().value(0).toString();
  t.remove(QChar(kEmbeddedObject));
  if (t.trimmed().isEmpty()) t.clear();
  return utf8(t);
}

std::optional<int> readInt(const QDBusMessage& reply) {
  if (isReply(reply, "i")) return reply.arguments().value(0).toInt();
  return std::nullopt;
}

// The value inside a Properties.Get reply.
std::optional<QVariant> readProperty(const QDBusMessage& reply) {
  if (!isReply(reply, "v")) return std::nullopt;
  return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
}

std::optional<int> readIntProperty(const QDBusMessage& reply) {
  auto v = readProperty(reply);
  if (!v || v->typeId() != QMetaType::Int) return std::nullopt;
  return v->toInt();
}

// A name or description as a person sees it: a toolkit's class name is none.
std::optional<std::string> readLabel(const QDBusMessage& reply) {
  auto v = readProperty(reply);
  if (!v || v->typeId() != QMetaType::QString) return std::nullopt;
  std::string label = utf8(v->toString());
  if (atspi::isClassName(label)) label.clear();
  return label;
}

// The call's interface and member and the error's name: never its arguments or the error text,
// which may quote what the application shows.
void logFailedCall(const QDBusMessage& call, const QDBusMessage& reply) {
  TARVO_LOG(platform_ax, call.interface().toStdString(), ".", call.member().toStdString(), ": ",
            reply.type() == QDBusMessage::ErrorMessage ? reply.errorName().toStdString()
                                                       : std::string("no usable reply"));
}

bool timedOut(const QDBusMessage& m) {
  return m.type() == QDBusMessage::ErrorMessage &&
         (m.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
          m.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
}

// The element lacks the interface or the method.
bool isRefusal(const QDBusMessage& m) {
  if (m.type() != QDBusMessage::ErrorMessage) return false;
  const QString name = m.errorName();
  return name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
         name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
         name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
         name == QLatin1String("org.freedesktop.DBus.Error.NotSupported");
}

QDBusMessage method(const QString& bus, const QString& path, const QString& interface, const QString& member,
                    const QList<QVariant>& args = {}) {
  auto m = QDBusMessage::createMethodCall(bus, path, interface, member);
  if (!args.isEmpty()) m.setArguments(args);
  return m;
}

QDBusMessage getProperty(const QString& bus, const QString& path, const QString& interface,
                         const QString& name) {
  return method(bus, path, kProperties, QStringLiteral("Get"), {interface, name});
}

// Which process owns a connection of the accessibility bus.
QDBusMessage processOf(const QString& bus) {
  return method(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {bus});
}

// The session-bus calls of the accessibility switch.
std::optional<bool> statusFlag(const QString& name, int ms) {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    TARVO_LOG(platform_ax, "no session bus for the accessibility switch");
    return std::nullopt;
  }
  const auto request = getProperty(kA11yBus, kA11yBusPath, kStatus, name);
  auto reply = bus.call(request, QDBus::Block, ms);
  auto v = readProperty(reply);
  if (!v || v->typeId() != QMetaType::Bool) {
    logFailedCall(request, reply);
    return std::nullopt;
  }
  return v->toBool();
}

bool setStatusFlag(const QString& name, bool value, int ms) {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  auto m = method(kA11yBus, kA11yBusPath, kProperties, QStringLiteral("Set"),
                  {kStatus, name, QVariant::fromValue(QDBusVariant(value))});
  const auto reply = bus.call(m, QDBus::Block, ms);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  logFailedCall(m, reply);
  return false;
}

}  // namespace

// ---- the connection to the accessibility bus ----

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
      const auto request = method(kA11yBus, kA11yBusPath, kA11yBus, QStringLiteral("GetAddress"));
      auto reply = session.call(request, QDBus::Block, ms);
      auto a = readString(reply);
      if (!a || a->empty()) {
        logFailedCall(request, reply);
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
      connection_.disconnect(QString(), QString(), kObjectEvents, QStringLiteral("StateChanged"),
                             kFocusedOnly, QString(), tracker_, SLOT(onStateChanged(QDBusMessage)));
    }
    if (listeningToDescendants_) {
      connection_.disconnect(QString(), QString(), kObjectEvents, QStringLiteral("ActiveDescendantChanged"),
                             tracker_, SLOT(onActiveDescendantChanged(QDBusMessage)));
    }
    thread_.quit();
    thread_.wait(3000);
    delete tracker_;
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
        logFailedCall(messages[first], replies[first]);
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
    }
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
    listening_ = connection_.connect(QString(), QString(), kObjectEvents, QStringLiteral("StateChanged"),
                                     kFocusedOnly, QString(), tracker_, SLOT(onStateChanged(QDBusMessage)));
    // Children of containers that manage their descendants are named by the container's events.
    listeningToDescendants_ =
        connection_.connect(QString(), QString(), kObjectEvents, QStringLiteral("ActiveDescendantChanged"),
                            tracker_, SLOT(onActiveDescendantChanged(QDBusMessage)));
    // Toolkits send events only when a listener has registered for them.
    for (const auto& event : {QStringLiteral("object:state-changed:focused"),
                              QStringLiteral("object:active-descendant-changed")}) {
      call(method(kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                  QStringLiteral("RegisterEvent"), {event, QStringList(), QString()}),
           ms);
    }
  }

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
    {
      std::lock_guard lock(mutex_);
      if (auto it = visibleShows_.find(bus); it != visibleShows_.end()) return it->second;
    }
    const QString app = QStringLiteral("org.a11y.atspi.Application");
    auto replies = callAll({getProperty(bus, kRootPath, app, QStringLiteral("ToolkitName")),
                            getProperty(bus, kRootPath, app, QStringLiteral("Version"))},
                           ms);
    if (timedOut(replies[0]) || timedOut(replies[1])) return std::nullopt;  // asked again next time
    auto name = readProperty(replies[0]);
    auto version = readProperty(replies[1]);
    const bool gtk4 = name && name->toString() == QLatin1String("GTK") && version &&
                      version->toString().startsWith(QLatin1String("4."));
    std::lock_guard lock(mutex_);
    visibleShows_[bus] = gtk4;
    return gtk4;
  }

  void cachePid(const QString& bus, pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_[bus] = pid;  // unique names are never reused on a bus
  }

 private:
  // Focus events are delivered on a thread of our own, whatever the callers' threads do.
  AtspiSession(QDBusConnection connection, QString name)
      : connection_(std::move(connection)), name_(std::move(name)), tracker_(new AtspiFocusTracker) {
    tracker_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("tarvo-atspi-focus"));
    thread_.start();
  }

  // What an element is and holds does not change within one read; its states do. The key shares
  // the message's strings: building it allocates nothing.
  struct AnswerKey {
    QString bus;
    QString path;
    QString member;  // empty: never kept
    QString interface;
    QString property;  // Get names the property
    qint64 range = 0;  // GetText the range; GetExtents always asks for screen coordinates
    bool operator==(const AnswerKey&) const = default;
    friend size_t qHash(const AnswerKey& k, size_t seed = 0) {
      return qHashMulti(seed, k.path, k.member, k.property, k.range, k.bus);
    }
  };
  static AnswerKey answerKey(const QDBusMessage& m) {
    AnswerKey key;
    QString member = m.member();
    const bool get = member == QLatin1String("Get");
    const bool text = member == QLatin1String("GetText");
    const bool kept = get || text || member == QLatin1String("GetRole") ||
                      member == QLatin1String("GetChildren") || member == QLatin1String("GetExtents");
    if (!kept) return key;
    key.path = m.path();
    if (key.path == kRootPath) return key;
    key.bus = m.service();
    key.member = std::move(member);
    if (get || text) {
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
  // Answers and refusals (an interface the element lacks); a time-out is asked again.
  static bool keepable(const QDBusMessage& reply) {
    return !timedOut(reply) &&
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
  mutable std::mutex mutex_;
  bool trackingStarted_ = false;
  std::atomic<bool> listening_{false};
  std::atomic<bool> listeningToDescendants_{false};
  AtspiFocusTracker* const tracker_;
  QThread thread_;
  std::map<QString, pid_t> pids_;
  std::map<QString, bool> visibleShows_;
  std::shared_ptr<screen::Screen> screen_;
};

// ---- elements ----

namespace {

class AtspiElement final : public Element, public std::enable_shared_from_this<AtspiElement> {
 public:
  enum class TopLevel { unknown, yes, no };

  AtspiElement(std::shared_ptr<AtspiSession> session, QString bus, QString path, float timeout,
               TopLevel topLevel)
      : session_(std::move(session)),
        bus_(std::move(bus)),
        path_(std::move(path)),
        timeout_(timeout),
        topLevel_(topLevel) {}

  std::optional<Value> attribute(std::string_view name) override;
  bool setAttribute(std::string_view name, const Value& value) override;
  void setMessagingTimeout(float seconds) override {
    timeout_.store(seconds > 0 && std::isfinite(seconds) ? seconds : 0);
  }
  void willReadSubtree(Seconds within) override {
    if (!(within.count() > 0)) return;
    fetchAhead({SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                         std::min(within * kSubtreeTimeShare, Seconds(kSubtreeTimeLimit)))},
               {shared_from_this()}, true, kSubtreeLimit);
  }

  bool isRoot() const { return path_ == kRootPath; }
  std::pair<std::string, std::string> address() const { return {bus_.toStdString(), path_.toStdString()}; }

  // Results fetched ahead by the parent's children read; each is used by one read only.
  void prefetchedRole(std::uint32_t role) {
    std::lock_guard lock(mutex_);
    role_ = role;
  }
  void prefetchedExtents(std::optional<Extents> e) {
    std::lock_guard lock(mutex_);
    extents_ = e;
  }
  void prefetchedText(std::optional<std::string> t) {
    std::lock_guard lock(mutex_);
    text_ = std::move(t);
  }
  void prefetchedName(std::optional<std::string> n) {
    std::lock_guard lock(mutex_);
    name_ = std::move(n);
  }
  void prefetchedChildren(const std::vector<Ref>& refs) {
    auto kids = childrenAt(refs);
    std::lock_guard lock(mutex_);
    kids_ = std::move(kids);
  }
  void prefetchedStates(std::optional<std::vector<std::uint32_t>> s) {
    std::lock_guard lock(mutex_);
    states_ = std::move(s);
  }
  void prefetchedChildCount(int n) {
    std::lock_guard lock(mutex_);
    childCount_ = n;
  }
  void prefetchedParent(std::optional<Ref> ref) {
    std::lock_guard lock(mutex_);
    parentRef_ = std::move(ref);
  }
  std::optional<std::uint32_t> knownRole() const {
    std::lock_guard lock(mutex_);
    return role_;
  }

 private:
  struct Read {
    SteadyClock::time_point deadline;
    int ms() const {
      return milliseconds(std::chrono::duration<double>(deadline - SteadyClock::now()).count());
    }
    bool over() const { return SteadyClock::now() >= deadline; }
  };

  float timeout() const {
    float t = timeout_.load();
    return t > 0 ? t : AtspiAccessibility::kDefaultTimeout;
  }
  Read begin() const {
    return {SteadyClock::now() +
            std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timeout()))};
  }
  QDBusMessage call(const Read& read, const QString& interface, const QString& member,
                    const QList<QVariant>& args = {}) const {
    return session_->call(method(bus_, path_, interface, member, args), read.ms());
  }
  QDBusMessage property(const Read& read, const QString& name) const {
    return session_->call(getProperty(bus_, path_, kAccessible, name), read.ms());
  }

  std::shared_ptr<AtspiElement> make(const QString& bus, const QString& path, TopLevel t) const {
    return std::make_shared<AtspiElement>(session_, bus, path, timeout_.load(), t);
  }
  std::vector<std::shared_ptr<AtspiElement>> childrenAt(const std::vector<Ref>& refs) const {
    const TopLevel t = isRoot() ? TopLevel::yes : TopLevel::no;
    const auto r = knownRole();
    const bool inView = r && atspi::holdsViews(*r);
    std::vector<std::shared_ptr<AtspiElement>> kids;
    kids.reserve(refs.size());
    for (const auto& ref : refs) {
      kids.push_back(make(ref.bus, ref.path, t));
      kids.back()->inView_ = inView;
    }
    return kids;
  }
  // Whether what is known of the element says it may hold more children than a listing may ask
  // for, so they are counted first. Its role and states come in the same round as a listing
  // would: until they are known, where it sits decides. The caller holds `mutex_`.
  bool countsFirst() const {
    if (states_ && *states_ && atspi::hasState(**states_, atspi::kStateManagesDescendants)) return true;
    return role_ ? atspi::mayHoldMany(*role_) : inView_;
  }

  std::optional<std::uint32_t> role(const Read& read);
  bool topLevel(const Read& read);
  std::optional<std::string> roleName(const Read& read);
  std::optional<std::vector<std::shared_ptr<AtspiElement>>> children(const Read& read, bool prefetch);
  std::optional<std::vector<Ref>> listChildren(const Read& read, bool& cells);
  std::optional<std::vector<Ref>> shownCells(const Read& read);
  std::optional<std::optional<Ref>> parentRef(const Read& read, bool consume);
  void prefetchClimb(const Read& read);
  void fetchAhead(const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& start, bool deep,
                  std::size_t budget);
  void dropHidden(const Read& read, std::vector<std::shared_ptr<AtspiElement>>& kids);
  std::optional<Extents> extents(const Read& read, bool keepSize);
  std::optional<std::string> value(const Read& read);
  std::optional<std::string> selectedText(const Read& read, int depth = 0);
  ElementRef parent(const Read& read);
  ElementRef focusedWindow(const Read& read);
  std::optional<std::vector<ElementRef>> windows(const Read& read);
  ElementRef focusedElement(const Read& read);
  ElementRef searchFocused(const Read& read, const std::shared_ptr<AtspiElement>& from);
  std::vector<std::optional<int>> depths(const Read& read,
                                         const std::vector<std::shared_ptr<AtspiElement>>& elements);

  std::shared_ptr<AtspiSession> session_;
  const QString bus_;
  const QString path_;
  std::atomic<float> timeout_;

  mutable std::mutex mutex_;
  TopLevel topLevel_;
  std::optional<std::uint32_t> role_;  // roles do not change while an element lives
  std::optional<std::optional<Extents>> extents_;
  std::optional<Extents> pendingSize_;  // the size half of the last position read
  std::optional<std::optional<std::string>> text_;
  std::optional<std::optional<std::string>> name_;
  std::optional<std::optional<Ref>> parentRef_;                      // fetched by the climb from a child
  std::optional<std::vector<std::shared_ptr<AtspiElement>>> kids_;   // fetched with the role
  std::optional<std::optional<std::vector<std::uint32_t>>> states_;  // fetched with the role; used once
  std::optional<int> childCount_;                                    // fetched with the role
  bool inView_ = false;  // a child of a view (set once, before the element is shared)
};

std::optional<std::uint32_t> AtspiElement::role(const Read& read) {
  if (auto known = knownRole()) return known;
  auto reply = call(read, kAccessible, QStringLiteral("GetRole"));
  if (!isReply(reply, "u")) return std::nullopt;
  const std::uint32_t r = reply.arguments().value(0).toUInt();
  prefetchedRole(r);
  return r;
}

bool AtspiElement::topLevel(const Read& read) {
  {
    std::lock_guard lock(mutex_);
    if (topLevel_ != TopLevel::unknown) return topLevel_ == TopLevel::yes;
  }
  auto ref = parentRef(read, false);
  if (!ref) return false;  // unknown stays unknown: a later read may ask again
  const bool yes = *ref && (*ref)->path == kRootPath;
  std::lock_guard lock(mutex_);
  topLevel_ = yes ? TopLevel::yes : TopLevel::no;
  return yes;
}

std::optional<std::string> AtspiElement::roleName(const Read& read) {
  auto r = role(read);
  if (!r) return std::nullopt;
  // An application's direct child is its window whatever generic role the toolkit gives it.
  if (atspi::isGenericContainer(*r) && !isRoot() && topLevel(read)) return "AXWindow";
  return atspi::macRole(*r);
}

std::optional<std::vector<std::shared_ptr<AtspiElement>>> AtspiElement::children(const Read& read,
                                                                                 bool ahead) {
  std::optional<std::vector<std::shared_ptr<AtspiElement>>> fetched;
  {
    std::lock_guard lock(mutex_);
    fetched.swap(kids_);
  }
  if (!fetched) {
    bool count = false;
    {
      std::lock_guard lock(mutex_);
      count = childCount_ || countsFirst();
    }
    bool cells = false;
    auto refs = count && !session_->treeShowsAll(bus_, read.ms())
                    ? listChildren(read, cells)
                    : readRefs(call(read, kAccessible, QStringLiteral("GetChildren")));
    if (!refs) return std::nullopt;
    fetched = childrenAt(*refs);
    // A table's cells on screen: what they are is known, and a cell holds nothing but its text.
    if (cells) {
      for (const auto& cell : *fetched) {
        cell->prefetchedRole(atspi::kRoleTableCell);
        cell->prefetchedStates(
            std::vector<std::uint32_t>{1u << atspi::kStateShowing | 1u << atspi::kStateVisible, 0});
        cell->prefetchedChildren({});
      }
    }
  }
  std::vector<std::shared_ptr<AtspiElement>> kids = std::move(*fetched);
  if (ahead && !read.over()) fetchAhead(read, kids, false, 0);
  if (!isRoot() && !read.over()) dropHidden(read, kids);
  return kids;
}

// The count first: a container that manages its descendants may say it holds billions (a
// spreadsheet), and listing them all keeps the application busy for minutes. Bounded by the walk's
// own cap: a larger container gives the cells it shows, or its first children by index.
std::optional<std::vector<Ref>> AtspiElement::listChildren(const Read& read, bool& cells) {
  std::optional<int> count;
  {
    std::lock_guard lock(mutex_);
    count = childCount_;
  }
  if (!count) count = readIntProperty(property(read, QStringLiteral("ChildCount")));
  if (!count) return std::nullopt;
  if (*count <= 0) return std::vector<Ref>{};
  if (static_cast<std::size_t>(*count) <= kChildrenLimit)
    return readRefs(call(read, kAccessible, QStringLiteral("GetChildren")));
  if (auto shown = shownCells(read); shown && !shown->empty()) {
    cells = true;
    return shown;
  }
  std::vector<QDBusMessage> messages;
  for (int i = 0; i < static_cast<int>(kChildrenLimit); ++i)
    messages.push_back(method(bus_, path_, kAccessible, QStringLiteral("GetChildAtIndex"), {i}));
  std::vector<Ref> refs;
  for (const auto& reply : session_->callAll(messages, read.ms())) {
    if (!isReply(reply, "(so)")) continue;
    if (auto arg = argumentOf(reply.arguments().value(0)); arg)
      if (auto r = readRef(*arg)) refs.push_back(std::move(*r));
  }
  return refs;
}

// A large table's cells on screen, row by row, as many as one children read lists: the cells
// under its visible corners give the rows and columns shown.
std::optional<std::vector<Ref>> AtspiElement::shownCells(const Read& read) {
  auto frame = extents(read, false);
  if (!frame || frame->width < 2 || frame->height < 2 || read.over()) return std::nullopt;
  std::vector<QDBusMessage> messages;
  for (auto [x, y] : {std::pair{frame->x + 1, frame->y + 1},
                      std::pair{frame->x + frame->width - 2, frame->y + frame->height - 2}}) {
    messages.push_back(method(bus_, path_, kComponent, QStringLiteral("GetAccessibleAtPoint"),
                              {int(x), int(y), QVariant::fromValue(uint(0))}));
  }
  std::vector<Ref> corners;
  for (const auto& reply : session_->callAll(messages, read.ms())) {
    auto arg = isReply(reply, "(so)") ? argumentOf(reply.arguments().value(0)) : std::nullopt;
    auto r = arg ? readRef(*arg) : std::nullopt;
    if (!r) return std::nullopt;
    corners.push_back(std::move(*r));
  }
  messages.clear();
  for (const auto& c : corners)
    messages.push_back(method(c.bus, c.path, kAccessible, QStringLiteral("GetIndexInParent")));
  std::vector<int> indices;
  for (const auto& reply : session_->callAll(messages, read.ms())) {
    auto i = readInt(reply);
    if (!i || *i < 0) return std::nullopt;
    indices.push_back(*i);
  }
  messages.clear();
  for (int i : indices) {
    messages.push_back(method(bus_, path_, kTable, QStringLiteral("GetRowAtIndex"), {i}));
    messages.push_back(method(bus_, path_, kTable, QStringLiteral("GetColumnAtIndex"), {i}));
  }
  std::vector<int> at;
  for (const auto& reply : session_->callAll(messages, read.ms())) {
    auto i = readInt(reply);
    if (!i || *i < 0) return std::nullopt;
    at.push_back(*i);
  }
  const int top = at[0], left = at[1], bottom = at[2], right = at[3];
  if (bottom < top || right < left) return std::nullopt;
  messages.clear();
  for (int row = top; row <= bottom && messages.size() < kChildrenLimit; ++row) {
    for (int column = left; column <= right && messages.size() < kChildrenLimit; ++column)
      messages.push_back(method(bus_, path_, kTable, QStringLiteral("GetAccessibleAt"), {row, column}));
  }
  std::vector<Ref> cells;
  for (const auto& reply : session_->callAll(messages, read.ms())) {
    auto arg = isReply(reply, "(so)") ? argumentOf(reply.arguments().value(0)) : std::nullopt;
    if (auto r = arg ? readRef(*arg) : std::nullopt) cells.push_back(std::move(*r));
  }
  return cells;
}

// Only what shows on screen is the window's: hidden widgets, closed menus (Writer's window holds
// over a thousand closed menu entries) and the documents of background tabs are the
// application's. States fetched ahead are used where there are some.
void AtspiElement::dropHidden(const Read& read, std::vector<std::shared_ptr<AtspiElement>>& kids) {
  if (session_->treeShowsAll(bus_, read.ms())) return;
  const unsigned shown = session_->shownState(bus_, read.ms());
  std::vector<std::optional<std::vector<std::uint32_t>>> states(kids.size());
  std::vector<bool> hidden(kids.size(), false);
  std::vector<QDBusMessage> messages;
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    std::lock_guard lock(kids[i]->mutex_);
    if (kids[i]->states_) {
      states[i] = std::move(*kids[i]->states_);
      kids[i]->states_.reset();
    } else if (auto known = session_->knownShown(kids[i]->bus_, kids[i]->path_)) {
      hidden[i] = !*known;
    } else {
      messages.push_back(method(kids[i]->bus_, kids[i]->path_, kAccessible, QStringLiteral("GetState")));
      which.push_back(i);
    }
  }
  if (!messages.empty()) {
    auto replies = session_->callAll(messages, read.ms());
    for (std::size_t k = 0; k < replies.size(); ++k) states[which[k]] = readStates(replies[k]);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    // An element that did not answer is kept: its own reads will tell.
    if (states[i]) {
      hidden[i] = !atspi::hasState(*states[i], shown);
      session_->noteShown(kids[i]->bus_, kids[i]->path_, !hidden[i]);
    }
    if (hidden[i]) continue;
    kids[kept++] = std::move(kids[i]);
  }
  kids.resize(kept);
}

// Reading a tree asks every element for its role and children and every text element for its
// extents, text and name; asking many at once costs one round trip per round instead of one per
// call. A round asks the text of the elements whose roles the last round gave together with the
// roles and children of the next ones. `deep` goes on through the children found, level by level,
// up to `budget` elements; otherwise only `start` is fetched.
void AtspiElement::fetchAhead(const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& start,
                              bool deep, std::size_t budget) {
  // Fetched children wait in their parents for the walk; held here too, as another thread may
  // take them from a parent meanwhile.
  using Held = std::shared_ptr<AtspiElement>;
  std::deque<Held> structure;
  std::deque<Held> listing;
  std::deque<Held> texts;
  for (std::size_t i = 0; i < start.size() && i < kPrefetchLimit; ++i) structure.push_back(start[i]);
  budget = budget > structure.size() ? budget - structure.size() : 0;  // `start` counts too

  std::vector<QDBusMessage> messages;
  enum class Kind { role, count, states, children, extents, text, name };
  struct Asked {
    AtspiElement* element;
    Kind kind;
  };
  std::vector<Asked> asked;
  // Whether a kind of element has the text interface: learnt in this fetch, and kept by the
  // session for the rest of a read.
  std::map<std::pair<QString, std::uint32_t>, bool> learnt;
  const auto hasText = [&](const QString& bus, std::uint32_t role) -> std::optional<bool> {
    if (auto kept = session_->hasText(bus, role)) return kept;
    auto it = learnt.find({bus, role});
    if (it == learnt.end()) return std::nullopt;
    return it->second;
  };
  const auto noteText = [&](const QString& bus, std::uint32_t role, bool has) {
    learnt.try_emplace({bus, role}, has);
    session_->noteText(bus, role, has);
  };
  const unsigned shown = session_->shownState(bus_, read.ms());
  const bool allShown = session_->treeShowsAll(bus_, read.ms());
  while ((!structure.empty() || !listing.empty() || !texts.empty()) && !read.over()) {
    // A whole walk's fetch may last longer than one call may wait.
    const int ms = std::min(read.ms(), milliseconds(timeout()));
    messages.clear();
    asked.clear();
    const auto ask = [&](AtspiElement* e, Kind kind, QDBusMessage m) {
      messages.push_back(std::move(m));
      asked.push_back({e, kind});
    };
    // Texts first: their roles are known. One element of a kind finds out whether the kind
    // answers text calls at all; its siblings wait a round for the answer.
    std::vector<Held> roundTexts;
    std::set<std::pair<QString, std::uint32_t>> probing;
    std::deque<Held> later;
    while (!texts.empty() && roundTexts.size() < kRoundLimit) {
      Held held = std::move(texts.front());
      texts.pop_front();
      AtspiElement* e = held.get();
      const std::uint32_t r = *e->knownRole();
      bool button = false;
      (void)atspi::isTextBearing(r, &button);
      const auto textKnown = button ? std::optional(false) : hasText(e->bus_, r);
      if (!textKnown && !probing.insert({e->bus_, r}).second) {
        later.push_back(std::move(held));
        continue;
      }
      roundTexts.push_back(std::move(held));
      std::lock_guard lock(e->mutex_);
      if (!e->extents_) {
        ask(e, Kind::extents,
            method(e->bus_, e->path_, kComponent, QStringLiteral("GetExtents"),
                   {QVariant::fromValue(uint(0))}));
      }
      if (!e->text_ && textKnown != false) {
        ask(e, Kind::text, method(e->bus_, e->path_, kText, QStringLiteral("GetText"), {0, -1}));
      } else if (!e->text_ && !button) {
        e->text_.emplace();  // its kind has no text: the element's own read need not ask
      }
      // Where the text is empty or missing (Qt's labels have no text interface) the name is shown.
      if (!e->name_) ask(e, Kind::name, getProperty(e->bus_, e->path_, kAccessible, QStringLiteral("Name")));
    }
    for (auto it = later.rbegin(); it != later.rend(); ++it) texts.push_front(*it);

    std::vector<Held> roundStructure;
    while (!structure.empty() && roundStructure.size() < kRoundLimit) {
      roundStructure.push_back(std::move(structure.front()));
      structure.pop_front();
      AtspiElement* e = roundStructure.back().get();
      std::lock_guard lock(e->mutex_);
      if (!e->role_) ask(e, Kind::role, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetRole")));
      // Children are listed at once, in the same round as the role: one round per level. Where
      // the element may hold many, the count comes first and the listing a round later; GTK 4
      // lists only the widgets it has made, so none of its elements does.
      if (!e->kids_ && !e->childCount_) {
        if (!allShown && e->countsFirst()) {
          ask(e, Kind::count, getProperty(e->bus_, e->path_, kAccessible, QStringLiteral("ChildCount")));
        } else {
          ask(e, Kind::children, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetChildren")));
        }
      }
      if (!e->states_ && !allShown) {
        if (auto known = session_->knownShown(e->bus_, e->path_)) {
          e->states_.emplace(std::vector<std::uint32_t>{*known ? 1u << shown : 0u, 0});
        } else {
          ask(e, Kind::states, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetState")));
        }
      }
    }
    std::vector<Held> roundListing;
    while (!listing.empty() && roundListing.size() < kRoundLimit) {
      roundListing.push_back(std::move(listing.front()));
      listing.pop_front();
      AtspiElement* e = roundListing.back().get();
      ask(e, Kind::children, method(e->bus_, e->path_, kAccessible, QStringLiteral("GetChildren")));
    }
    if (!messages.empty()) {
      auto replies = session_->callAll(messages, ms);
      // A refused text call counts as the kind's refusal only where the element itself answered:
      // Qt refuses an interface as an unknown object, the same error a vanished element gives.
      std::vector<AtspiElement*> refused;
      std::set<AtspiElement*> answered;
      std::vector<std::pair<AtspiElement*, const QDBusMessage*>> cellNames;
      for (std::size_t k = 0; k < replies.size(); ++k) {
        const QDBusMessage& reply = replies[k];
        // A time-out says nothing about the element: its own read will ask again.
        if (timedOut(reply)) continue;
        AtspiElement& e = *asked[k].element;
        if (reply.type() == QDBusMessage::ReplyMessage) answered.insert(&e);
        switch (asked[k].kind) {
          case Kind::role:
            if (isReply(reply, "u")) e.prefetchedRole(reply.arguments().value(0).toUInt());
            break;
          case Kind::count:
            if (auto n = readIntProperty(reply)) e.prefetchedChildCount(*n);
            break;
          case Kind::states: {
            auto states = readStates(reply);
            if (states) session_->noteShown(e.bus_, e.path_, atspi::hasState(*states, shown));
            e.prefetchedStates(std::move(states));
            break;
          }
          case Kind::children:
            // A failed read is asked again by the element's own read.
            if (auto refs = readRefs(reply)) e.prefetchedChildren(*refs);
            break;
          case Kind::extents:
            e.prefetchedExtents(readExtents(reply));
            break;
          case Kind::text:
            if (isRefusal(reply)) {
              refused.push_back(&e);
            } else if (isReply(reply, "s")) {
              noteText(e.bus_, *e.knownRole(), true);
            }
            e.prefetchedText(readShownText(reply));
            break;
          case Kind::name:
            // A cell's name waits for what this round says of its kind's text.
            if (*e.knownRole() == atspi::kRoleTableCell) {
              cellNames.emplace_back(&e, &reply);
            } else {
              e.prefetchedName(readLabel(reply));
            }
            break;
        }
      }
      for (AtspiElement* e : refused) {
        if (answered.contains(e)) noteText(e->bus_, *e->knownRole(), false);
      }
      // A cell is named after its place ("C1"), not what it shows, where its kind has text or
      // where that is not known (its text call timed out): the name is its label only where the
      // kind has no text (Qt's cells).
      for (auto [e, reply] : cellNames) {
        e->prefetchedName(hasText(e->bus_, atspi::kRoleTableCell) == false ? readLabel(*reply)
                                                                           : std::nullopt);
      }
    }
    // The next round: the texts of the text elements among these, the structure of their
    // children. Closed menus hold many entries the walk leaves out: their children wait.
    // Hidden elements are left out of the walk: their children are not listed.
    const auto descend = [&](AtspiElement& e) {  // e.mutex_ held
      if (!e.kids_) return;
      for (std::size_t i = 0; i < e.kids_->size() && i < kPrefetchLimit && budget > 0; ++i, --budget) {
        structure.push_back((*e.kids_)[i]);
      }
    };
    for (Held& e : roundStructure) {
      auto r = e->knownRole();
      if (!r) continue;
      if (!atspi::isSecret(*r) && atspi::isTextBearing(*r)) texts.push_back(e);
      if (!deep || atspi::isMenuRole(*r)) continue;
      std::lock_guard lock(e->mutex_);
      if (e->states_ && *e->states_ && !atspi::hasState(**e->states_, shown)) continue;
      if (e->kids_) {
        descend(*e);
      } else if (!e->childCount_) {
        continue;
      } else if (*e->childCount_ <= 0) {
        e->kids_.emplace();
      } else if (static_cast<std::size_t>(*e->childCount_) <= kChildrenLimit) {
        listing.push_back(e);
      }
    }
    for (Held& e : roundListing) {
      std::lock_guard lock(e->mutex_);
      descend(*e);
    }
  }
}

std::optional<Extents> AtspiElement::extents(const Read& read, bool keepSize) {
  {
    std::lock_guard lock(mutex_);
    if (extents_) {
      auto e = *extents_;
      extents_.reset();
      if (keepSize && e) pendingSize_ = e;
      return e;
    }
  }
  auto e = readExtents(call(read, kComponent, QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))}));
  if (keepSize && e) {
    std::lock_guard lock(mutex_);
    pendingSize_ = e;
  }
  return e;
}

std::optional<std::string> AtspiElement::value(const Read& read) {
  auto r = role(read);
  if (!r || atspi::isSecret(*r)) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    if (text_) {
      auto t = std::move(*text_);
      text_.reset();
      return t;
    }
  }
  if (session_->hasText(bus_, *r) == false) return std::nullopt;
  // -1 is the end of the text: one call instead of CharacterCount and GetText.
  return readShownText(call(read, kText, QStringLiteral("GetText"), {0, -1}));
}

std::optional<std::string> AtspiElement::selectedText(const Read& read, int depth) {
  auto r = role(read);
  if (!r || atspi::isSecret(*r)) return std::nullopt;
  auto reply = call(read, kText, QStringLiteral("GetSelection"), {0});
  if (!isReply(reply, "ii")) {
    // No selection at all: a text element answers with an empty selection, anything else is
    // not a text element.
    auto count = call(read, kText, QStringLiteral("GetNSelections"));
    if (isReply(count, "i")) return std::string();
    return std::nullopt;
  }
  const int start = reply.arguments().value(0).toInt();
  const int end = reply.arguments().value(1).toInt();
  if (start < 0 || end <= start) return std::string();
  // Offsets count characters; the text up to the selection's end says which child each embedded
  // object mark stands for (a web page's document holds its paragraphs that way).
  auto text = call(read, kText, QStringLiteral("GetText"), {0, end});
  if (!isReply(text, "s")) return std::nullopt;
  const QList<uint> chars = text.arguments().value(0).toString().toUcs4();
  QString selected;
  int embedded = 0;
  bool lastWasChild = false;
  for (int i = 0; i < static_cast<int>(chars.size()) && i < end; ++i) {
    if (chars[i] != kEmbeddedObject) {
      if (i >= start) {
        selected.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), 1));
        lastWasChild = false;
      }
      continue;
    }
    const int index = embedded++;
    if (i < start || depth >= kEmbedDepth || read.over()) continue;
    auto ref =
        argumentOf(call(read, kAccessible, QStringLiteral("GetChildAtIndex"), {index}).arguments().value(0));
    auto child = ref ? readRef(*ref) : std::nullopt;
    if (!child) continue;
    auto inner = make(child->bus, child->path, TopLevel::no)->selectedText(read, depth + 1);
    if (!inner || inner->empty()) continue;
    // Neighbouring children are blocks of their own (paragraphs): a line break between them.
    if (lastWasChild) selected.append(QLatin1Char('\n'));
    selected.append(QString::fromStdString(*inner));
    lastWasChild = true;
  }
  return utf8(selected);
}

std::optional<Ref> parentOf(const QDBusMessage& reply) {
  auto v = readProperty(reply);
  if (!v) return std::nullopt;
  auto arg = argumentOf(*v);
  if (!arg) return std::nullopt;
  return readRef(*arg);
}

// The parent's reference: the one the climb fetched ahead (kept for the parent read when
// `consume` is false), else one call. Absent when the read failed; a present null when there is
// no parent.
std::optional<std::optional<Ref>> AtspiElement::parentRef(const Read& read, bool consume) {
  {
    std::lock_guard lock(mutex_);
    if (parentRef_) {
      auto r = *parentRef_;
      if (consume) parentRef_.reset();
      return r;
    }
  }
  auto reply = property(read, QStringLiteral("Parent"));
  if (!isReply(reply, "v")) return std::nullopt;
  auto r = parentOf(reply);
  if (!consume) {
    std::lock_guard lock(mutex_);
    parentRef_ = r;
  }
  return r;
}

// Whoever reads an element's parent goes on climbing: the parent's role, its extents and its own
// parent are asked together, one round trip per step instead of one per call.
void AtspiElement::prefetchClimb(const Read& read) {
  if (isRoot() || read.over()) return;
  std::vector<QDBusMessage> messages;
  const bool askRole = !knownRole();
  if (askRole) messages.push_back(method(bus_, path_, kAccessible, QStringLiteral("GetRole")));
  messages.push_back(getProperty(bus_, path_, kAccessible, QStringLiteral("Parent")));
  messages.push_back(
      method(bus_, path_, kComponent, QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))}));
  auto replies = session_->callAll(messages, read.ms());
  std::size_t k = 0;
  if (askRole) {
    if (isReply(replies[k], "u")) prefetchedRole(replies[k].arguments().value(0).toUInt());
    ++k;
  }
  if (isReply(replies[k], "v")) prefetchedParent(parentOf(replies[k]));
  ++k;
  if (!timedOut(replies[k])) prefetchedExtents(readExtents(replies[k]));
}

ElementRef AtspiElement::parent(const Read& read) {
  if (isRoot()) return nullptr;
  auto ref = parentRef(read, true);
  if (!ref || !*ref) return nullptr;
  {
    std::lock_guard lock(mutex_);
    topLevel_ = (*ref)->path == kRootPath ? TopLevel::yes : TopLevel::no;
  }
  auto p = make((*ref)->bus, (*ref)->path, TopLevel::unknown);
  p->prefetchClimb(read);
  return p;
}

ElementRef AtspiElement::focusedWindow(const Read& read) {
  if (!isRoot()) return nullptr;
  auto windows = children(read, false);
  if (!windows || windows->empty() || read.over()) return nullptr;
  std::vector<QDBusMessage> messages;
  for (const auto& w : *windows) {
    messages.push_back(method(w->bus_, w->path_, kAccessible, QStringLiteral("GetState")));
  }
  auto replies = session_->callAll(messages, read.ms());
  for (std::size_t i = 0; i < replies.size(); ++i) {
    auto s = readStates(replies[i]);
    if (s && atspi::hasState(*s, atspi::kStateActive)) return (*windows)[i];
  }
  return nullptr;
}

// The application's windows front first: its direct children that are windows, paired with its
// process's on-screen windows (one round trip for their roles, titles and extents).
std::optional<std::vector<ElementRef>> AtspiElement::windows(const Read& read) {
  if (!isRoot()) return std::nullopt;
  auto kids = children(read, false);
  if (!kids) return std::nullopt;
  std::vector<QDBusMessage> messages;
  for (const auto& k : *kids) {
    messages.push_back(method(k->bus_, k->path_, kAccessible, QStringLiteral("GetRole")));
    messages.push_back(getProperty(k->bus_, k->path_, kAccessible, QStringLiteral("Name")));
    messages.push_back(
        method(k->bus_, k->path_, kComponent, QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))}));
  }
  auto replies = session_->callAll(messages, read.ms());
  std::vector<std::shared_ptr<AtspiElement>> found;
  std::vector<atspi::WindowFacts> facts;
  for (std::size_t i = 0; i < kids->size(); ++i) {
    const auto& roleReply = replies[3 * i];
    if (!isReply(roleReply, "u")) continue;
    const std::uint32_t r = roleReply.arguments().value(0).toUInt();
    // An application's direct child is its window whatever generic role the toolkit gives it.
    if (atspi::macRole(r) != "AXWindow" && !atspi::isGenericContainer(r)) continue;
    (*kids)[i]->prefetchedRole(r);
    auto name = readProperty(replies[3 * i + 1]);
    auto e = readExtents(replies[3 * i + 2]);
    facts.push_back({name && name->typeId() == QMetaType::QString ? utf8(name->toString()) : std::string(),
                     e ? std::optional(screen::Frame{e->x, e->y, e->width, e->height}) : std::nullopt});
    found.push_back((*kids)[i]);
  }

  std::vector<screen::WindowInfo> own;
  auto pid = session_->cachedPid(bus_);
  if (!pid && !read.over()) {
    auto reply = session_->call(processOf(bus_), read.ms());
    if (isReply(reply, "u")) pid = static_cast<pid_t>(reply.arguments().value(0).toUInt());
  }
  if (pid) {
    if (auto onScreen = session_->onScreenWindows()) {
      for (std::size_t i : screen::windowsOf(*onScreen, *pid)) own.push_back((*onScreen)[i]);
    }
  }
  std::vector<ElementRef> ordered;
  for (std::size_t i : atspi::frontToBack(facts, own)) ordered.push_back(found[i]);
  return ordered;
}

ElementRef AtspiElement::focusedElement(const Read& read) {
  if (!isRoot()) return nullptr;
  // An application may claim several focused objects at once (a pane and the paragraph inside
  // it); of those that still say so, the deepest that is not a pane is the one the user works in.
  const auto claims = session_->trackedFocus(bus_.toStdString());
  if (!claims.empty()) {
    std::vector<QDBusMessage> messages;
    for (const auto& path : claims) {
      messages.push_back(method(bus_, QString::fromStdString(path), kAccessible, QStringLiteral("GetState")));
    }
    auto replies = session_->callAll(messages, read.ms());
    std::vector<std::shared_ptr<AtspiElement>> held;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      auto s = readStates(replies[i]);
      if (s && atspi::hasState(*s, atspi::kStateFocused) && !atspi::hasState(*s, atspi::kStateDefunct)) {
        held.push_back(make(bus_, QString::fromStdString(claims[i]), TopLevel::unknown));
      }
    }
    std::shared_ptr<AtspiElement> chosen;
    if (held.size() == 1) {
      chosen = held.front();
    } else if (held.size() > 1) {
      const auto depth = depths(read, held);
      std::vector<QDBusMessage> carets;
      for (const auto& h : held)
        carets.push_back(getProperty(h->bus_, h->path_, kText, QStringLiteral("CaretOffset")));
      auto caretReplies = session_->callAll(carets, read.ms());
      std::vector<atspi::FocusClaim> facts;
      for (std::size_t i = 0; i < held.size(); ++i) {
        auto r = held[i]->role(read);
        const auto caret = readIntProperty(caretReplies[i]);
        facts.push_back({depth[i], r && atspi::isGenericContainer(*r),
                         caret && *caret >= 0 && r && !atspi::isSecret(*r)});
      }
      chosen = held[atspi::chooseFocused(facts)];
    }
    if (chosen) {
      // A focused pane may hold the focused element whose own event never came or came first.
      auto r = chosen->role(read);
      if (!r || !atspi::isGenericContainer(*r) || read.over()) return chosen;
      auto inside = searchFocused(read, chosen);
      return inside ? inside : chosen;
    }
  }
  if (read.over()) return nullptr;
  auto window = std::dynamic_pointer_cast<AtspiElement>(focusedWindow(read));
  return searchFocused(read, window);
}

// How far below the application each element sits, climbing all of them together: one round
// trip per level. Absent where the climb failed or ran out of time.
std::vector<std::optional<int>> AtspiElement::depths(
    const Read& read, const std::vector<std::shared_ptr<AtspiElement>>& elements) {
  constexpr int kDeepest = 64;
  std::vector<std::optional<int>> result(elements.size());
  std::vector<QString> at;
  std::vector<std::size_t> climbing;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    at.push_back(elements[i]->path_);
    climbing.push_back(i);
  }
  for (int level = 1; level <= kDeepest && !climbing.empty() && !read.over(); ++level) {
    std::vector<QDBusMessage> messages;
    for (std::size_t i : climbing)
      messages.push_back(getProperty(bus_, at[i], kAccessible, QStringLiteral("Parent")));
    auto replies = session_->callAll(messages, read.ms());
    std::vector<std::size_t> next;
    for (std::size_t k = 0; k < replies.size(); ++k) {
      const std::size_t i = climbing[k];
      auto v = readProperty(replies[k]);
      auto arg = v ? argumentOf(*v) : std::nullopt;
      auto ref = arg ? readRef(*arg) : std::nullopt;
      if (!ref) continue;
      if (ref->path == kRootPath) {
        result[i] = level;
      } else {
        at[i] = ref->path;
        next.push_back(i);
      }
    }
    climbing = std::move(next);
  }
  return result;
}

// Breadth first through what is showing, one round trip per level for states and one for
// children; bounded by the read's deadline and an element count. Below a focused pane the search
// goes on inside it only: a focused element there is the one the user works in.
ElementRef AtspiElement::searchFocused(const Read& read, const std::shared_ptr<AtspiElement>& from) {
  if (!from) return nullptr;
  std::shared_ptr<AtspiElement> best;
  std::vector<std::shared_ptr<AtspiElement>> level{from};
  int visited = 0;
  while (!level.empty() && !read.over() && visited < AtspiAccessibility::kFocusSearchLimit) {
    if (level.size() > static_cast<std::size_t>(AtspiAccessibility::kFocusSearchLimit - visited)) {
      level.resize(static_cast<std::size_t>(AtspiAccessibility::kFocusSearchLimit - visited));
    }
    visited += static_cast<int>(level.size());
    std::vector<QDBusMessage> messages;
    for (const auto& e : level) {
      messages.push_back(method(e->bus_, e->path_, kAccessible, QStringLiteral("GetState")));
    }
    auto replies = session_->callAll(messages, read.ms());
    std::vector<std::shared_ptr<AtspiElement>> open;
    std::vector<std::shared_ptr<AtspiElement>> managers;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      auto s = readStates(replies[i]);
      if (!s) continue;
      if (atspi::hasState(*s, atspi::kStateFocused)) {
        best = level[i];
        // A focused pane may hold the focused paragraph; a focused field's own parts (a
        // scroll area's viewport) may say they are focused too, and are not what the user works in.
        auto r = best->role(read);
        if (!r || !atspi::isGenericContainer(*r)) return best;
        open.clear();
        managers.clear();
        (atspi::hasState(*s, atspi::kStateManagesDescendants) ? managers : open).push_back(best);
        break;
      }
      if (!atspi::hasState(*s, atspi::kStateShowing)) continue;
      (atspi::hasState(*s, atspi::kStateManagesDescendants) ? managers : open).push_back(level[i]);
    }
    if (read.over()) break;
    // Containers that manage their descendants may hold millions of virtual children: opened
    // only when they hold few (a text document's paragraphs on screen, a short list).
    if (!managers.empty()) {
      messages.clear();
      for (const auto& e : managers) {
        messages.push_back(getProperty(e->bus_, e->path_, kAccessible, QStringLiteral("ChildCount")));
      }
      replies = session_->callAll(messages, read.ms());
      for (std::size_t i = 0; i < replies.size(); ++i) {
        auto v = readProperty(replies[i]);
        if (v && v->typeId() == QMetaType::Int && v->toInt() > 0 &&
            v->toInt() <= AtspiAccessibility::kManagedChildrenLimit) {
          open.push_back(managers[i]);
        }
      }
      if (read.over()) break;
    }
    messages.clear();
    for (const auto& e : open) {
      messages.push_back(method(e->bus_, e->path_, kAccessible, QStringLiteral("GetChildren")));
    }
    replies = session_->callAll(messages, read.ms());
    std::vector<std::shared_ptr<AtspiElement>> next;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      auto refs = readRefs(replies[i]);
      if (!refs) continue;
      for (const auto& r : *refs) next.push_back(make(r.bus, r.path, TopLevel::no));
    }
    level = std::move(next);
  }
  return best;
}

std::optional<Value> AtspiElement::attribute(std::string_view name) {
  const Read read = begin();
  if (name == kRole) {
    if (auto r = roleName(read)) return Value(std::move(*r));
    return std::nullopt;
  }
  if (name == kTitle) {
    std::lock_guard lock(mutex_);
    if (name_) {
      auto n = std::move(*name_);
      name_.reset();
      if (n) return Value(std::move(*n));
      return std::nullopt;
    }
  }
  if (name == kTitle || name == kDescription) {
    // A cell is named after its place ("C1"), not what it shows: its name is its label only where
    // its kind is known to have no text.
    if (auto r = knownRole(); r && *r == atspi::kRoleTableCell && session_->hasText(bus_, *r) != false)
      return std::nullopt;
    auto v =
        readLabel(property(read, name == kTitle ? QStringLiteral("Name") : QStringLiteral("Description")));
    if (!v) return std::nullopt;
    return Value(std::move(*v));
  }
  if (name == kValue) {
    if (auto v = value(read)) return Value(std::move(*v));
    return std::nullopt;
  }
  if (name == kSelectedText) {
    if (auto v = selectedText(read)) return Value(std::move(*v));
    return std::nullopt;
  }
  if (name == kChildren) {
    auto kids = children(read, true);
    if (!kids) return std::nullopt;
    return Value(std::vector<ElementRef>(kids->begin(), kids->end()));
  }
  if (name == kParent) {
    if (auto p = parent(read)) return Value(std::move(p));
    return std::nullopt;
  }
  if (name == kPosition) {
    if (auto e = extents(read, true)) return Value(Point{e->x, e->y});
    return std::nullopt;
  }
  if (name == kSize) {
    {
      std::lock_guard lock(mutex_);
      if (pendingSize_) {
        Size s{pendingSize_->width, pendingSize_->height};
        pendingSize_.reset();
        return Value(s);
      }
    }
    if (auto e = extents(read, false)) return Value(Size{e->width, e->height});
    return std::nullopt;
  }
  if (name == kFocusedWindow) {
    if (auto w = focusedWindow(read)) return Value(std::move(w));
    return std::nullopt;
  }
  if (name == kFocusedUIElement) {
    if (auto f = focusedElement(read)) return Value(std::move(f));
    return std::nullopt;
  }
  if (name == kWindows) {
    if (auto w = windows(read)) return Value(std::move(*w));
    return std::nullopt;
  }
  return std::nullopt;
}

bool AtspiElement::setAttribute(std::string_view name, const Value& value) {
  // AT-SPI has no per-application switch for this; the nearest one, org.a11y.Status
  // ScreenReaderEnabled, is the desktop's saved screen-reader setting, which a read must never
  // touch. Accepted and left as a no-op.
  return name == kManualAccessibility && std::holds_alternative<bool>(value);
}

}  // namespace

// ---- the process-level entry points ----

AtspiAccessibility::AtspiAccessibility(std::shared_ptr<screen::Screen> screen)
    : screen_(screen ? std::move(screen) : std::make_shared<screen::X11Screen>()) {}

AtspiAccessibility::~AtspiAccessibility() = default;

std::shared_ptr<AtspiSession> AtspiAccessibility::session() {
  {
    std::lock_guard lock(mutex_);
    if (session_ && session_->connected()) return session_;
  }
  // Connecting waits on the bus: never under the lock. A racing thread's connection is dropped.
  auto fresh = AtspiSession::open(milliseconds(kDefaultTimeout));
  if (!fresh) return nullptr;
  fresh->setScreen(screen_);
  std::lock_guard lock(mutex_);
  if (!session_ || !session_->connected()) session_ = std::move(fresh);
  return session_;
}

std::optional<std::pair<std::string, std::string>> AtspiAccessibility::address(const Element& element) {
  if (auto* e = dynamic_cast<const AtspiElement*>(&element)) return e->address();
  return std::nullopt;
}

namespace {

class AtspiReadScope final : public ReadScope {
 public:
  explicit AtspiReadScope(std::shared_ptr<AtspiSession> session) : session_(std::move(session)) {
    session_->openScope();
  }
  ~AtspiReadScope() override { session_->closeScope(); }
  AtspiReadScope(const AtspiReadScope&) = delete;
  AtspiReadScope& operator=(const AtspiReadScope&) = delete;

 private:
  const std::shared_ptr<AtspiSession> session_;
};

}  // namespace

std::unique_ptr<ReadScope> AtspiAccessibility::beginRead() {
  auto s = session();
  if (!s) return nullptr;
  return std::make_unique<AtspiReadScope>(std::move(s));
}

bool AtspiAccessibility::start() {
  auto s = session();
  if (!s) return false;
  s->startTracking(milliseconds(kDefaultTimeout));
  return true;
}

std::uint64_t AtspiAccessibility::callCount() const {
  std::lock_guard lock(mutex_);
  return session_ ? session_->calls() : 0;
}

std::uint64_t AtspiAccessibility::focusEventCount() const {
  std::lock_guard lock(mutex_);
  return session_ ? session_->focusEvents() : 0;
}

bool AtspiAccessibility::isProcessTrusted() {
  const int ms = milliseconds(kDefaultTimeout);
  if (statusFlag(QStringLiteral("IsEnabled"), ms) != true) return false;
  auto s = session();
  if (!s) return false;
  auto reply = s->call(
      method(kRegistry, kRootPath, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")), ms);
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool AtspiAccessibility::requestTrust() {
  (void)setStatusFlag(QStringLiteral("IsEnabled"), true, milliseconds(kDefaultTimeout));
  return isProcessTrusted();
}

ElementRef AtspiAccessibility::applicationElement(pid_t pid) {
  if (pid <= 0) return nullptr;
  auto s = session();
  if (!s) return nullptr;
  const int ms = milliseconds(kDefaultTimeout);
  s->startTracking(ms);
  auto apps = readRefs(s->call(method(kRegistry, kRootPath, kAccessible, QStringLiteral("GetChildren")), ms));
  if (!apps) return nullptr;

  std::vector<QDBusMessage> messages;
  std::vector<QString> asked;
  for (const auto& app : *apps) {
    if (auto known = s->cachedPid(app.bus)) {
      if (*known == pid)
        return std::make_shared<AtspiElement>(s, app.bus, kRootPath, 0.0f, AtspiElement::TopLevel::no);
      continue;
    }
    messages.push_back(processOf(app.bus));
    asked.push_back(app.bus);
  }
  auto replies = s->callAll(messages, ms);
  std::optional<QString> found;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (!isReply(replies[i], "u")) continue;
    const auto p = static_cast<pid_t>(replies[i].arguments().value(0).toUInt());
    s->cachePid(asked[i], p);
    if (p == pid && !found) found = asked[i];
  }
  if (!found) return nullptr;
  return std::make_shared<AtspiElement>(s, *found, kRootPath, 0.0f, AtspiElement::TopLevel::no);
}

}  // namespace tarvo::ax
