/*
 * Renders the home page from made-up state and registers one picture for each situation it can
 * show. A Sample joins the page state, the recent activity and the id of the expanded row;
 * render() turns it into a HomeView. PageWithTiles wraps the same view and adds usage tiles whose
 * figures are loaded before the tiles are made. Timestamps, time zone and shortcuts are fixed, so
 * the rendered state does not depend on the clock or on the user's settings.
 */
#include <chrono>

#include <QVBoxLayout>

#include "Shots.h"
#include "support/ManualExecutor.h"
#include "ui/home/HomeView.h"
#include "ui/home/UsageTiles.h"
#include "ui/testing/FakeHomeFacts.h"

namespace tarvo::shots {
namespace {

using hotkeys::HotkeyName;

constexpr QSize kPage(740, 1040);

// Answers with the default shortcut for each name, so the page never sees what the user has
// stored.
std::optional<hotkeys::Shortcut> stored(HotkeyName name) {
  return hotkeys::defaultShortcut(name);
}

// Makes one activity row; only a row given a body gets a saved capture. The capture's id is the
// row's id plus ".txt", which the copied shot relies on.
ActivityRow entry(std::string id, int minutesAgo, std::string app, std::string path, std::string status,
                  std::optional<std::string> body = std::nullopt) {
  ActivityRow r;
  r.id = std::move(id);
  // Counts back from a fixed instant, so a larger number is an older row: 4 minutes ago gives
  // 1781604303 - 240 = 1781604063.
  r.timestamp = Date(std::chrono::seconds(1781604303 - minutesAgo * 60));
  r.app = std::move(app);
  r.pathLabel = std::move(path);
  r.status = std::move(status);
  if (body) {
    // The header is the first line, while the body keeps the whole text, first line included. With
    // no line break find() returns npos and the whole text becomes the header.
    const auto nl = body->find('\n');
    r.capture = SavedCapture{.id = r.id + ".txt", .header = body->substr(0, nl), .body = *body};
  }
  return r;
}

// Six rows, newest first. Only row 1 has a capture, which agrees with saved = 1; row 5 is the
// screen recording error and the one listed in announcers.
testing::FakeRecentActivityFacts someActivity() {
  testing::FakeRecentActivityFacts in;
  in.rows = {
      entry("1", 1, "Text Editor", "Text", "ok",
            "Text Editor — notes.txt: field notes about the spring survey\n"
            "Field notes from the spring survey. The north meadow had three nesting pairs, the east "
            "hedge none. Water levels in the pond were lower than last year.\n\nNext visit: bring the "
            "long lens and the tide table."),
      entry("2", 4, "Chromium", "Chrome", "fallback:chrome-jsDisabled"),
      entry("3", 9, "Terminal", "Text", "busy"),
      entry("4", 15, "Text Editor", "", "paste"),
      entry("5", 22, "Slack", "Screenshot", "error:noscreenrecording"),
      entry("6", 40, "Files", "Text", "ok"),
  };
  in.announcers = {"5"};
  in.saved = 1;
  in.hotkey = "Super+'";
  return in;
}

struct Sample {
  // As an aggregate, a Sample can be made from a page alone, as in {ready()}: the activity is then
  // the six sample rows and no row is expanded.
  HomePageState page;
  testing::FakeRecentActivityFacts activity = someActivity();
  std::optional<std::string> expandedID;
};

// The fixed locale and UTC keep the times in the rows the same on any machine.
std::unique_ptr<QWidget> render(const Sample& s) {
  auto view = std::make_unique<HomeView>(stored);
  view->render(s.page, RecentActivityState::build(s.activity, s.expandedID, LocalTime("en_US", "UTC")));
  return view;
}

// The page with usage figures: the model the tiles follow lives with the page.
class PageWithTiles final : public QWidget {
 public:
  // The loader ignores its arguments and returns the given figures, so the file name is never
  // opened by it. Work runs inline, so the loader has finished when refreshIfNeeded() returns, and
  // only the publishing is left on the executor.
  PageWithTiles(const Sample& s, UsageStats stats) {
    usage_ = std::make_unique<UsageTilesModel>(
        "timings.csv",
        [stats](const std::filesystem::path&, Date, const std::string&) {
          return UsageTilesState::figures(stats);
        },
        executor_, [](std::function<void()> work) { work(); });
    // The figures are published through the GUI thread's executor; here that is this one, drained now.
    usage_->refreshIfNeeded(std::chrono::system_clock::now());
    // Has to come before the tiles are made, so that they find the figures already published.
    executor_.drainUntil([&] { return executor_.pending() == 0; });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto view = shots::render(s);
    // The cast relies on shots::render() making a HomeView. release() gives up ownership, which
    // passes to this widget when the page is added to the column.
    auto* page = static_cast<HomeView*>(view.release());
    auto* tiles = new UsageTiles(*usage_);
    tiles->setHotkey("Super+'");
    page->setTiles(tiles);
    column->addWidget(page);
  }

 private:
  ManualExecutor executor_;  // before the model, which posts to it
  std::unique_ptr<UsageTilesModel> usage_;
};

HomePageState ready() {
  HomePageState page;
  page.headerLine = "Everything's set. Press Super+' on anything.";
  page.card = {"Ready",
               "Accessibility is on. Super+; pastes your last capture wherever you're typing.",
               std::nullopt,
               {},
               {}};
  return page;
}

// The Hub at its minimum size with the sidebar at its widest.
constexpr QSize kNarrowestPage(654, 900);

// A capture from a file deep in folders: its one-line header is far wider than the page.
Sample longHeader(bool expanded) {
  Sample s{ready()};
  // Keeps rows 1 to 3; the first is replaced below.
  s.activity.rows.resize(3);
  // This start is 17 bytes in UTF-8, the dash counting as three. Each turn of the loop adds 30, so
  // it stops after ten turns at 317 bytes.
  std::string header = "Text Editor \u2014 ~";
  while (header.size() < 300) header += "/projects/field-survey-archive";
  // The line break ends the header in entry(), so the whole path with the file name, 327 bytes,
  // becomes the header.
  s.activity.rows[0] = entry("1", 1, "Text Editor", "Text", "ok", header + "/notes.txt\nThe body.");
  if (expanded) s.expandedID = "1";
  return s;
}

const Register shots({
    {"home-ready", [] { return render({ready()}); }, kPage},
    {"home-sign-in",
     [] {
       HomePageState page;
       page.showsGuide = true;
       page.card = {"Sign in to start", std::nullopt, HomeControl::signIn, "Sign in",
                    "Opens Settings, Account"};
       Sample s{page};
       // Drops the sample rows that a Sample starts with. The shortcut goes with them, so it is
       // set again on the next line.
       s.activity = {};
       s.activity.hotkey = "Super+'";
       return render(s);
     },
     kPage},
    {"home-accessibility-off",
     [] {
       HomePageState page;
       page.card = {"Accessibility is off", "Tarvo can't read text until it is on.",
                    HomeControl::openSystemSettings, "Open Settings", "Opens Settings, Permissions"};
       return render({page});
     },
     kPage},
    {"home-quiet-lines-offers",
     [] {
       HomePageState page = ready();
       page.quietLines = {
           {"relay", "You're offline. Your text was still copied.", std::nullopt, HomeQuietAction::none},
           {"screen", "Screen Recording is off. Screens that can't be read as text will be skipped.",
            "Set up Screen Recording", HomeQuietAction::presentScreenRecordingCard},
           {"chrome",
            "Chrome \u2014 Not working \u2014 Chrome's \u201cremote debugging port\u201d setting is off",
            "Set up Chrome", HomeQuietAction::presentChromeCard}};
       return render({page});
     },
     kPage},
    {"home-quiet-lines-answered",
     [] {
       // The same three line ids as in the offers shot, but the buttons now lead to a settings
       // pane and to the permissions instead of presenting cards.
       HomePageState page = ready();
       page.quietLines = {
           {"relay", "Slow down a moment", std::nullopt, HomeQuietAction::none},
           {"screen", "Screen Recording is off. Screens that can't be read as text will be skipped.",
            "Open Settings", HomeQuietAction::openScreenRecordingPane},
           {"chrome", "Chrome \u2014 Not set up", "Open Permissions", HomeQuietAction::openPermissions}};
       return render({page});
     },
     kPage},
    {"home-expanded-row",
     [] {
       Sample s{ready()};
       s.expandedID = "1";
       s.activity.prune = "Deleted 3 captures older than 7 days. Change this in Settings \u25b8 General.";
       return render(s);
     },
     kPage},
    {"home-expanded-row-copied",
     [] {
       Sample s{ready()};
       s.expandedID = "1";
       // Names the capture of row 1, the expanded one, by the id that entry() gave it.
       s.activity.copied = "1.txt";
       s.activity.saving = false;
       return render(s);
     },
     kPage},
    {"home-expanded-screen-recording",
     [] {
       // Expands the error row, which has no saved capture.
       Sample s{ready()};
       s.expandedID = "5";
       return render(s);
     },
     kPage},
    {"home-tiles-row",
     [] {
       // Registered 900 wide, against 660 for the grid shot, so that the tiles have room to stand
       // in one row.
       Sample s{ready()};
       s.activity.rows.resize(3);
       return std::make_unique<PageWithTiles>(s, UsageStats{12, 40, 5120, 1500, {"Notes"}});
     },
     QSize(900, 900)},
    {"home-tiles-grid",
     [] {
       Sample s{ready()};
       s.activity.rows.resize(3);
       // The fourth figure is written as hours and minutes in seconds: 5 * 3600 + 23 * 60 = 19380.
       return std::make_unique<PageWithTiles>(
           s, UsageStats{48, 1312, 286450, 5 * 3600 + 23 * 60, {"Text Editor", "Chromium", "Terminal"}});
     },
     QSize(660, 1000)},
    {"home-assistant-calls",
     [] {
       // Assistant rows carry their source, and mostly their tool, after semicolons in the status.
       // The refused call has a source but no tool, and the last row is an ordinary capture for
       // contrast.
       Sample s{ready()};
       s.activity.rows = {
           entry("a1", 1, "Claude Code", "", "ok;source=mcp:Claude Code;tool=initialize"),
           entry("a2", 1, "Claude Code", "", "ok;source=mcp:Claude Code;tool=tools/list"),
           entry("a3", 2, "Claude Code", "Text", "ok;source=mcp:Claude Code;tool=tarvo_capture"),
           entry("a4", 3, "Desk Helper", "", "error:mcp;source=mcp:Desk Helper;tool=tarvo_capture"),
           entry("a5", 3, "unapproved assistant", "", "refused:unapproved;source=mcp:unknown"),
           entry("a6", 5, "Text Editor", "Text", "ok"),
       };
       return render(s);
     },
     kPage},
    {"home-long-header", [] { return render(longHeader(false)); }, kNarrowestPage},
    {"home-long-header-expanded", [] { return render(longHeader(true)); }, kNarrowestPage},
    {"home-empty",
     [] {
       Sample s{ready()};
       s.activity = {};
       s.activity.hotkey = "Super+'";
       return render(s);
     },
     kPage},
});

}  // namespace
}  // namespace tarvo::shots
