#include "ui/shared/containers/SheetOverlay.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QShortcutEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

constexpr int kMargin = 24;  // between the card and the window's edge, at least
constexpr qreal kCardRadius = 12;

const AppearanceColor& backdrop() {
  static const AppearanceColor c{QColor(0, 0, 0, 64), QColor(0, 0, 0, 115)};
  return c;
}

// Paints the card behind the content: the window's own background with a hairline edge.
class SheetCard final : public QWidget {
 public:
  explicit SheetCard(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("sheetCard")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    fillRounded(painter, box, kCardRadius, palette().color(QPalette::Window));
    strokeRoundedInside(painter, box, kCardRadius, 1, resolve(Theme::signIn::hairline, currentAppearance()));
  }
};

std::uint64_t nextOrder() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

// Every sheet of `host` in the order they were made.
std::vector<SheetOverlay*> sheetsOf(QWidget* host) {
  std::vector<SheetOverlay*> sheets;
  if (!host) return sheets;
  for (QObject* child : host->children()) {
    if (auto* sheet = qobject_cast<SheetOverlay*>(child)) sheets.push_back(sheet);
  }
  return sheets;
}

bool isInside(const QWidget* ancestor, const QObject* object) {
  for (auto* o = object; o; o = o->parent()) {
    if (o == ancestor) return true;
  }
  return false;
}

}  // namespace

SheetOverlay::SheetOverlay(QWidget* host, QWidget* content, Dismiss dismiss, std::function<void()> onDismiss)
    : QWidget(host),
      card_(new SheetCard(this)),
      content_(content),
      dismiss_(dismiss),
      onDismiss_(std::move(onDismiss)),
      order_(nextOrder()) {
  setObjectName(QStringLiteral("sheet"));
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  if (content_) column->addWidget(content_);
  window_ = host ? host->window() : nullptr;
  if (host) host->installEventFilter(this);
  if (window_ && window_ != host) window_->installEventFilter(this);
  focusWatch_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocus(now); });
  followAppearance(this);
  hide();
}

SheetOverlay::~SheetOverlay() {
  // Before the base class deletes the children, which moves the focus.
  disconnect(focusWatch_);
  qApp->removeEventFilter(this);
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  if (window_) window_->removeEventFilter(this);
  if (focusBefore_ && isInside(this, QApplication::focusWidget()))
    focusBefore_->setFocus(Qt::OtherFocusReason);
}

void SheetOverlay::present() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
  placeCard();
  focusInside();
}

bool SheetOverlay::isFrontSheet() const {
  if (!isVisible()) return false;
  const auto sheets = sheetsOf(parentWidget());
  const SheetOverlay* front = nullptr;
  for (auto* sheet : sheets) {
    if (sheet->isVisible() && (!front || sheet->order_ > front->order_)) front = sheet;
  }
  return front == this;
}

void SheetOverlay::placeCard() {
  const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
  QSize size = card_->sizeHint().expandedTo(card_->minimumSizeHint());
  if (card_->hasHeightForWidth()) size.setHeight(card_->heightForWidth(std::min(size.width(), area.width())));
  size = size.boundedTo(area.size()).expandedTo(QSize(0, 0));
  QRect geometry(QPoint(0, 0), size);
  geometry.moveCenter(rect().center());
  card_->setGeometry(geometry);
}

std::vector<QWidget*> SheetOverlay::tabChain() const {
  // The window's whole chain, in order: a content added to the card later need not follow it there.
  std::vector<QWidget*> chain;
  QWidget* start = window();
  for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
    if (isInside(card_, w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this))
      chain.push_back(w);
  }
  return chain;
}

void SheetOverlay::focusInside() {
  QWidget* focus = QApplication::focusWidget();
  if (focus && !isInside(this, focus)) focusBefore_ = focus;
  const auto chain = tabChain();
  if (chain.empty()) {
    setFocus(Qt::OtherFocusReason);
  } else {
    chain.front()->setFocus(Qt::TabFocusReason);
  }
}

void SheetOverlay::keepFocus(QWidget* now) {
  if (!now || !isFrontSheet() || isInside(this, now) || now->window() != window()) return;
  // Something under the sheet took the focus (a click cannot, a programmatic focus can).
  focusInside();
}

bool SheetOverlay::focusNextPrevChild(bool next) {
  const auto chain = tabChain();
  if (chain.empty()) return true;
  const auto at = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
  std::size_t index = 0;
  if (at != chain.end()) {
    const std::size_t i = std::size_t(at - chain.begin());
    index = next ? (i + 1) % chain.size() : (i + chain.size() - 1) % chain.size();
  } else if (!next) {
    index = chain.size() - 1;
  }
  chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void SheetOverlay::requestDismiss() {
  if (dismiss_ != Dismiss::escapeOrClose || !onDismiss_) return;
  auto callback = onDismiss_;  // may delete this sheet later; the copy outlives it
  callback();
}

void SheetOverlay::keyPressEvent(QKeyEvent* event) {
  // Nothing reaches the window under the sheet.
  event->accept();
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) requestDismiss();
}

void SheetOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
}
void SheetOverlay::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}
void SheetOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
}
void SheetOverlay::wheelEvent(QWheelEvent* event) {
  event->accept();
}

void SheetOverlay::showEvent(QShowEvent*) {
  quitting_ = false;
  qApp->installEventFilter(this);
}

void SheetOverlay::hideEvent(QHideEvent*) {
  qApp->removeEventFilter(this);
  QWidget* focus = QApplication::focusWidget();
  if (focusBefore_ && (!focus || isInside(this, focus))) focusBefore_->setFocus(Qt::OtherFocusReason);
}

bool SheetOverlay::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) placeCard();
  return QWidget::event(event);
}

bool SheetOverlay::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == parentWidget()) {
        setGeometry(parentWidget()->rect());
        placeCard();
      }
      break;
    case QEvent::ChildAdded:
      // A view added to the host later would cover the sheets; put them back on top, in order.
      if (watched == parentWidget()) {
        QTimer::singleShot(0, this, [this] {
          auto sheets = sheetsOf(parentWidget());
          std::sort(sheets.begin(), sheets.end(), [](auto* a, auto* b) { return a->order_ < b->order_; });
          for (auto* sheet : sheets) sheet->raise();
        });
      }
      break;
    case QEvent::Quit:
      // Quitting closes every window; a sheet must never hold the application open.
      if (watched == qApp) {
        quitting_ = true;
        QTimer::singleShot(0, this, [this] { quitting_ = false; });
      }
      break;
    case QEvent::Close:
      if (watched == window_ && dismiss_ == Dismiss::escapeOrClose && !quitting_ && isFrontSheet()) {
        event->ignore();
        requestDismiss();
        return true;
      }
      break;
    case QEvent::Shortcut:
      // The window's own shortcuts wait while the sheet is up.
      if (auto* shortcut = qobject_cast<QShortcut*>(watched); shortcut && isFrontSheet()) {
        auto* owner = qobject_cast<QWidget*>(shortcut->parent());
        if (owner && owner->window() == window() && !isInside(this, owner)) {
          // The window's shortcut took the key before the sheet could see it; Escape is still the sheet's.
          // (Several such shortcuts each get the key: then none of them counts, rather than all.)
          const auto* pressed = static_cast<QShortcutEvent*>(event);
          if (!pressed->isAmbiguous() && pressed->key() == QKeySequence(Qt::Key_Escape)) requestDismiss();
          return true;
        }
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void SheetOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), resolve(backdrop(), currentAppearance()));
}

}  // namespace tarvo
