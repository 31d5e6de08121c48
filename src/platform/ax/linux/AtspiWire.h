#pragma once
// The AT-SPI wire: the bus's names, the calls the reader makes and the decoding of their replies.
#include <QDBusArgument>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::ax::atspi {

inline const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
inline const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
inline const QString kText = QStringLiteral("org.a11y.atspi.Text");
inline const QString kTable = QStringLiteral("org.a11y.atspi.Table");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
inline const QString kA11yBus = QStringLiteral("org.a11y.Bus");
inline const QString kA11yBusPath = QStringLiteral("/org/a11y/bus");
inline const QString kStatus = QStringLiteral("org.a11y.Status");
inline const QString kObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
inline const QStringList kFocusedOnly = {QStringLiteral("focused")};

// What hypertext puts where a child object sits in its parent's text.
inline constexpr char32_t kEmbeddedObject = U'\uFFFC';

// A time in seconds as a D-Bus call's time-out: at least one millisecond.
int milliseconds(double seconds);
std::string utf8(const QString& s);
bool isReply(const QDBusMessage& m, const char* signature);
std::optional<QDBusArgument> argumentOf(const QVariant& v);

// An object on the bus: its connection and path.
struct Ref {
  QString bus;
  QString path;
};
std::optional<Ref> readRef(const QDBusArgument& a);
std::optional<std::vector<Ref>> readRefs(const QDBusMessage& reply);
// Whether a GetInterfaces reply lists `interface`; none when there is no such reply.
std::optional<bool> listsInterface(const QDBusMessage& reply, const QString& interface);
// An object a Properties.Get reply names (an element's parent).
std::optional<Ref> readRefProperty(const QDBusMessage& reply);
std::optional<std::vector<std::uint32_t>> readStates(const QDBusMessage& reply);

struct Extents {
  double x = 0, y = 0, width = 0, height = 0;
};
std::optional<Extents> readExtents(const QDBusMessage& reply);
std::optional<std::string> readString(const QDBusMessage& reply);
// A text as shown: the marks hypertext leaves where child objects sit are no characters; a text
// of those alone is empty.
std::optional<std::string> readShownText(const QDBusMessage& reply);
std::optional<int> readInt(const QDBusMessage& reply);
// The value inside a Properties.Get reply.
std::optional<QVariant> readProperty(const QDBusMessage& reply);
std::optional<int> readIntProperty(const QDBusMessage& reply);
// A name or description as a person sees it: a toolkit's class name is none.
std::optional<std::string> readLabel(const QDBusMessage& reply);

// The call's interface and member and the error's name: never its arguments or the error text,
// which may quote what the application shows.
void logFailedCall(const QDBusMessage& call, const QDBusMessage& reply);
bool timedOut(const QDBusMessage& m);
// The element lacks the interface or the method.
bool isRefusal(const QDBusMessage& m);

QDBusMessage method(const QString& bus, const QString& path, const QString& interface, const QString& member,
                    const QList<QVariant>& args = {});
QDBusMessage getProperty(const QString& bus, const QString& path, const QString& interface,
                         const QString& name);
// An element's extents in screen coordinates.
QDBusMessage extentsOf(const QString& bus, const QString& path);
// Which process owns a connection of the accessibility bus.
QDBusMessage processOf(const QString& bus);
// The session-bus calls of the accessibility switch.
std::optional<bool> statusFlag(const QString& name, int ms);
bool setStatusFlag(const QString& name, bool value, int ms);

}  // namespace tarvo::ax::atspi
