/*
 * Builds the Home page as one scrolling column and brings it up to date from the state passed to
 * render. The fixed parts are made once in the constructor; the guide, the tiles and the quiet
 * lines come and go inside slots kept for them. Clicks change nothing here: they pass through act
 * and leave as actionTriggered, so the page changes only when the owner renders again. Since
 * controls are created out of reading order, orderTabs runs after such changes and rebuilds the
 * Tab chain from their positions.
 */
#include "ui/home/HomeView.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/buttons/QuietLineButton.h"
#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/containers/QuietLineLayout.h"
#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/QuietLineSentence.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Symbols.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// The tray's glyph on an accent tile; decorative.
class GlyphTile final : public QWidget {
 public:
  explicit GlyphTile(QWidget* parent) : QWidget(parent) { setFixedSize(44, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = currentAppearance();
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 11, 11);
    p.fillPath(tile, resolve(Theme::home::accent, a));
    // The 24-point drawing is centred in the 44-point tile: (44 - 24) / 2 = 10 on each side.
    paintTintedDrawing(p, QRectF(10, 10, 24, 24), "MenuBarGlyph", resolve(Theme::home::badgeGlyph, a));
  }
};

// A widget that only paints a background, so the page's own colours show behind the scroll area.
// It asks for no width of its own, so the scroll area keeps it exactly as wide as the window:
// content that would want more (a long unbroken header) wraps or elides instead of widening it.
class PageColumn final : public QWidget {
 public:
  explicit PageColumn(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("column")); }
  QSize minimumSizeHint() const override { return {0, QWidget::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), resolve(Theme::home::pageBackground, currentAppearance()));
  }
};

}  // namespace

// The status card: glyph, title and detail, and a trailing button laid over its right edge.
// Outside the ready state the whole card is a button too.
class HomeStatusCard final : public QAbstractButton {
 public:
  explicit HomeStatusCard(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("card"));
    followAppearance(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    row->addWidget(new GlyphTile(this), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    title_ = new TextBlock({}, this);
    title_->setObjectName(QStringLiteral("cardTitle"));
    title_->setFont(uiFont(15, QFont::Bold));
    title_->setColour(Theme::home::text);
    detail_ = new TextBlock({}, this);
    detail_->setObjectName(QStringLiteral("cardDetail"));
    detail_->setFont(uiFont(13));
    detail_->setColour(Theme::home::secondaryText);
    column->addWidget(title_);
    column->addWidget(detail_);
    row->addLayout(column, 1);
    row->setAlignment(column, Qt::AlignVCenter);
    // The mouse passes through the texts to the card below, so a click on the words counts as a
    // click on the card.
    for (QWidget* child : {static_cast<QWidget*>(title_), static_cast<QWidget*>(detail_)})
      child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The button is a child of the card but not in its layout. placeButton positions it by hand,
    // and the right margin set in show keeps the text from running under it.
    button_ = new HomeButton({}, HomeButtonStyle::Kind::primary, this);
    button_->setObjectName(QStringLiteral("cardButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  HomeButton* button() const { return button_; }

  // Fills the card from its state. This overload hides QWidget::show, so the card's visibility
  // comes from its parent being shown.
  void show(const HomeCardState& s) {
    title_->setText(qs(s.title));
    detail_->setText(qs(s.detail.value_or("")));
    detail_->setVisible(s.detail.has_value());
    // A control in the state makes both the card and its button usable; without one the card takes
    // no focus and ignores presses.
    tappable_ = s.control.has_value();
    setFocusPolicy(tappable_ ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(qs(s.title));
    setAccessibleDescription(qs(s.hint));
    setToolTip({});
    button_->setVisible(tappable_);
    button_->setText(qs(s.buttonText));
    button_->setAccessibleName(qs(s.buttonText));
    // Room for the trailing button.
    layout()->setContentsMargins(16, 16, 16 + (tappable_ ? 170 : 0), 16);
    // New text and margins can change the height the card needs, so the parent layout is told. The
    // button is placed again here because its new label may change its width without any resize of
    // the card.
    updateGeometry();
    placeButton();
  }
  bool tappable() const { return tappable_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const Appearance a = currentAppearance();
    paintPanel(p, rect(), 12, resolve(Theme::home::cardFill, a),
               resolve(hasFocus() ? Theme::home::accent : Theme::home::border, a));
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractButton::resizeEvent(event);
    placeButton();
  }
  // An ignored press goes on to the parent widget, so a card without a control behaves like plain
  // background.
  void mousePressEvent(QMouseEvent* event) override {
    if (tappable_)
      QAbstractButton::mousePressEvent(event);
    else
      event->ignore();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (tappable_)
      QAbstractButton::keyPressEvent(event);
    else
      event->ignore();
  }
  // The corners outside the rounded outline do not count as part of the button. The radius of 12
  // matches the one paintEvent draws with and has to change together with it.
  bool hitButton(const QPoint& pos) const override {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    return shape.contains(pos);
  }

 private:
  void placeButton() {
    // The button ends 16 from the right edge and is centred in height. In a card 600 wide and 76
    // high, a 120 by 32 button lands at x = 600 - 16 - 120 = 464 and y = (76 - 32) / 2 = 22.
    const QSize size = button_->sizeHint();
    button_->setGeometry(width() - 16 - size.width(), (height() - size.height()) / 2, size.width(),
                         size.height());
  }

  TextBlock* title_;
  TextBlock* detail_;
  HomeButton* button_;
  bool tappable_ = false;
};

HomeView::HomeView(HomeFirstRunGuide::Lookup lookup, QWidget* parent)
    : QWidget(parent), lookup_(std::move(lookup)), scroll_(new QScrollArea(this)) {
  followAppearance(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);
  scroll_->setObjectName(QStringLiteral("content"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* column = new PageColumn(scroll_);
  auto* stack = new QVBoxLayout(column);
  stack->setSizeConstraint(QLayout::SetNoConstraint);  // no minimum width forced on the column
  stack->setContentsMargins(28, 20, 28, 28);
  stack->setSpacing(0);

  auto* heading = new QWidget(column);
  heading->setObjectName(QStringLiteral("heading"));
  auto* headingStack = new QVBoxLayout(heading);
  headingStack->setContentsMargins(0, 0, 0, 0);
  headingStack->setSpacing(4);
  auto* title = new TextBlock(QStringLiteral("Home"), heading);
  title->setObjectName(QStringLiteral("homeTitle"));
  title->setFont(uiFont(20, QFont::DemiBold));
  title->setColour(Theme::home::text);
  title->setHeading(true);
  headerLine_ = new TextBlock({}, heading);
  headerLine_->setObjectName(QStringLiteral("headerLine"));
  headerLine_->setFont(uiFont(13));
  headerLine_->setColour(Theme::home::secondaryText);
  headingStack->addWidget(title);
  headingStack->addWidget(headerLine_);
  stack->addWidget(heading);

  // An empty layout holds the guide's place between heading and card. It takes no room until
  // render fills it, and the spacing above the guide is added and removed with it.
  guideSlot_ = new QVBoxLayout;
  guideSlot_->setContentsMargins(0, 0, 0, 0);
  stack->addLayout(guideSlot_);

  stack->addSpacing(20);
  card_ = new HomeStatusCard(column);
  cardButton_ = card_->button();
  // The check is repeated here because a click triggered from code does not go through the card's
  // mouse and key handlers. controlShown_ is read at the moment of the click, so it names the
  // control last rendered.
  connect(card_, &QAbstractButton::clicked, this, [this] {
    if (card_->tappable()) act({HomeViewAction::Kind::cardTapped, controlShown_});
  });
  connect(cardButton_, &QAbstractButton::clicked, this, [this] {
    act({HomeViewAction::Kind::controlTapped, controlShown_});
  });
  stack->addWidget(card_);

  stack->addSpacing(14);
  quiet_ = new QWidget(column);
  quiet_->setObjectName(QStringLiteral("quiet"));
  auto* quietLayout = new QuietLineLayout(quiet_);
  quietLayout->setRowSpacing(8);
  quietLayout->setColumnSpacing(12);
  stack->addWidget(quiet_);

  stack->addSpacing(26);
  auto* tiles = new QWidget(column);
  tiles->setObjectName(QStringLiteral("tiles"));
  tilesSlot_ = new QVBoxLayout(tiles);
  tilesSlot_->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(tiles);

  stack->addSpacing(30);
  activity_ = new RecentActivityView(column);
  connect(activity_, &RecentActivityView::actionTriggered, this, [this](const RecentActivityAction& a) {
    HomeViewAction action{HomeViewAction::Kind::activity};
    action.activity = a;
    act(action);
  });
  // The list can add rows outside render, and their controls need a place in the Tab order too.
  connect(activity_, &RecentActivityView::rowsAdded, this, &HomeView::orderTabs);
  stack->addWidget(activity_);
  stack->addStretch(1);
  scroll_->setWidget(column);
}

void HomeView::act(HomeViewAction action) {
  emit actionTriggered(action);
}

// Takes over the new widget and deletes the one shown before, so callers must drop old pointers
// and pass a different widget each time. Null leaves the slot empty.
void HomeView::setTiles(QWidget* tiles) {
  while (QLayoutItem* item = tilesSlot_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (tiles) tilesSlot_->addWidget(tiles);
  orderTabs();
}

void HomeView::render(const HomePageState& page, const RecentActivityState& activity) {
  headerLine_->setText(qs(page.headerLine.value_or("")));
  headerLine_->setVisible(page.headerLine.has_value());

  // The guide is made only when it is first wanted and then kept, so repeated renders leave it as
  // it is.
  if (page.showsGuide && !guide_) {
    guide_ = new HomeFirstRunGuide(
        lookup_, [this] { act({HomeViewAction::Kind::dismissGuide}); }, guideSlot_->parentWidget());
    guideSlot_->addSpacing(20);
    guideSlot_->addWidget(guide_);
    guide_->show();
  } else if (!page.showsGuide && guide_) {
    // The guide's own dismiss callback can lead back here through act, so the widget is deleted
    // later, once its handler has returned. The spacing item has no widget, hence the test.
    while (QLayoutItem* item = guideSlot_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    // Deletion waits for the event loop, so the guide is hidden at once. Clearing the pointer lets
    // a later render build a new one.
    guide_->hide();
    guide_ = nullptr;
  }

  // The fallback only fills the field: without a control the card is not tappable and its button
  // is hidden.
  controlShown_ = page.card.control.value_or(HomeControl::signIn);
  card_->show(page.card);
  renderQuietLines(page.quietLines);
  activity_->render(activity);
  orderTabs();
}

void HomeView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  orderTabs();
}

// Tab goes down the page as it reads, top to bottom and left to right, however late a control was
// made (the guide, the quiet lines' buttons, the tiles and the newest rows come after the rest).
void HomeView::orderTabs() {
  // Pending layouts are carried out now, since the sort below needs final positions. Parents go
  // first because a child's layout depends on the size its parent gave it.
  QWidget* column = scroll_->widget();
  if (QLayout* layout = column->layout()) layout->activate();
  const QList<QWidget*> all = column->findChildren<QWidget*>();  // parents before their children
  for (QWidget* w : all)
    if (QLayout* layout = w->layout()) layout->activate();
  std::vector<std::pair<QPoint, QWidget*>> stops;
  // Visibility is judged relative to the column, so the order can be worked out while the page
  // itself is not on screen. A card without a control has no focus policy and drops out.
  for (QWidget* w : all)
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(column))
      stops.emplace_back(w->mapTo(column, QPoint()), w);
  // Tops are compared exactly, and the left edge counts only when they are equal. A card at y =
  // 100 therefore comes before its own button at y = 122. For equal positions the stable sort
  // keeps parents ahead of children.
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) {
    return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
  });
  // Each call puts one stop right after the previous one, so the pairs must be linked from first
  // to last. With fewer than two stops nothing happens.
  for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1].second, stops[i].second);
}

void HomeView::renderQuietLines(const std::vector<HomeQuietLine>& lines) {
  // Unchanged lines keep their widgets, and with them any keyboard focus. quietBuilt_ lets the
  // first call through even if the lines equal the initial quietShown_.
  if (quietBuilt_ && lines == quietShown_) return;
  quietBuilt_ = true;
  quietShown_ = lines;
  // The cast relies on the constructor having given quiet_ a QuietLineLayout.
  auto* layout = static_cast<QuietLineLayout*>(quiet_->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // A click on one of these buttons can cause this very rebuild, so the old widgets are hidden
      // now and deleted only after the handler has returned.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const HomeQuietLine& line : lines) {
    const QString id = qs(line.id);
    // The backdrop is made before the sentence and the button because later siblings are stacked
    // above earlier ones. The role passed with each widget tells the layout which part of the line
    // it is.
    auto* backdrop = new QWidget(quiet_);
    backdrop->setObjectName(QStringLiteral("quietline:") + id);
    layout->addWidget(backdrop, QuietLineRole::row);
    backdrop->show();
    auto* sentence = new QuietLineSentence(id, quiet_);
    sentence->addPiece(new SymbolView("exclamationmark.triangle", Theme::home::warningGlyph, 12, sentence));
    auto* text = new TextBlock(qs(line.text), sentence);
    text->setColour(Theme::home::warningText);
    sentence->addPiece(text);
    layout->addWidget(sentence, QuietLineRole::sentence);
    sentence->show();
    if (line.buttonText) {
      auto* button = makeQuietLineButton(qs(*line.buttonText), true, quiet_);
      button->setObjectName(QStringLiteral("quietbutton:") + id);
      // The action is copied for the handler, since line refers to the caller's vector, which may
      // be gone by the time of the click.
      const HomeQuietAction quiet = line.action;
      connect(button, &QAbstractButton::clicked, this, [this, quiet] {
        HomeViewAction action{HomeViewAction::Kind::quietButton};
        action.quiet = quiet;
        act(action);
      });
      layout->addWidget(button, QuietLineRole::control);
      // Children made after their parent is on screen stay hidden until shown, and orderTabs would
      // pass over a hidden button.
      button->show();
    }
  }
}

void HomeView::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), resolve(Theme::home::pageBackground, currentAppearance()));
}

}  // namespace tarvo
