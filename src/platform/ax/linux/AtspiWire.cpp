/*
 * Builds the D-Bus calls for AT-SPI and turns replies into plain values. The readers check a
 * reply's type and signature before they touch its arguments, and give none for an error or
 * another shape, so a caller can pass on whatever came back. Structures and arrays go through
 * argumentOf and are then read in sequence; properties are first unwrapped from their variant by
 * readProperty. Only statusFlag and setStatusFlag talk to the bus themselves, blocking the calling
 * thread for up to the given time.
 */
#include "platform/ax/linux/AtspiWire.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>

#include "platform/ax/linux/AtspiRoles.h"
#include "support/Log.h"
#include "support/Text.h"

namespace tarvo::ax::atspi {

int milliseconds(double seconds) {
  // Written as a negation so that NaN, too, ends here with 1.
  if (!(seconds > 0)) return 1;
  // Rounds up so a short wait never becomes zero: 0.0004 s gives 1 ms, 2.5 s gives 2500. The upper
  // bound, ten minutes, also keeps infinity within an int.
  return static_cast<int>(std::clamp(std::ceil(seconds * 1000.0), 1.0, 600000.0));
}

std::string utf8(const QString& s) {
  return text::sanitizeUtf8(s.toStdString());
}

bool isReply(const QDBusMessage& m, const char* signature) {
  // The type matters as well as the signature: an error usually carries its text as a single
  // string and would otherwise pass for an "s" reply.
  return m.type() == QDBusMessage::ReplyMessage && m.signature() == QLatin1String(signature);
}

// QtDBus hands over basic types as ordinary variants, but leaves structures it has no type for as
// a QDBusArgument still to be read. A missing argument is an invalid variant and gives none.
std::optional<QDBusArgument> argumentOf(const QVariant& v) {
  if (v.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
  return qvariant_cast<QDBusArgument>(v);
}

// Reading moves the argument forward. A null reference is consumed before it is turned down, so
// readRefs can go on with the next element; another signature returns before anything is read.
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
    // readRef would not move past such an element, and the loop would never end.
    if (a.currentSignature() != QLatin1String("(so)")) break;
    // Null references are dropped, so a position in the result need not be the position in the
    // reply.
    if (auto r = readRef(a)) refs.push_back(std::move(*r));
  }
  a.endArray();
  return refs;
}

// None means the question failed; false means the list came and lacks the interface.
std::optional<bool> listsInterface(const QDBusMessage& reply, const QString& interface) {
  if (!isReply(reply, "as")) return std::nullopt;
  return reply.arguments().value(0).toStringList().contains(interface);
}

std::optional<Ref> readRefProperty(const QDBusMessage& reply) {
  auto v = readProperty(reply);
  // Two layers: the variant of the property, then the structure inside it.
  auto arg = v ? argumentOf(*v) : std::nullopt;
  return arg ? readRef(*arg) : std::nullopt;
}

// The words keep the order of the reply, and their number is not checked here.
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

std::optional<Extents> readExtents(const QDBusMessage& reply) {
  if (!isReply(reply, "(iiii)")) return std::nullopt;
  auto arg = argumentOf(reply.arguments().value(0));
  if (!arg) return std::nullopt;
  const QDBusArgument& a = *arg;
  int x = 0, y = 0, w = 0, h = 0;
  a.beginStructure();
  a >> x >> y >> w >> h;
  a.endStructure();
  // Sizes are passed on as reported, even zero or negative; callers such as AtspiShownCells check
  // them.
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
  // Tested after the marks are gone, so a mark, a space and a mark become empty. Any other text
  // keeps its outer spaces.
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
  // The exact type is required: QVariant would otherwise convert, and a string "12" would pass for
  // a number.
  if (!v || v->typeId() != QMetaType::Int) return std::nullopt;
  return v->toInt();
}

// A name or description as a person sees it: a toolkit's class name is none.
std::optional<std::string> readLabel(const QDBusMessage& reply) {
  auto v = readProperty(reply);
  if (!v || v->typeId() != QMetaType::QString) return std::nullopt;
  std::string label = utf8(v->toString());
  // Empty rather than none: the property was read, but holds nothing to show.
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
  // NoReply is also what the D-Bus library itself reports when the wait runs out, so no answer
  // from the other side is needed to get here.
  return m.type() == QDBusMessage::ErrorMessage &&
         (m.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
          m.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
}

// The element lacks the interface or the method.
bool isRefusal(const QDBusMessage& m) {
  // Timeouts and other errors are not refusals, as they say nothing about what the element
  // supports.
  if (m.type() != QDBusMessage::ErrorMessage) return false;
  const QString name = m.errorName();
  return name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
         name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
         name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
         name == QLatin1String("org.freedesktop.DBus.Error.NotSupported");
}

QDBusMessage method(const QString& bus, const QString& path, const QString& interface, const QString& member,
                    const QList<QVariant>& args) {
  auto m = QDBusMessage::createMethodCall(bus, path, interface, member);
  if (!args.isEmpty()) m.setArguments(args);
  return m;
}

QDBusMessage getProperty(const QString& bus, const QString& path, const QString& interface,
                         const QString& name) {
  return method(bus, path, kProperties, QStringLiteral("Get"), {interface, name});
}

// Which process owns a connection of the accessibility bus.
QDBusMessage extentsOf(const QString& bus, const QString& path) {
  // Wrapped as uint because GetExtents takes a "u"; a plain int would be sent as "i" and not fit
  // the method.
  return method(bus, path, kComponent, QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))});
}

QDBusMessage processOf(const QString& bus) {
  // Asked of the bus itself, not of the application, so it does not depend on the application
  // answering.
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
  // Block waits without running the event loop, so no other handler of this thread runs in
  // between.
  auto reply = bus.call(request, QDBus::Block, ms);
  auto v = readProperty(reply);
  // A property of another type is treated like a failed call: logged, and none rather than false.
  if (!v || v->typeId() != QMetaType::Bool) {
    logFailedCall(request, reply);
    return std::nullopt;
  }
  return v->toBool();
}

bool setStatusFlag(const QString& name, bool value, int ms) {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // Set takes its value as a variant, hence the QDBusVariant; a bare bool would give the call the
  // wrong signature.
  auto m = method(kA11yBus, kA11yBusPath, kProperties, QStringLiteral("Set"),
                  {kStatus, name, QVariant::fromValue(QDBusVariant(value))});
  const auto reply = bus.call(m, QDBus::Block, ms);
  // Set returns no value, so any reply that is not an error counts as success.
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  logFailedCall(m, reply);
  return false;
}

}  // namespace tarvo::ax::atspi
