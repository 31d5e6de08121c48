/*
 * Shows a real HomeView, feeds it states through render() and checks both what it draws and which
 * actions it reports. Page owns the view and gathers each actionTriggered signal in `actions`; the
 * tests then find widgets by objectName and click, key into or measure them. The view changes only
 * when it is rendered again, so a test that expands a row or marks it copied edits the
 * RecentActivityState and passes it in once more. Where widgets are made, laid out or deleted on a
 * later turn, the test runs the event loop before it looks.
 */
#include "ui/home/HomeView.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/home/CaptureWell.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/testing/GuiTestApp.h"
#include "ui/testing/RenderedContrast.h"

namespace tarvo {
namespace {

// A row with a saved capture, its dot and expansion left at their defaults for the test to set.
// The id becomes part of the row's objectName, "row:" and then the id, so ids must differ within
// one page.
ActivityRowState savedRow(std::string id) {
  ActivityRowState r;
  r.id = std::move(id);
  r.time = "10:05:03 AM";
  r.app = "Notes";
  r.summary = "Notes: field notes";
  // Reads r.id and not `id`, which was moved from above. For "a" the capture's own id is "a.txt".
  r.capture = SavedCapture{.id = r.id + ".txt", .header = "Notes: field notes", .body = "the body zebra42"};
  return r;
}

// Members are made in the order they are declared: the application first, since no QWidget may be
// made before it, then the view. The signal is connected in the constructor's body, when `actions`
// already exists.
struct Page {
  Page() {
    QObject::connect(&view, &HomeView::actionTriggered,
                     [this](const HomeViewAction& a) { actions.push_back(a); });
    view.resize(800, 900);
    // Shown at once because isVisible() is false for a widget whose window is hidden, whatever the
    // state says.
    view.show();
  }
  template <class T = QWidget>
  T* find(const QString& name) {
    // Searches the whole tree and gives null when no widget has both this name and this type.
    // text() uses the result unchecked, so it is for blocks known to exist.
    return view.findChild<T*>(name);
  }
  QString text(const QString& name) { return find<TextBlock>(name)->text(); }

  QApplication& app = testing::guiTestApp();
  // No hotkey is found for any name, so the guide draws without one.
  HomeView view{[](hotkeys::HotkeyName) { return std::nullopt; }};
  std::vector<HomeViewAction> actions;
};

TEST(HomeViewTest, StatusCardByStateAndWhereItsButtonsLead) {
  struct Case {
    HomeCardState card;
    bool tappable;
  };
  // The middle card has no control: its button must be hidden and a tap on the card must report
  // nothing. The others expect exactly two actions.
  const Case cases[] = {
      {{"Sign in to start", std::nullopt, HomeControl::signIn, "Sign in", "Opens Settings, Account"}, true},
      {{"Ready", "Accessibility is on.", std::nullopt, "", ""}, false},
      {{"Accessibility is off", "x", HomeControl::openSystemSettings, "Open Settings", "h"}, true},
  };
  for (const Case& c : cases) {
    // A new page for each card, so the count of actions below belongs to this case alone.
    Page page;
    page.view.render({.card = c.card}, {});
    EXPECT_EQ(page.text("cardTitle").toStdString(), c.card.title);
    auto* card = page.find<QAbstractButton>(QStringLiteral("card"));
    auto* button = page.find<QAbstractButton>(QStringLiteral("cardButton"));
    EXPECT_EQ(button->isVisible(), c.tappable);
    // The mouse goes to the card and click() to the button inside it, which fixes the order
    // expected below: cardTapped, then controlTapped.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(30, card->height() / 2));
    if (c.tappable) button->click();
    if (!c.tappable) {
      EXPECT_TRUE(page.actions.empty());
      continue;
    }
    ASSERT_EQ(page.actions.size(), 2u);
    EXPECT_EQ(page.actions[0].kind, HomeViewAction::Kind::cardTapped);
    EXPECT_EQ(page.actions[1].kind, HomeViewAction::Kind::controlTapped);
    // Both ways in must name the same control. Reading the optional is fine here, as cards without
    // a control have left the loop already.
    for (const auto& a : page.actions) EXPECT_EQ(a.control, *c.card.control);
  }
}

// Tab walks the page as it reads, top to bottom, though the guide, the quiet line's button, the
// tiles and the rows are made after the card.
TEST(HomeViewTest, TabFollowsThePageFromTopToBottom) {
  Page page;
  RecentActivityState activity;
  activity.rows = {savedRow("a"), savedRow("b")};
  // A first render with bare state makes the card and the rows early. The tiles, the guide, the
  // quiet line and the newest row then come later but sit above some of them, so the order of
  // creation is not the order on the page.
  page.view.render({}, activity);
  auto* tiles = new QWidget;
  auto* tilesLayout = new QHBoxLayout(tiles);
  for (const char* name : {"tileLeft", "tileRight"}) {
    auto* button = new QPushButton(QString::fromLatin1(name), tiles);
    button->setObjectName(QString::fromLatin1(name));
    tilesLayout->addWidget(button);
  }
  page.view.setTiles(tiles);
  QCoreApplication::processEvents();  // the tiles show on the next turn, as in the window
  HomePageState state;
  state.showsGuide = true;
  state.card = {"Accessibility is off", "x", HomeControl::openSystemSettings, "Open Settings", "h"};
  state.quietLines = {
      {"chrome", "Chrome — Not set up", "Open Permissions", HomeQuietAction::openPermissions}};
  activity.rows.insert(activity.rows.begin(), savedRow("newest"));
  page.view.render(state, activity);
  QWidget* column = page.view.scrollArea()->widget();

  QWidget* first = page.find(QStringLiteral("card"));
  std::vector<QWidget*> order;
  // The focus chain is a ring, so the walk ends when it is back at the card. `order.empty()` lets
  // the first pass run, when w is still the card itself.
  for (QWidget* w = first; order.empty() || w != first; w = w->nextInFocusChain()) {
    // Keeps what Tab would stop at inside the page. The scroll area and anything else outside the
    // column are left out.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(column) && column->isAncestorOf(w))
      order.push_back(w);
    // Ends the test instead of looping on if the ring never comes back to the card.
    ASSERT_LT(order.size(), 200u);
  }
  // The walk starts at the card, but the guide lies above it. Turning the ring so that the topmost
  // stop comes first makes it comparable with the page: card, quietbutton:chrome, ...,
  // guideDismiss becomes guideDismiss, card, quietbutton:chrome, and so on. Rotation keeps the
  // ring's order, so a wrong order still fails.
  std::rotate(order.begin(),
              std::min_element(order.begin(), order.end(),
                               [&](QWidget* a, QWidget* b) {
                                 return a->mapTo(column, QPoint()).y() < b->mapTo(column, QPoint()).y();
                               }),
              order.end());
  // The order check below would also pass for a list that lacks these blocks, so their presence is
  // checked first.
  for (const char* name : {"quietbutton:chrome", "tileLeft", "row:newest", "row:a"})
    EXPECT_NE(std::find(order.begin(), order.end(), page.find(QString::fromLatin1(name))), order.end())
        << name;
  // Each stop must lie lower than the one before it or, at the same height, further right. The two
  // tiles share a row, so x decides between them.
  for (std::size_t i = 1; i < order.size(); ++i) {
    const QPoint a = order[i - 1]->mapTo(column, QPoint()), b = order[i]->mapTo(column, QPoint());
    EXPECT_TRUE(a.y() < b.y() || (a.y() == b.y() && a.x() < b.x()))
        << order[i - 1]->objectName().toStdString() << " before " << order[i]->objectName().toStdString();
  }
}

// A line without a button title gets no button at all, while a line with one reports its own
// HomeQuietAction when clicked. An empty state then takes the lines away and hides the header
// line, but the "quiet" block itself stays.
TEST(HomeViewTest, QuietLinesAndHeaderLine) {
  Page page;
  HomePageState state;
  state.headerLine = "Everything's set.";
  state.quietLines = {
      {"relay", "Slow down a moment", std::nullopt, HomeQuietAction::none},
      {"chrome", "Chrome \u2014 Not set up", "Open Permissions", HomeQuietAction::openPermissions}};
  page.view.render(state, {});
  EXPECT_TRUE(page.find(QStringLiteral("headerLine"))->isVisible());
  EXPECT_TRUE(page.find(QStringLiteral("quietline:relay")));
  EXPECT_TRUE(page.find(QStringLiteral("quietline:chrome")));
  EXPECT_FALSE(page.find(QStringLiteral("quietbutton:relay")));
  page.find<QAbstractButton>(QStringLiteral("quietbutton:chrome"))->click();
  ASSERT_EQ(page.actions.size(), 1u);
  EXPECT_EQ(page.actions[0].quiet, HomeQuietAction::openPermissions);

  page.view.render({}, {});
  // A widget given to deleteLater() can still be found until its DeferredDelete event is
  // delivered. No event loop is running in the test, so the events are sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page.find(QStringLiteral("quietline:chrome")));
  EXPECT_FALSE(page.find(QStringLiteral("headerLine"))->isVisible());
  EXPECT_TRUE(page.find(QStringLiteral("quiet")));
}

// A screen reader hears what the row's coloured dot shows, and whether the row is open.
TEST(HomeViewTest, RowsSayWhatTheirDotShows) {
  Page page;
  RecentActivityState activity;
  // The expected words serve as the row's id too, so one string both finds the row and is compared
  // with its description.
  const std::pair<StatusDot, const char*> dots[] = {{StatusDot::green, "delivered, collapsed"},
                                                    {StatusDot::orange, "warning, collapsed"},
                                                    {StatusDot::red, "failed, expanded"}};
  for (const auto& [dot, words] : dots) {
    activity.rows.push_back(savedRow(words));
    activity.rows.back().dot = dot;
    // Only the red row is open, which shows that "expanded" comes from the row's state and not
    // from its colour alone.
    activity.rows.back().expanded = dot == StatusDot::red;
  }
  page.view.render({}, activity);
  for (const auto& [dot, words] : dots) {
    auto* row = page.find<QAbstractButton>(QStringLiteral("row:") + QString::fromLatin1(words));
    ASSERT_TRUE(row) << words;
    EXPECT_EQ(row->accessibleDescription(), QString::fromLatin1(words));
  }
}

// In both appearances each status dot stands out at 3:1 or more from the row it sits on, collapsed
// (on the page) or expanded (on the control fill).
TEST(HomeViewTest, StatusDotsStandOutInBothAppearances) {
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    // Set before the page is made and held until the end of the turn, so the view is both built
    // and drawn in this appearance.
    testing::AppearanceScope scope(appearance);
    Page page;
    RecentActivityState activity;
    for (const StatusDot dot : {StatusDot::green, StatusDot::orange, StatusDot::red})
      for (const bool expanded : {false, true}) {
        // The dot's number with "open" or "shut" gives six different ids, one for each pairing of
        // colour and expansion.
        activity.rows.push_back(savedRow(std::to_string(int(dot)) + (expanded ? "open" : "shut")));
        activity.rows.back().dot = dot;
        activity.rows.back().expanded = expanded;
      }
    page.view.render({}, activity);
    const QImage shot = testing::rendered(page.view);
    for (const ActivityRowState& row : activity.rows) {
      auto* button = page.find(qs("row:" + row.id));
      ASSERT_TRUE(button) << row.id;
      QWidget* dot = button->findChild<QWidget*>(QStringLiteral("dot"));
      ASSERT_TRUE(dot) << row.id;
      const QRect area = testing::areaOf(*dot, page.view);
      // Takes the row's fill from the picture, three pixels left of the dot's corner, and the
      // dot's colour from its centre. The ratio is thus measured against what is really drawn
      // behind the dot, whether page or control fill.
      const unsigned surface = testing::rgbAt(shot, area.topLeft() - QPoint(3, 0));
      EXPECT_GE(testing::contrastRatio(testing::rgbAt(shot, area.center()), surface), 3.0)
          << row.id << (appearance == Appearance::dark ? " dark" : " light");
    }
  }
}

TEST(HomeViewTest, RowsExpandInPlaceAndTheirButtonsAct) {
  Page page;
  RecentActivityState activity;
  activity.clearAllEnabled = true;
  activity.rows = {savedRow("a"), savedRow("b")};
  page.view.render({}, activity);
  auto* rowA = page.view.activity()->row("a");
  ASSERT_TRUE(rowA);
  EXPECT_FALSE(rowA->detail()->isVisible());
  // The click only reports toggleRow. The row opens at the next render, once the state says
  // `expanded`.
  page.find<QAbstractButton>(QStringLiteral("row:a"))->click();
  ASSERT_EQ(page.actions.size(), 1u);
  EXPECT_EQ(page.actions[0].activity->kind, RecentActivityAction::Kind::toggleRow);
  EXPECT_EQ(page.actions[0].activity->rowID, "a");

  activity.rows[0].expanded = true;
  page.view.render({}, activity);
  EXPECT_EQ(page.view.activity()->row("a"), rowA);  // kept: a selection in the well survives
  EXPECT_TRUE(rowA->detail()->isVisible());
  auto* well = rowA->findChild<CaptureWell*>(QStringLiteral("well"));
  ASSERT_TRUE(well);
  EXPECT_EQ(well->text(), QStringLiteral("the body zebra42"));

  page.actions.clear();
  auto* copy = well->copyButton();
  copy->setFocus();
  QTest::keyClick(copy, Qt::Key_A);
  EXPECT_TRUE(page.actions.empty());
  // Three presses of Return must give three copies: a full press and release, a press with no
  // release, and an auto-repeated press. The button therefore acts on the press, and a held key
  // goes on acting. The letter A before them did nothing.
  QTest::keyClick(copy, Qt::Key_Return);
  QTest::keyEvent(QTest::Press, copy, Qt::Key_Return, Qt::NoModifier, -1);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, {}, true);
  QCoreApplication::sendEvent(copy, &repeat);
  ASSERT_EQ(page.actions.size(), 3u);
  for (const auto& a : page.actions) EXPECT_EQ(a.activity->kind, RecentActivityAction::Kind::copy);

  // `copy` and rowA are used again after this render, which works only because a row whose id
  // stays is updated in place and not made anew.
  activity.rows[0].copied = true;
  page.view.render({}, activity);
  EXPECT_EQ(page.view.activity()->row("a"), rowA);
  EXPECT_EQ(copy->accessibleDescription(), QStringLiteral("Copied"));

  page.actions.clear();
  // Delete names its row, while Clear All reports confirmClearAll. Neither changes the list by
  // itself; the rows go when the next state lacks them.
  rowA->findChild<QAbstractButton*>(QStringLiteral("delete"))->click();
  page.find<QAbstractButton>(QStringLiteral("clearAll"))->click();
  ASSERT_EQ(page.actions.size(), 2u);
  EXPECT_EQ(page.actions[0].activity->kind, RecentActivityAction::Kind::deleteCapture);
  EXPECT_EQ(page.actions[0].activity->rowID, "a");
  EXPECT_EQ(page.actions[1].activity->kind, RecentActivityAction::Kind::confirmClearAll);

  // Resetting the state drops the rows and the enabling of Clear All together. No events are run
  // before the checks, so row("a") must be null as soon as render() returns.
  activity = {};
  activity.emptyText = "Nothing yet. Press Super+' while looking at something.";
  page.view.render({}, activity);
  EXPECT_FALSE(page.find(QStringLiteral("clearAll"))->isEnabled());
  EXPECT_EQ(page.text("empty").toStdString(), *activity.emptyText);
  EXPECT_FALSE(page.view.activity()->row("a"));
}

// A long list is made over a few turns of the event loop; whatever renders come meanwhile, it ends
// as the last render asked, top to bottom, and Tab goes down it.
TEST(HomeViewTest, ALongListEndsWholeInOrderAndInTabOrder) {
  Page page;
  RecentActivityState activity;
  for (int i = 0; i < 20; ++i) activity.rows.push_back(savedRow("r" + std::to_string(i)));
  page.view.render({}, activity);
  EXPECT_TRUE(page.view.activity()->row("r0"));
  // Changes the list before the event loop has turned. Without r15 and with "new" in front, it is
  // again 20 rows: new, r0 to r14, r16 to r19.
  activity.rows.erase(activity.rows.begin() + 15);
  activity.rows.insert(activity.rows.begin(), savedRow("new"));
  page.view.render({}, activity);
  // Reads `activity` by reference, so it asks for the rows of the last render and not of the
  // first.
  auto made = [&] {
    return std::all_of(activity.rows.begin(), activity.rows.end(),
                       [&](const ActivityRowState& r) { return page.view.activity()->row(r.id) != nullptr; });
  };
  // Stops as soon as the rows are there; 50 turns is a limit, so a list that never fills fails
  // below instead of hanging.
  for (int turn = 0; turn < 50 && !made(); ++turn) QCoreApplication::processEvents();
  ASSERT_TRUE(made()) << "the rows past the first turn never came";
  // One more turn lets work posted along with the last rows, such as layout requests, run before
  // positions are compared.
  QCoreApplication::processEvents();
  // r15 was asked for by the first render only, so work left over from that render must not bring
  // it back.
  EXPECT_FALSE(page.view.activity()->row("r15"));
  // The next visible widget that takes Tab, or `w` itself when the ring holds no other. Hidden
  // buttons of a collapsed row are passed over, so each row should lead straight to the next row.
  auto nextTabStop = [&](QWidget* w) {
    for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain())
      if ((n->focusPolicy() & Qt::TabFocus) && n->isVisible()) return n;
    return w;
  };
  for (std::size_t i = 1; i < activity.rows.size(); ++i) {
    const std::string& above = activity.rows[i - 1].id;
    const std::string& id = activity.rows[i].id;
    EXPECT_LT(page.view.activity()->row(above)->y(), page.view.activity()->row(id)->y()) << id;
    EXPECT_EQ(nextTabStop(page.find(QString::fromStdString("row:" + above))),
              page.find(QString::fromStdString("row:" + id)))
        << id;
  }
}

TEST(HomeViewTest, TheWidestHeaderNeverWidensThePagePastItsWindow) {
  Page page;
  page.view.resize(880 - 220 - 6, 600);  // the Hub at its minimum size, the sidebar at its widest
  // Starts at 9 characters and grows by 26 at a time, so it ends at 607, far wider than the 654
  // pixel page can show on one line.
  std::string deep = "/home/ann";
  while (deep.size() < 600) deep += "/a-folder-with-a-long-name";
  ActivityRowState row = savedRow("a");
  row.app = "A Text Editor With A Name Longer Than Most";
  row.summary = row.capture->header = "Text Editor: " + deep + "/notes.txt";
  row.capture->body = row.summary + "\nthe body";
  HomePageState state;
  state.showsGuide = true;
  state.card = {"Accessibility is off", "x", HomeControl::openSystemSettings, "Open Settings", "h"};
  for (const bool expanded : {false, true}) {
    row.expanded = expanded;
    page.view.render(state, {.clearAllEnabled = true, .rows = {row}});
    QCoreApplication::processEvents();
    QWidget* viewport = page.view.scrollArea()->viewport();
    EXPECT_LE(page.view.scrollArea()->widget()->width(), viewport->width()) << expanded;
    // The well and its buttons are looked for only when the row is open.
    std::vector<QString> names = {"clearAll", "card", "cardButton", "guideDismiss", "row:a"};
    if (expanded) names.insert(names.end(), {"well", "copyicon", "delete"});
    for (const QString& name : names) {
      QWidget* w = page.find(name);
      ASSERT_TRUE(w) << name.toStdString();
      // Measured in the viewport's coordinates, because a child can stick out to the right even
      // when the column's own width is within bounds.
      const QRect shown(w->mapTo(viewport, QPoint(0, 0)), w->size());
      EXPECT_LE(shown.right(), viewport->width()) << name.toStdString() << " expanded " << expanded;
    }
    auto* summary = page.view.activity()->row("a")->findChild<TextBlock*>(QStringLiteral("summary"));
    // Whole lines that fit in the label's height, rounded down so that a little spare height adds
    // none: with a spacing of 17, a height of 20 counts as 1 and 51 as 3.
    const int lines = summary->height() / QFontMetrics(summary->font()).lineSpacing();
    if (!expanded) {
      EXPECT_EQ(lines, 1);
    }  // elided on one line
    if (expanded) {
      EXPECT_GT(lines, 1);
    }  // all of it, wrapped
  }
}

}  // namespace
}  // namespace tarvo
