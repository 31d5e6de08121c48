/*
 * Turns a usage state into texts, the texts into child widgets, and places those by the width at
 * hand. A change of the model, hotkey or locale goes through rebuild, which does nothing when the
 * resulting content equals what is shown. One routine, arrange, both measures and places, so the
 * height reported to a parent layout matches what is drawn. The link and its popover are made when
 * first needed and then kept, while the line and the tiles are replaced with each new content.
 */
#include "ui/home/UsageTiles.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "support/PlatformTexts.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

constexpr int kStackSpacing = 10;  // between the tiles and the link
constexpr int kTileSpacing = 2;    // between a tile's value and its label
constexpr int kPopoverWidth = 280;
constexpr int kPopoverPadding = 14;

// One figure: the value (18 bold, one line) over its label (11.5, one line, muted).
class Tile final : public QWidget {
 public:
  Tile(const UsageTilesContent::Tile& tile, QWidget* parent) : QWidget(parent) {
    setObjectName(qs("usage:" + tile.label));
    // Label and value are read out as one phrase, such as "Captures this week: 12".
    setAccessibleName(qs(tile.label + ": " + tile.value));
    value_ = new TextBlock(qs(tile.value), this);
    value_->setFont(uiFont(18, QFont::Bold));
    value_->setLineLimit(1);
    label_ = new TextBlock(qs(tile.label), this);
    label_->setFont(uiFont(11.5));
    label_->setLineLimit(1);
    label_->setColour(Theme::home::secondaryText);
  }
  QSize sizeHint() const override {
    const QSize v = value_->sizeHint();
    const QSize l = label_->sizeHint();
    return {std::max(v.width(), l.width()), v.height() + kTileSpacing + l.height()};
  }

 protected:
  // Places the two lines by hand with the same heights and gap as sizeHint, so a tile given its
  // hinted height shows both in full.
  void resizeEvent(QResizeEvent*) override {
    const int w = width();
    const int vh = value_->sizeHint().height();
    value_->setGeometry(0, 0, w, vh);
    label_->setGeometry(0, vh + kTileSpacing, w, label_->sizeHint().height());
  }

 private:
  TextBlock* value_;
  TextBlock* label_;
};

}  // namespace

// Works from its arguments alone, so results can be compared to see whether anything visible
// changed. Every case but figures returns early, and the stats are read only after the switch.
UsageTilesContent UsageTilesContent::build(const UsageTilesState& state,
                                           const std::optional<std::string>& hotkey,
                                           std::string_view localeId) {
  UsageTilesContent content;
  switch (state.which()) {
    case UsageTilesState::Case::hidden:
      return content;
    case UsageTilesState::Case::loading:
      content.kind = Kind::line;
      content.line = "Counting…";
      return content;
    case UsageTilesState::Case::empty:
      content.kind = Kind::line;
      content.line = hotkey ? "Press " + *hotkey + " on anything to start" : "Set a hotkey to start";
      return content;
    case UsageTilesState::Case::figures:
      break;
  }
  const UsageStats& stats = state.stats();
  content.kind = Kind::tiles;
  content.tiles.push_back({"Captures this week", std::to_string(stats.capturesThisWeek)});
  content.tiles.push_back({"Words handed to your AI", "about " + usage_text::grouped(stats.words, localeId)});
  content.tiles.push_back({"Time saved", "about " + usage_text::duration(stats.secondsSaved)});
  // Without any top apps the fourth tile is left out, not shown empty. Otherwise the names are
  // joined in the order given, as in "Notes, Mail".
  if (!stats.topApps.empty()) {
    std::string apps;
    for (const std::string& app : stats.topApps) apps += (apps.empty() ? "" : ", ") + app;
    content.tiles.push_back({"Most captured", apps});
  }
  return content;
}

// Gaps count only between tiles: widths 100, 120 and 90 need 100 + 32 + 120 + 32 + 90 = 374, so
// they fit at 374 but not at 373. An empty list needs 0.
bool UsageTilesContent::fitsInRow(const std::vector<int>& idealWidths, int width) {
  int total = 0;
  for (std::size_t i = 0; i < idealWidths.size(); ++i) total += idealWidths[i] + (i > 0 ? kRowSpacing : 0);
  return total <= width;
}

// A frameless tool window, not a popup: screen readers list only the application's non-popup
// windows. It closes as a popup would, on a press outside it, on Escape and when the application
// loses the focus.
UsageExplanation::UsageExplanation(QWidget* opener, QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint), opener_(opener) {
  // Showing the window leaves the focus where it was, so Escape may go to a widget of the page.
  // That is why key presses are caught on the application and not in this window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setObjectName("usage:popover");
  setAccessibleName(QStringLiteral("How this is counted"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
  auto* text = new TextBlock(qs(std::string(platformtexts::kUsageExplanation)), this);
  text->setFont(uiFont(13));
  text->setColour(Theme::home::text);
  layout->addWidget(text);
  setFixedWidth(kPopoverWidth);
  // The height follows from the text wrapped at the fixed width, so the text, font and margins
  // must be set before this.
  setFixedHeight(layout->totalHeightForWidth(kPopoverWidth));
  followAppearance(this);
}

// The application-wide filter is in place only while the window shows; hideEvent takes it out
// again, however the window was closed.
void UsageExplanation::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  qApp->installEventFilter(this);
}

void UsageExplanation::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  QFrame::hideEvent(event);
}

bool UsageExplanation::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* target = qobject_cast<QWidget*>(watched);
      const bool inside = target && (target == this || isAncestorOf(target));
      // A press on the opener must not hide the window here: the click that follows would find it
      // closed and open it again.
      const bool onOpener = target && opener_ && (target == opener_ || opener_->isAncestorOf(target));
      if (!inside && !onOpener) hide();
      // The press is not consumed, so a click elsewhere both closes the explanation and does its
      // usual work.
      break;
    }
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        hide();
        // Escape is swallowed, so the same key press does not also act on the page behind.
        return true;
      }
      break;
    case QEvent::ApplicationDeactivate:
      hide();
      break;
    default:
      break;
  }
  return false;
}

void UsageExplanation::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Appearance appearance = currentAppearance();
  painter.fillRect(rect(), resolve(Theme::home::cardFill, appearance));
  painter.setPen(resolve(Theme::home::border, appearance));
  // Insetting by half a pixel centres the one-wide border on the outermost pixels; at a width of
  // 280 the line runs from 0.5 to 279.5.
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

UsageTiles::UsageTiles(UsageTilesModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
  setObjectName("usage");
  connect(&model, &UsageTilesModel::changed, this, &UsageTiles::rebuild);
  followAppearance(this);
  rebuild();
}

UsageTiles::~UsageTiles() = default;

void UsageTiles::setHotkey(std::optional<std::string> hotkey) {
  if (hotkey == hotkey_) return;
  hotkey_ = std::move(hotkey);
  rebuild();
}

void UsageTiles::setLocaleId(std::string localeId) {
  if (localeId == localeId_) return;
  localeId_ = std::move(localeId);
  rebuild();
}

void UsageTiles::toggleHow() {
  if (!how_) return;
  if (showingHow()) {
    popover_->hide();
    return;
  }
  if (!popover_) popover_ = new UsageExplanation(how_, this);
  // The place is worked out at each opening, 4 below the link's lower left corner, because the
  // page may have moved or scrolled since.
  popover_->move(how_->mapToGlobal(QPoint(0, how_->height() + 4)));
  popover_->show();
}

void UsageTiles::rebuild() {
  // Once the model is gone the last content stays on show.
  if (!model_) return;
  UsageTilesContent next = UsageTilesContent::build(model_->state(), hotkey_, localeId_);
  // The first pass must go through even when the content equals the empty default, since it is
  // what hides the widget.
  if (built_ && next == content_) return;
  built_ = true;
  content_ = std::move(next);
  delete line_;
  line_ = nullptr;
  for (QWidget* tile : tiles_) delete tile;
  tiles_.clear();
  // The popover explains the tiles, so it may not stay open once they have gone.
  if (content_.kind != UsageTilesContent::Kind::tiles && popover_) popover_->hide();
  if (content_.kind == UsageTilesContent::Kind::line) {
    line_ = new TextBlock(qs(content_.line), this);
    line_->setObjectName("usage:line");
    line_->setFont(uiFont(13));
    line_->setColour(Theme::home::secondaryText);
    line_->show();
  }
  for (const auto& tile : content_.tiles) {
    auto* view = new Tile(tile, this);
    // Children added to a parent that is already visible stay hidden until shown explicitly.
    view->show();
    tiles_.push_back(view);
  }
  if (content_.kind == UsageTilesContent::Kind::tiles && !how_) {
    how_ = new HomeButton(QStringLiteral("How this is counted"), HomeButtonStyle::Kind::link, this);
    how_->setObjectName("usage:how");
    how_->setAccessibleName(QStringLiteral("How this is counted"));
    how_->setFont(uiFont(11.5));
    connect(how_, &QAbstractButton::clicked, this, &UsageTiles::toggleHow);
  }
  // Has to come before arrange, which leaves room for the link only if it is not hidden.
  if (how_) how_->setVisible(content_.kind == UsageTilesContent::Kind::tiles);
  setVisible(content_.kind != UsageTilesContent::Kind::nothing);
  arrange(width(), true);
  updateGeometry();
}

// Returns the height needed at `width` and moves widgets only if `apply` is set. A line takes the
// whole width; otherwise the tiles come first and the link goes below them. No line and no tiles
// give 0.
int UsageTiles::arrange(int width, bool apply) const {
  if (line_) {
    const int h = line_->heightForWidth(std::max(width, 1));
    if (apply) line_->setGeometry(0, 0, width, h);
    return h;
  }
  if (tiles_.empty()) return 0;
  std::vector<int> widths;
  for (QWidget* tile : tiles_) widths.push_back(tile->sizeHint().width());
  const bool row = UsageTilesContent::fitsInRow(widths, width);
  int y = 0;
  if (row) {
    int x = 0;
    int h = 0;
    for (QWidget* tile : tiles_) {
      const QSize hint = tile->sizeHint();
      if (apply) tile->setGeometry(x, 0, hint.width(), hint.height());
      x += hint.width() + UsageTilesContent::kRowSpacing;
      h = std::max(h, hint.height());
    }
    y = h;
  } else {
    // Two equal columns share what the gap leaves: at a width of 400 each is (400 - 32) / 2 = 184,
    // and the second starts at 216. The floor of 1 keeps the column width positive in very narrow
    // places.
    const int column = std::max(1, (width - UsageTilesContent::kGridColumnSpacing) / 2);
    for (std::size_t i = 0; i < tiles_.size(); i += 2) {
      int h = 0;
      for (std::size_t j = i; j < std::min(i + 2, tiles_.size()); ++j) {
        const int th = tiles_[j]->sizeHint().height();
        if (apply)
          tiles_[j]->setGeometry(int(j - i) * (column + UsageTilesContent::kGridColumnSpacing), y, column,
                                 th);
        h = std::max(h, th);
      }
      // The gap is added only if another row follows, so three tiles get one gap and nothing
      // trails under the last row.
      y += h + (i + 2 < tiles_.size() ? UsageTilesContent::kGridRowSpacing : 0);
    }
  }
  // Measuring leaves the flag alone, so showsGrid tells how the tiles were last placed, not last
  // measured.
  if (apply) grid_ = !row;
  // isVisibleTo ignores whether this widget itself is on screen, so the height is right before the
  // page is first shown.
  if (how_ && how_->isVisibleTo(this)) {
    const QSize hint = how_->sizeHint();
    if (apply) how_->setGeometry(0, y + kStackSpacing, hint.width(), hint.height());
    y += kStackSpacing + hint.height();
  }
  return y;
}

int UsageTiles::heightForWidth(int width) const {
  return arrange(width, false);
}

// Prefers the width of a single row, or of the line if there is one, and the height that arrange
// gives at that width.
QSize UsageTiles::sizeHint() const {
  int row = 0;
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    row += tiles_[i]->sizeHint().width() + (i > 0 ? UsageTilesContent::kRowSpacing : 0);
  if (line_) row = line_->sizeHint().width();
  return {row, arrange(row, false)};
}

// A zero minimum lets a layout make the block narrower than one row, which is when the grid is
// used.
QSize UsageTiles::minimumSizeHint() const {
  return {0, 0};
}

void UsageTiles::resizeEvent(QResizeEvent* event) {
  arrange(event->size().width(), true);
}

}  // namespace tarvo
