/*
 * Shows the recent-activity list and keeps its row widgets in step with the state given to
 * render(). A click changes nothing here by itself: it goes out as an action with the row's id,
 * and the list changes when a later render() brings a new state. placeRows() then matches rows by
 * id, keeps the widgets that can take the change in place, and replaces or drops the others. New
 * rows in a visible list are made over several turns of the event loop, all working from the last
 * state rendered.
 */
#include "ui/home/RecentActivityView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include "support/PlatformTexts.h"
#include "ui/home/CaptureWell.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/buttons/QuietLineButton.h"
#include "ui/shared/indicators/Spinner.h"
#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Symbols.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

const AppearanceColor& dotColour(StatusDot dot) {
  switch (dot) {
    case StatusDot::green:
      return Theme::home::dotDelivered;
    case StatusDot::red:
      return Theme::home::dotFailed;
    case StatusDot::orange:
      break;
  }
  // Orange shares this return with any value outside the enum, so the function has a result on
  // every path.
  return Theme::home::dotWarning;
}

// What the dot says, for those who cannot see its colour.
QString dotWord(StatusDot dot) {
  switch (dot) {
    case StatusDot::green:
      return QStringLiteral("delivered");
    case StatusDot::red:
      return QStringLiteral("failed");
    case StatusDot::orange:
      break;
  }
  return QStringLiteral("warning");
}

// The block belongs to `parent`. An empty string is fine for a line whose words come later through
// setText().
TextBlock* makeText(const QString& s, double points, AppearanceColor colour, QWidget* parent,
                    QFont::Weight weight = QFont::Normal) {
  auto* t = new TextBlock(s, parent);
  t->setFont(uiFont(points, weight));
  t->setColour(colour);
  return t;
}

// A symbol and a 12 pt line on a rounded control-coloured backdrop.
class NoticeLine final : public QWidget {
 public:
  NoticeLine(const char* symbol, const QString& line, QWidget* parent) : QWidget(parent) {
    followAppearance(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, Theme::home::secondaryText, 12, this), 0, Qt::AlignVCenter);
    text_ = makeText(line, 12, Theme::home::secondaryText, this);
    row->addWidget(text_, 1);
  }
  // Lets the list change the words of a notice that it has already placed.
  TextBlock* line() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    // The colour is looked up at each paint, so a change of appearance needs no more than a
    // repaint.
    p.fillPath(shape, resolve(Theme::home::controlFill, currentAppearance()));
  }

 private:
  TextBlock* text_;
};

// 10 points above `w`, going with it when it hides.
QWidget* withTopPadding(QWidget* w, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 10, 0, 0);
  // The layout makes `w` a child of the box, which is why callers can create it without a parent.
  column->addWidget(w);
  return box;
}

class StatusDotView final : public QWidget {
 public:
  StatusDotView(StatusDot dot, QWidget* parent) : QWidget(parent), dot_(dot) {
    setFixedSize(8, 8);
    setObjectName(QStringLiteral("dot"));
  }
  StatusDot dot() const { return dot_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(resolve(dotColour(dot_), currentAppearance()));
    p.drawEllipse(QRectF(rect()));
  }

 private:
  StatusDot dot_;
};

}  // namespace

// The clickable part of a row: chevron, facts line and summary. Its children take no clicks.
class RowButton final : public QAbstractButton {
 public:
  RowButton(const ActivityRowState& s, QWidget* parent) : QAbstractButton(parent), dot_(s.dot) {
    setObjectName(qs("row:" + s.id));
    // Its height follows its width: an expanded summary wraps onto as many lines as it needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(qs(s.summary));
    // Qt shows no tooltip for an empty string, so a row without an explanation has none.
    setToolTip(qs(s.explanation.value_or("")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 9, 6, 9);
    row->setSpacing(10);
    chevron_ =
        new SymbolView(s.expanded ? "chevron.down" : "chevron.right", Theme::home::secondaryText, 10, this);
    chevron_->setFixedSize(10, 16);
    row->addWidget(chevron_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(8);
    auto* time = new TextBlock(qs(s.time), this);
    time->setFont(monoFont(12));
    time->setColour(Theme::home::secondaryText);
    time->setObjectName(QStringLiteral("time"));
    meta->addWidget(time);
    for (const std::string* fact : {&s.app, &s.pathLabel}) {
      // An empty label would still take its 8 points of spacing and leave a double gap before the
      // dot.
      if (fact->empty()) continue;
      meta->addWidget(makeText(qs(*fact), 12, Theme::home::secondaryText, this));
    }
    meta->addWidget(new StatusDotView(s.dot, this), 0, Qt::AlignVCenter);
    meta->addStretch(1);
    column->addLayout(meta);
    summary_ = makeText(qs(s.summary), 13,
                        s.summaryIsSecondary ? Theme::home::secondaryText : Theme::home::text, this);
    summary_->setObjectName(QStringLiteral("summary"));
    // As wide as the row, whatever the text: one elided line collapsed, wrapped lines expanded.
    QSizePolicy fill = summary_->sizePolicy();
    fill.setHorizontalPolicy(QSizePolicy::Ignored);
    summary_->setSizePolicy(fill);
    column->addWidget(summary_);
    row->addLayout(column, 1);
    // Has to come after the last child is made: one added later would take the clicks meant for
    // the button.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setExpanded(s.expanded);
  }
  void setExpanded(bool expanded) {
    chevron_->setSymbol(expanded ? "chevron.down" : "chevron.right");
    // A limit of 0 means as many lines as the text needs.
    summary_->setLineLimit(expanded ? 0 : 1);
    setAccessibleDescription(dotWord(dot_) +
                             (expanded ? QStringLiteral(", expanded") : QStringLiteral(", collapsed")));
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(resolve(Theme::home::accent, currentAppearance()), 1.5));
    // The inset keeps the ring inside the widget: half of the 1.5 pen is 0.75, less than the 1
    // taken off each side.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }

 private:
  StatusDot dot_;
  SymbolView* chevron_;
  TextBlock* summary_;
};

// Builds the row closed or open without animation. `act` is called with the row's id for the
// toggle and for each button in the detail part.
ActivityRowView::ActivityRowView(const ActivityRowState& state,
                                 std::function<void(const RecentActivityAction&)> act, QWidget* parent)
    : QWidget(parent), state_(state), act_(std::move(act)) {
  setObjectName(qs("activity:" + state.id));
  followAppearance(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  button_ = new RowButton(state, this);
  // The lambdas hold their own copy of the id, since `state` is only a reference to the caller's
  // value.
  const std::string id = state.id;
  connect(button_, &QAbstractButton::clicked, this, [this, id] {
    act_({RecentActivityAction::Kind::toggleRow, id});
  });
  column->addWidget(button_);

  // Its contents are made on the first expansion: most rows are never opened, and a well lays out
  // its whole capture when made.
  detail_ = new QWidget(this);
  detail_->setObjectName(QStringLiteral("detail"));
  auto* detail = new QVBoxLayout(detail_);
  // The left margin lines the detail up with the row's text: 6 of button margin, 10 of chevron and
  // 10 of spacing make 26.
  detail->setContentsMargins(26, 0, 6, 12);
  detail->setSpacing(10);
  column->addWidget(detail_);
  // Only keeps one pixel free at the bottom; paintEvent() of the row draws the line there.
  auto* separator = new QWidget(this);
  separator->setObjectName(QStringLiteral("separator"));
  separator->setFixedHeight(1);
  column->addWidget(separator);
  setExpanded(state.expanded, false);
}

// Takes over `next` if it differs at most in `expanded` and `copied`. Otherwise returns false with
// the view unchanged, and the caller has to make a new one.
bool ActivityRowView::update(const ActivityRowState& next) {
  ActivityRowState same = next;
  same.expanded = state_.expanded;
  same.copied = state_.copied;
  if (same != state_) return false;
  // There is no well before the first expansion; fillDetail() then gives it the flag from state_.
  if (well_ && next.copied != state_.copied) well_->setCopied(next.copied);
  const bool toggled = next.expanded != state_.expanded;
  // Stored before expanding, because fillDetail() builds from state_.
  state_ = next;
  if (toggled) setExpanded(next.expanded, true);
  return true;
}

// Runs once per view. What it builds can't go stale, since update() refuses a change to the
// explanation, the settings offer or the capture, and passes `copied` on to the well.
void ActivityRowView::fillDetail() {
  if (detailFilled_) return;
  detailFilled_ = true;
  auto* detail = static_cast<QVBoxLayout*>(detail_->layout());
  const ActivityRowState& state = state_;
  const std::string id = state.id;
  if (state.explanation) {
    auto* why = makeText(qs(*state.explanation), 12, Theme::home::warningText, detail_);
    why->setObjectName(QStringLiteral("explanation"));
    detail->addWidget(why);
  }
  if (state.offersScreenRecordingSettings) {
    auto* open = makeQuietLineButton(qs(std::string(platformtexts::kOpenSystemSettings)), false, detail_);
    open->setObjectName(QStringLiteral("openScreenRecording"));
    open->setFont(uiFont(12));
    connect(open, &QAbstractButton::clicked, this, [this, id] {
      act_({RecentActivityAction::Kind::openScreenRecordingPane, id});
    });
    detail->addWidget(open, 0, Qt::AlignLeft);
  }
  if (state.capture) {
    well_ = new CaptureWell(
        state.capture->body,
        [this, id] {
          act_({RecentActivityAction::Kind::copy, id});
        },
        detail_);
    well_->setCopied(state.copied);
    detail->addWidget(well_);
    auto* remove = new HomeButton(QStringLiteral("Delete"), HomeButtonStyle::Kind::destructive, detail_);
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAbstractButton::clicked, this, [this, id] {
      act_({RecentActivityAction::Kind::deleteCapture, id});
    });
    detail->addWidget(remove, 0, Qt::AlignLeft);
  }
}

void ActivityRowView::setExpanded(bool expanded, bool animate) {
  button_->setExpanded(expanded);
  if (expanded) fillDetail();
  // Deleting a running animation keeps its finished handler from running. Otherwise a collapse cut
  // short by a new click would still hide the detail of a row that is open again.
  delete detail_->findChild<QPropertyAnimation*>();
  if (!animate || !Spinner::animates()) {
    // An animation dropped above may have left the height limit partway, so it is lifted here too.
    detail_->setMaximumHeight(QWIDGETSIZE_MAX);
    detail_->setVisible(expanded);
    // Qualified because this class's own update() hides the one that asks for a repaint.
    QWidget::update();
    return;
  }
  // The limit to grow to is the height of the contents at the present width, taken as at least 1
  // for a row that has no width yet.
  const int full = detail_->layout()->totalHeightForWidth(std::max(1, width()));
  // Being a child of detail_ is what lets the next call find it, and it goes when detail_ goes.
  auto* grow = new QPropertyAnimation(detail_, "maximumHeight", detail_);
  grow->setDuration(150);
  grow->setEasingCurve(QEasingCurve::InOutQuad);
  // A collapse starts from the height now on screen, which is less than the full one if it
  // interrupts an expansion.
  grow->setStartValue(expanded ? 0 : detail_->height());
  grow->setEndValue(expanded ? full : 0);
  // Shown for a collapse as well, which has to stay visible while it shrinks; the handler below
  // hides it at the end.
  detail_->setVisible(true);
  connect(grow, &QPropertyAnimation::finished, detail_, [d = detail_, expanded] {
    // Without lifting the limit, an open detail would be cut off once a narrower window made its
    // text wrap onto more lines.
    d->setMaximumHeight(QWIDGETSIZE_MAX);
    d->setVisible(expanded);
  });
  grow->start(QAbstractAnimation::DeleteWhenStopped);
  QWidget::update();
}

void ActivityRowView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Appearance a = currentAppearance();
  if (state_.expanded) p.fillRect(rect(), resolve(Theme::home::controlFill, a));
  // Drawn after the backdrop, which would otherwise cover the line of an expanded row.
  p.fillRect(QRect(0, height() - 1, width(), 1), resolve(Theme::home::border, a));
}

// Makes the fixed parts once, in their order from top to bottom. From then on placeRows() only
// shows, hides or refills them.
RecentActivityView::RecentActivityView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("list"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  auto* title = makeText(QStringLiteral("Recent activity"), 13, Theme::home::text, this, QFont::DemiBold);
  title->setHeading(true);
  title->setObjectName(QStringLiteral("recentTitle"));
  header->addWidget(title, 1, Qt::AlignBottom);
  clearAll_ = new HomeButton(QStringLiteral("Clear all"), HomeButtonStyle::Kind::destructive, this);
  clearAll_->setObjectName(QStringLiteral("clearAll"));
  clearAll_->setFont(uiFont(12));
  connect(clearAll_, &QAbstractButton::clicked, this, [this] {
    emitAction({RecentActivityAction::Kind::confirmClearAll, {}});
  });
  header->addWidget(clearAll_, 0, Qt::AlignBottom);
  column->addLayout(header);

  auto* prune = new NoticeLine("trash", {}, nullptr);
  pruneText_ = prune->line();
  pruneNotice_ = withTopPadding(prune, this);
  pruneNotice_->setObjectName(QStringLiteral("pruneNotice"));
  column->addWidget(pruneNotice_);

  emptyBox_ = new QWidget(this);
  emptyBox_->setMinimumHeight(120);
  auto* emptyColumn = new QVBoxLayout(emptyBox_);
  emptyColumn->setContentsMargins(0, 0, 0, 0);
  empty_ = makeText({}, 13, Theme::home::secondaryText, emptyBox_);
  empty_->setObjectName(QStringLiteral("empty"));
  empty_->setAlignment(Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  emptyColumn->addWidget(empty_);
  emptyColumn->addStretch(1);
  column->addWidget(emptyBox_);

  savingOff_ =
      withTopPadding(new NoticeLine("info.circle", QString::fromUtf8(kSavingOffNote), nullptr), this);
  savingOff_->setObjectName(QStringLiteral("savingOff"));
  column->addWidget(savingOff_);

  rowsBox_ = new QWidget(this);
  rowsBox_->setObjectName(QStringLiteral("rows"));
  rows_ = new QVBoxLayout(rowsBox_);
  rows_->setContentsMargins(0, 10, 0, 0);
  rows_->setSpacing(0);
  column->addWidget(rowsBox_);
  // The empty state hides the notices, the empty line and the rows, and disables "Clear all",
  // until the first real render.
  render({});
}

// Null for an unknown id, and also for a row of the state whose widget is still to be made.
ActivityRowView* RecentActivityView::row(const std::string& id) const {
  auto it = rowViews_.find(id);
  return it == rowViews_.end() ? nullptr : it->second;
}

void RecentActivityView::emitAction(RecentActivityAction action) {
  emit actionTriggered(action);
}

void RecentActivityView::render(const RecentActivityState& state) {
  // Kept as a copy, so that a postponed turn places rows from the newest state and not from the
  // one that scheduled it.
  shown_ = state;
  placeRows();
}

// Can be run again on the same state: rows already placed are kept, and each run makes some of
// those still lacking. Views move from rowViews_ to `kept` as they are matched, so what remains in
// rowViews_ after the loop has no row any more.
void RecentActivityView::placeRows() {
  const RecentActivityState& state = shown_;
  clearAll_->setEnabled(state.clearAllEnabled);
  pruneNotice_->setVisible(state.pruneNotice.has_value());
  pruneText_->setText(qs(state.pruneNotice.value_or("")));
  emptyBox_->setVisible(state.emptyText.has_value());
  empty_->setText(qs(state.emptyText.value_or("")));
  savingOff_->setVisible(state.showsSavingOffNote);
  rowsBox_->setVisible(!state.rows.empty());

  // Showing a widget lays out its ancestors, so with the list's layout on, each row shown would
  // lay out all the rows before it again; the list and its ancestors are laid out once, after the
  // last row, as a row's showing would have.
  rows_->setEnabled(false);
  // Rows are made a few per turn of the event loop while the list shows, top first: a full list
  // made at once holds the GUI thread for tens of milliseconds.
  int makeable = isVisible() ? kRowsMadePerTurn : int(state.rows.size());
  // Stays false while the list is hidden, since then every row may be made at once.
  bool postponed = false;
  int placed = 0;
  std::map<std::string, ActivityRowView*> kept;
  for (const ActivityRowState& s : state.rows) {
    ActivityRowView* view = row(s.id);
    // update() has already applied the change when it returns true. The view is then taken out of
    // the layout and put back below, which also moves it if the order changed.
    if (view && view->update(s)) {
      rowViews_.erase(s.id);
      rows_->removeWidget(view);
    } else {
      if (view) {
        rowViews_.erase(s.id);
        rows_->removeWidget(view);
        // Not deleted at once, because a render may have been set off by a click in this very row,
        // whose handler is still running.
        view->deleteLater();
        view->hide();
      }
      if (makeable == 0) {
        postponed = true;
        // Goes on with the loop instead of leaving it: rows further down may already have views,
        // and those would be thrown away below if they were not moved to `kept`.
        continue;
      }
      --makeable;
      view = new ActivityRowView(
          s, [this](const RecentActivityAction& a) { emitAction(a); }, rowsBox_);
      view->resize(width(), view->height());  // laid out once, at the width it will have
    }
    // Counts placed rows only, so a postponed one leaves no gap. If the first of three rows is
    // postponed, the others take 0 and 1, and on a later turn it goes in at 0 and they move to 1
    // and 2.
    rows_->insertWidget(placed++, view);
    view->show();  // now, not at the next turn of the event loop
    kept[s.id] = view;
  }
  for (auto& [id, gone] : rowViews_) {
    rows_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  rowViews_ = std::move(kept);
  // Must be back on before the loop below, as a disabled layout ignores activate().
  rows_->setEnabled(true);
  // Goes up from the rows and stops at a hidden widget, one without a layout, or the window. A
  // hidden list is skipped altogether.
  for (QWidget* w = rowsBox_; w->isVisible() && w->layout(); w = w->parentWidget()) {
    w->layout()->activate();
    if (w->isWindow()) break;
  }
  // One timer at a time: a render() that arrives while one is waiting adds no second, and the
  // waiting turn picks up its state. With three times kRowsMadePerTurn new rows, the first run is
  // followed by two timed ones.
  if (postponed && !morePending_) {
    morePending_ = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared first, so that placeRows() can schedule the next turn if rows are still lacking.
      morePending_ = false;
      placeRows();
      emit rowsAdded();
    });
  }
}

}  // namespace tarvo
