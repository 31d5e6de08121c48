#include "platform/statusitem/linux/TrayStatusItem.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

#include "platform/statusitem/linux/TrayGlyph.h"
#include "support/Log.h"

namespace tarvo::statusitem {
namespace {

constexpr int kPollMs = 250;

// Drawn when neither the file, the theme nor the application gives an icon: an outlined eye.
QIcon drawnEye() {
  QPixmap pixmap(18, 18);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.5));
  painter.drawEllipse(QRectF(1.5, 5, 15, 8));
  painter.setBrush(Qt::black);
  painter.drawEllipse(QRectF(6.5, 6.5, 5, 5));
  return QIcon(pixmap);
}

QIcon iconFor(const TrayImage& image) {
  if (!image.file.empty()) {
    const QString file = QString::fromStdString(image.file);
    QIcon icon = image.isTemplate ? rimmedGlyphIcon(file) : QIcon(file);
    if (!icon.availableSizes().isEmpty() || !icon.pixmap(18, 18).isNull()) return icon;
  }
  if (!image.themeName.empty()) {
    QIcon icon = QIcon::fromTheme(QString::fromStdString(image.themeName));
    if (!icon.isNull()) return icon;
    if (image.themeName == "dialog-warning")
      if (auto* style = QApplication::style()) return style->standardIcon(QStyle::SP_MessageBoxWarning);
  }
  if (const QIcon app = QApplication::windowIcon(); !app.isNull()) return app;
  return drawnEye();
}

// Where a window at `frame` goes to lie inside `area`: shifted left and up by what overflows the
// right and bottom edges, never past the left and top.
QPoint placedInside(const QRect& frame, const QRect& area) {
  QRect inside = frame;
  inside.moveRight(std::min(inside.right(), area.right()));
  inside.moveBottom(std::min(inside.bottom(), area.bottom()));
  inside.moveLeft(std::max(inside.left(), area.left()));
  inside.moveTop(std::max(inside.top(), area.top()));
  return inside.topLeft();
}

}  // namespace

bool TrayStatusItem::trayHostPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && bus.interface() &&
      bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value())
    return true;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayStatusItem::TrayStatusItem() : menu_(std::make_unique<QMenu>()) {
  QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
    if (willOpen_) willOpen_();
  });
  menu_->installEventFilter(this);
  if (trayHostPresent()) {
    createIcon();
    return;
  }
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  QObject::connect(poll_, &QTimer::timeout, this, [this] {
    waitedMs_ += kPollMs;
    if (trayHostPresent() || waitedMs_ >= kHostWaitMs) {
      if (waitedMs_ >= kHostWaitMs) TARVO_LOG(platform_statusitem, "no tray host after ", waitedMs_, " ms");
      poll_->stop();
      createIcon();
    }
  });
  poll_->start();
}

TrayStatusItem::~TrayStatusItem() {
  if (icon_) icon_->hide();
}

// A line that lands while the menu shows resizes it from its top left corner; opened at the
// screen's edge, where trays sit, it would grow past that edge and lose its right side.
bool TrayStatusItem::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == menu_.get() && menu_->isVisible()) {
    if (const QScreen* screen = menu_->screen()) {
      const QPoint inside = placedInside(menu_->frameGeometry(), screen->availableGeometry());
      if (inside != menu_->pos()) menu_->move(inside);
    }
  }
  return QObject::eventFilter(watched, event);
}

void TrayStatusItem::createIcon() {
  if (icon_) return;
  icon_ = new QSystemTrayIcon(iconFor(image_), this);
  icon_->setToolTip(QStringLiteral("Tarvo AI"));
  icon_->setContextMenu(menu_.get());
  // A left click opens the same menu, as the status item does.
  QObject::connect(icon_, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
                   });
  icon_->show();
}

void TrayStatusItem::apply(QAction* action, const MenuItem& item) {
  action->setText(QString::fromStdString(item.title));
  action->setEnabled(item.enabled);
  action->setVisible(!item.hidden);
  action->setShortcut(item.shortcut.empty() ? QKeySequence()
                                            : QKeySequence(QString::fromStdString(item.shortcut)));
}

void TrayStatusItem::setMenu(std::vector<MenuItem> items) {
  menu_->clear();
  actions_.clear();
  items_ = std::move(items);
  for (const auto& item : items_) {
    QAction* action =
        item.kind == MenuItem::Kind::separator ? menu_->addSeparator() : menu_->addAction(QString());
    if (item.kind == MenuItem::Kind::action) {
      apply(action, item);
      const std::string id = item.id;
      QObject::connect(action, &QAction::triggered, this, [this, id] {
        if (activate_ && !id.empty()) activate_(id);
      });
    }
    actions_.push_back(action);
  }
}

void TrayStatusItem::updateItem(std::size_t index, const MenuItem& item) {
  if (index >= actions_.size()) return;
  items_[index] = item;
  if (item.kind == MenuItem::Kind::action) apply(actions_[index], item);
}

void TrayStatusItem::setImage(const TrayImage& image) {
  image_ = image;
  if (icon_) icon_->setIcon(iconFor(image));
  if (icon_) icon_->setToolTip(QString::fromStdString(image.description));
}

void TrayStatusItem::setMenuWillOpen(std::function<void()> handler) {
  willOpen_ = std::move(handler);
}

void TrayStatusItem::setOnActivate(std::function<void(const std::string&)> handler) {
  activate_ = std::move(handler);
}

void TrayStatusItem::showMessage(const std::string& title, const std::string& text, MessageKind kind) {
  if (isVisible() && QSystemTrayIcon::supportsMessages()) {
    icon_->showMessage(
        QString::fromStdString(title), QString::fromStdString(text),
        kind == MessageKind::warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    return;
  }
  // The balloon would go nowhere: the desktop's notification service says it instead.
  notifier_.notify(title, text, kind);
}

bool TrayStatusItem::isVisible() const {
  // Qt reports the icon shown once it is created, whether or not a tray host took it.
  return icon_ && icon_->isVisible() && trayHostPresent();
}

}  // namespace tarvo::statusitem
