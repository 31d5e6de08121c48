#pragma once
// Drives a real application's window the way a screen reader does: over the accessibility bus,
// find a control by role and name, press it, type into it, read texts back. Test-only; plain
// QtDBus calls with short time-outs, and every look-up is polled, not slept for.
#include <sys/types.h>

#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

class QDBusMessage;
class QVariant;

namespace tarvo::testing {

class AtspiDriver {
 public:
  struct Node {
    QString bus;
    QString path;
  };

  AtspiDriver();
  ~AtspiDriver();

  bool connected() const { return bus_ && bus_->isConnected(); }
  // The accessibility bus, for a dbus-monitor of its events.
  const QString& address() const { return address_; }

  // Asks the applications to send `event` ("object:state-changed:focused", ...): they send none
  // that nobody has registered for.
  bool registerEvent(const QString& event);

  std::optional<Node> parent(const Node& n);

  // The application object of `pid`, polled for up to `seconds`.
  std::optional<Node> application(pid_t pid, double seconds = 20);

  // The first showing node under `root` (depth first) with this role name ("push button", "text",
  // "label", ...) and accessible name, polled for up to `seconds`. An empty name matches any.
  std::optional<Node> find(const Node& root, const QString& role, const QString& name, double seconds = 10);

  QString name(const Node& n);
  QString description(const Node& n);
  QString roleName(const Node& n);

  // Every accessible name and text under `root` that is showing, depth first.
  std::vector<QString> texts(const Node& root);
  bool showsText(const Node& root, const QString& text);
  bool waitForText(const Node& root, const QString& text, double seconds = 10);

  // The entries of each closed menu under `root`: a menu that shows and none of whose entries does.
  std::vector<std::vector<Node>> closedMenus(const Node& root);

  // The node's first action ("press", "click", ...).
  bool press(const Node& n);
  bool setText(const Node& n, const QString& text);
  QString text(const Node& n);
  // The node's rectangle on the screen (x, y, width, height); none when it has no Component.
  std::optional<QRect> extents(const Node& n);
  bool focus(const Node& n);
  // Whether the node says it has the keyboard focus.
  bool focused(const Node& n);

 private:
  QDBusMessage call(const QDBusMessage& m);
  QVariant property(const Node& n, const QString& name);
  std::vector<Node> children(const Node& n);
  std::vector<unsigned> states(const Node& n);
  bool showing(const Node& n);
  std::optional<Node> findOnce(const Node& n, const QString& role, const QString& name, int depth);
  void collect(const Node& n, std::vector<QString>& out, int depth);
  void collectMenus(const Node& n, std::vector<std::vector<Node>>& out, int depth);

  QString address_;
  std::optional<QDBusConnection> bus_;
};

}  // namespace tarvo::testing
