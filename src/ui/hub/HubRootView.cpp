#include "ui/hub/HubRootView.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

#include "ui/hub/HubSidebarRows.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppIcon.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Symbols.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

QLabel* iconLabel(const QString& objectName, int side, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setFixedSize(side, side);
  const QIcon icon = appIcon();
  if (!icon.isNull()) label->setPixmap(icon.pixmap(side, side));
  return label;
}

// A list whose selection never becomes empty: a click in the empty area keeps the row.
class SidebarList final : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override {
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    return QListWidget::selectionCommand(index, event);
  }
};

// A sidebar row as the desktop's sidebars draw it: a 16 px symbol and 13 px text in a 28 px row.
constexpr int kRowHeight = 28;
constexpr int kRowSymbol = 16;
constexpr double kRowPoints = 13;
// The caption size of the footer.
constexpr double kCaptionPoints = 10;

}  // namespace

HubRootView::HubRootView(HubSelection& selection, PageFactory makePage, QWidget* parent)
    : QWidget(parent), selection_(selection), makePage_(std::move(makePage)) {
  setMinimumSize(880, 600);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);
  QWidget* sidebar = makeSidebar();
  split->addWidget(sidebar);

  auto* detail = new QWidget(split);
  detail_ = new QVBoxLayout(detail);
  detail_->setContentsMargins(0, 0, 0, 0);
  split->addWidget(detail);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({180, 780});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);

  showPage(selection_.current());
  sync();
  connect(&selection_, &HubSelection::currentChanged, this, &HubRootView::sync);
  connect(&selection_, &HubSelection::pendingSectionChanged, this, &HubRootView::sync);
}

QWidget* HubRootView::makeSidebar() {
  auto* column = new QWidget(this);
  column->setMinimumWidth(160);
  column->setMaximumWidth(220);
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  auto* header = new QWidget(column);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 8, 16, 4);
  headerRow->setSpacing(8);
  headerRow->addWidget(iconLabel(QStringLiteral("headerIcon"), 24, header));
  auto* name = new TextBlock(QStringLiteral("Tarvo AI"), header);
  name->setObjectName(QStringLiteral("appName"));
  name->setFont(uiFont(15, QFont::DemiBold));
  name->setColour(Theme::home::text);
  headerRow->addWidget(name);
  headerRow->addStretch(1);
  header->setAccessibleName(QStringLiteral("Tarvo AI"));
  stack->addWidget(header);

  list_ = new SidebarList(column);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setFont(uiFont(kRowPoints));
  list_->setIconSize(QSize(kRowSymbol, kRowSymbol));
  for (HubSection s : kAllHubSections) {
    auto* item = new QListWidgetItem(qs(sidebarLabel(s)), list_);
    item->setData(Qt::UserRole, qs(rawValue(s)));
    item->setSizeHint(QSize(0, kRowHeight));
  }
  applyRowColours();
  followAppearance(column, [this] { applyRowColours(); });
  stack->addWidget(list_, 1);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (syncing_) return;
    if (!chooseSidebarRow(selection_, sectionAtRow(row))) sync();  // put the shown row back
  });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    // A toggle (Ctrl+click) may unselect the row without moving the current row.
    if (!syncing_ && list_->selectedItems().isEmpty()) sync();
  });

  auto* divider = new QFrame(column);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  stack->addWidget(divider);

  auto* footer = new QWidget(column);
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(12, 12, 12, 12);
  footerRow->setSpacing(6);
  footerRow->addWidget(iconLabel(QStringLiteral("footerIcon"), 16, footer), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  for (const QString& line :
       {QStringLiteral("Tarvo AI"), QStringLiteral("Tarvo is read-only on your screen")}) {
    auto* caption = new TextBlock(line, footer);
    caption->setObjectName(QStringLiteral("footerCaption"));
    caption->setFont(uiFont(kCaptionPoints));
    caption->setColour(Theme::home::secondaryText);
    texts->addWidget(caption);
  }
  footerRow->addLayout(texts, 1);
  stack->addWidget(footer);
  return column;
}

// The selected row on the app's accent, focused or not, as its primary buttons are; the symbols are
// our own, so every desktop shows them whatever its icon theme has.
void HubRootView::applyRowColours() {
  const Appearance appearance = currentAppearance();
  const QColor tint = resolve(Theme::home::text, appearance);
  const QColor selected = resolve(Theme::home::onAccent, appearance);
  QPalette palette = list_->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, resolve(Theme::home::accent, appearance));
    palette.setColor(group, QPalette::HighlightedText, selected);
  }
  list_->setPalette(palette);
  const QSize side(kRowSymbol, kRowSymbol);
  for (int row = 0; row < list_->count(); ++row) {
    const auto section = sectionAtRow(row);
    if (!section) continue;
    QIcon icon(symbolPixmap(sidebarSymbol(*section), tint, side, devicePixelRatioF()));
    icon.addPixmap(symbolPixmap(sidebarSymbol(*section), selected, side, devicePixelRatioF()),
                   QIcon::Selected);
    list_->item(row)->setIcon(icon);
  }
}

void HubRootView::sync() {
  syncing_ = true;
  const int row = rowOf(selection_.current());
  if (list_->currentRow() != row) list_->setCurrentRow(row);
  if (!list_->item(row)->isSelected()) list_->item(row)->setSelected(true);
  syncing_ = false;
  // Writes of the pending settings section alone leave the shown page in place.
  if (selection_.current() == pageSection_) return;
  // The sheet blocks the window, so the write came from outside it (the tray menu): the page stays,
  // and so does the selection, which says what is shown.
  if (pageIsHeld()) {
    selection_.setCurrent(pageSection_);
    return;
  }
  showPage(selection_.current());
}

bool HubRootView::pageIsHeld() const {
  const auto sheets = window()->findChildren<SheetOverlay*>();
  return std::ranges::any_of(
      sheets, [](const SheetOverlay* sheet) { return sheet->holdsPage() && !sheet->isHidden(); });
}

void HubRootView::showPage(HubSection section) {
  if (page_) {
    // Later, not now: the write that switched pages may come from a control on the old page.
    detail_->removeWidget(page_);
    page_->hide();
    page_->deleteLater();
    page_ = nullptr;
  }
  QWidget* parent = detail_->parentWidget();
  page_ = makePage_ ? makePage_(section, selection_, parent) : nullptr;
  if (!page_) page_ = makePlaceholderPage(section, selection_, parent);
  pageSection_ = section;
  detail_->addWidget(page_);
}

QWidget* HubRootView::makePlaceholderPage(HubSection section, HubSelection&, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(qs(rawValue(section)));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(32, 24, 32, 24);
  auto* title = new QLabel(qs(sidebarLabel(section)), page);
  title->setObjectName(QStringLiteral("pageTitle"));
  QFont font = title->font();
  font.setPointSizeF(22);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  layout->addWidget(title);
  layout->addStretch(1);
  return page;
}

}  // namespace tarvo
