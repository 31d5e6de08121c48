/*
 * Reads and operates another program's user interface through the accessibility D-Bus. The
 * constructor asks the session bus for the address of the separate accessibility bus and connects
 * there. A node is a pair of bus name and object path; application() finds the first one by
 * process id, and find() walks down from it. Nothing is cached, so each name, state or child list
 * is a fresh blocking call that goes through call(). Failed calls turn into empty results, which
 * lets the waiting methods simply try again until their time is up.
 */
#include "AtspiDriver.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <thread>

namespace tarvo::testing {
namespace {

// Time limit in milliseconds for one blocking call, so a program that hangs cannot block the test
// for good.
constexpr int kMs = 2000;
// Ends the recursive walks on trees that are very deep or loop back on themselves.
constexpr int kDepth = 40;
constexpr unsigned kFocused = 12;  // ATSPI_STATE_FOCUSED
constexpr unsigned kShowing = 25;  // ATSPI_STATE_SHOWING
// Qt keeps connections in a table by name, and the destructor closes this one through the same
// name.
const QString kDriverConnection = QStringLiteral("tarvo-test-driver");

QString root() {
  return QStringLiteral("/org/a11y/atspi/accessible/root");
}

// Calls once until it returns a value or the time is up. The deadline is checked after the
// attempt, so even 0 seconds gives one try. Qt events are handled between attempts, so this
// process stays responsive while it waits.
template <class F>
auto poll(double seconds, F once) -> decltype(once()) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    if (auto found = once()) return found;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

QDBusMessage method(const QString& bus, const QString& path, const QString& interface, const QString& member,
                    const QList<QVariant>& args = {}) {
  auto m = QDBusMessage::createMethodCall(bus, path, interface, member);
  if (!args.isEmpty()) m.setArguments(args);
  return m;
}

QDBusMessage accessible(const AtspiDriver::Node& n, const QString& member) {
  return QDBusMessage::createMethodCall(n.bus, n.path, QStringLiteral("org.a11y.atspi.Accessible"), member);
}

// An error reply and an empty string look the same to the caller.
QString firstString(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().toString();
}

}  // namespace

AtspiDriver::AtspiDriver() {
  auto session = QDBusConnection::sessionBus();
  auto reply = session.call(method(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                   QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                            QDBus::Block, kMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  address_ = reply.arguments().first().toString();
  // The connection gets a name of its own, apart from Qt's session bus connection.
  bus_ = QDBusConnection::connectToBus(address_, kDriverConnection);
}

AtspiDriver::~AtspiDriver() {
  QDBusConnection::disconnectFromBus(kDriverConnection);
}

bool AtspiDriver::registerEvent(const QString& event) {
  auto reply =
      call(method(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                  QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"), {event}));
  return reply.type() == QDBusMessage::ReplyMessage;
}

std::optional<AtspiDriver::Node> AtspiDriver::parent(const Node& n) {
  const QVariant value = property(n, QStringLiteral("Parent"));
  // A failed property call gives an empty variant, which stops here before it is read as a
  // structure.
  if (!value.canConvert<QDBusArgument>()) return std::nullopt;
  const auto arg = qvariant_cast<QDBusArgument>(value);
  Node out;
  QDBusObjectPath path;
  arg.beginStructure();
  // The reads must follow the order on the wire, bus name and then object path.
  arg >> out.bus >> path;
  arg.endStructure();
  out.path = path.path();
  if (out.path.isEmpty()) return std::nullopt;
  return out;
}

std::optional<AtspiDriver::Node> AtspiDriver::application(pid_t pid, double seconds) {
  return poll(seconds, [&]() -> std::optional<Node> {
    // Running programs are the children of the registry's root. Each one's bus name is turned into
    // a process id by the bus itself, and since those names belong to the accessibility bus, the
    // question goes there and not to the session bus.
    for (const Node& app : children({QStringLiteral("org.a11y.atspi.Registry"), root()})) {
      auto reply = call(method(
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {app.bus}));
      if (!reply.arguments().isEmpty() && reply.arguments().first().toUInt() == static_cast<unsigned>(pid))
        return app;
    }
    return std::nullopt;
  });
}

// Each attempt walks the tree again from root, so widgets that appear during the wait are found.
// An empty name matches any name.
std::optional<AtspiDriver::Node> AtspiDriver::find(const Node& root, const QString& role, const QString& name,
                                                   double seconds) {
  return poll(seconds, [&] { return findOnce(root, role, name, 0); });
}

QString AtspiDriver::name(const Node& n) {
  return property(n, QStringLiteral("Name")).toString();
}

QString AtspiDriver::description(const Node& n) {
  return property(n, QStringLiteral("Description")).toString();
}

QString AtspiDriver::roleName(const Node& n) {
  return firstString(call(accessible(n, QStringLiteral("GetRoleName"))));
}

std::vector<QString> AtspiDriver::texts(const Node& root) {
  std::vector<QString> out;
  collect(root, out, 0);
  return out;
}

bool AtspiDriver::showsText(const Node& root, const QString& text) {
  for (const auto& t : texts(root))
    if (t.contains(text)) return true;
  return false;
}

bool AtspiDriver::waitForText(const Node& root, const QString& text, double seconds) {
  // The lambda gives true or nothing. Returning false would fill the optional and end the wait at
  // the first attempt.
  return poll(seconds,
              [&]() -> std::optional<bool> {
                if (showsText(root, text)) return true;
                return std::nullopt;
              })
      .has_value();
}

// Triggers the node's first action. The result says that the call was answered, not what the
// action did.
bool AtspiDriver::press(const Node& n) {
  auto reply =
      call(method(n.bus, n.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0}));
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool AtspiDriver::setText(const Node& n, const QString& text) {
  auto reply = call(method(n.bus, n.path, QStringLiteral("org.a11y.atspi.EditableText"),
                           QStringLiteral("SetTextContents"), {text}));
  // Checks the reply's own yes or no as well, since a widget can answer the call and still refuse
  // the text.
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toBool();
}

QString AtspiDriver::text(const Node& n) {
  return firstString(
      call(method(n.bus, n.path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1})));
}

std::optional<QRect> AtspiDriver::extents(const Node& n) {
  auto reply = call(
      method(n.bus, n.path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {0u}));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  const auto arg = qvariant_cast<QDBusArgument>(reply.arguments().first());
  int x = 0, y = 0, width = 0, height = 0;
  arg.beginStructure();
  arg >> x >> y >> width >> height;
  arg.endStructure();
  return QRect(x, y, width, height);
}

bool AtspiDriver::focus(const Node& n) {
  auto reply =
      call(method(n.bus, n.path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus")));
  return reply.type() == QDBusMessage::ReplyMessage;
}

QDBusMessage AtspiDriver::call(const QDBusMessage& m) {
  // Without a connection the result is a blank message. Its type is not ReplyMessage, so callers
  // that check the type treat it like a failed call.
  return connected() ? bus_->call(m, QDBus::Block, kMs) : QDBusMessage();
}

QVariant AtspiDriver::property(const Node& n, const QString& name) {
  auto reply = call(method(n.bus, n.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("Get"), {QStringLiteral("org.a11y.atspi.Accessible"), name}));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  // The reply wraps the value in a D-Bus variant, which has to be opened to reach the value
  // itself.
  return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

std::vector<AtspiDriver::Node> AtspiDriver::children(const Node& n) {
  std::vector<Node> out;
  auto reply = call(accessible(n, QStringLiteral("GetChildren")));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
  const auto arg = qvariant_cast<QDBusArgument>(reply.arguments().first());
  arg.beginArray();
  while (!arg.atEnd()) {
    Node child;
    QDBusObjectPath path;
    arg.beginStructure();
    // The bus name is read for each child and not taken from the parent, because a child can
    // belong to another program.
    arg >> child.bus >> path;
    arg.endStructure();
    child.path = path.path();
    out.push_back(child);
  }
  arg.endArray();
  return out;
}

// The states arrive as a bit set in 32-bit words, with state 0 in the lowest bit of the first
// word.
std::vector<unsigned> AtspiDriver::states(const Node& n) {
  auto reply = call(accessible(n, QStringLiteral("GetState")));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const auto arg = qvariant_cast<QDBusArgument>(reply.arguments().first());
  std::vector<unsigned> words;
  arg.beginArray();
  while (!arg.atEnd()) {
    unsigned w = 0;
    arg >> w;
    words.push_back(w);
  }
  arg.endArray();
  return words;
}

bool AtspiDriver::showing(const Node& n) {
  const auto words = states(n);
  // State 25 is below 32, so it is bit 25 of words[0]. An empty list from a failed call counts as
  // not showing.
  return !words.empty() && (words[0] & (1u << kShowing));
}

bool AtspiDriver::focused(const Node& n) {
  const auto words = states(n);
  return !words.empty() && (words[0] & (1u << kFocused));
}

// Searches depth first and returns the first match, testing a child before its descendants. The
// starting node itself is not tested.
std::optional<AtspiDriver::Node> AtspiDriver::findOnce(const Node& n, const QString& role,
                                                       const QString& name, int depth) {
  if (depth > kDepth) return std::nullopt;
  for (const Node& child : children(n)) {
    // A hidden child is skipped with everything below it, which also saves the calls for that
    // branch.
    if (!showing(child)) continue;
    // The name is fetched after the role matches, as each lookup is a call over the bus.
    if (roleName(child) == role && (name.isEmpty() || this->name(child) == name)) return child;
    if (auto found = findOnce(child, role, name, depth + 1)) return found;
  }
  return std::nullopt;
}

std::vector<std::vector<AtspiDriver::Node>> AtspiDriver::closedMenus(const Node& root) {
  std::vector<std::vector<Node>> out;
  collectMenus(root, out, 0);
  return out;
}

void AtspiDriver::collectMenus(const Node& n, std::vector<std::vector<Node>>& out, int depth) {
  if (depth > kDepth) return;
  for (const Node& child : children(n)) {
    if (!showing(child)) continue;
    if (roleName(child) == QLatin1String("menu")) {
      auto entries = children(child);
      // A menu counts as closed when it has entries and none of them is showing. Open and empty
      // menus are left out.
      if (!entries.empty() &&
          std::none_of(entries.begin(), entries.end(), [&](const Node& e) { return showing(e); }))
        out.push_back(std::move(entries));
      // The walk does not go into a menu, so its submenus are not reported as separate items.
      continue;
    }
    collectMenus(child, out, depth + 1);
  }
}

void AtspiDriver::collect(const Node& n, std::vector<QString>& out, int depth) {
  if (depth > kDepth) return;
  for (const Node& child : children(n)) {
    if (!showing(child)) continue;
    // The this-> is needed: inside its own initializer, plain name would mean the new variable and
    // not the method.
    if (const QString name = this->name(child); !name.isEmpty()) out.push_back(name);
    // A node with both a name and a text adds two entries, name first, so the same words can
    // appear twice.
    if (const QString text = this->text(child); !text.isEmpty()) out.push_back(text);
    collect(child, out, depth + 1);
  }
}

}  // namespace tarvo::testing
