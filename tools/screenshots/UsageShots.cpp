/*
 * Registers the usage tiles and their explanation as named shots, each in a state set by hand. A
 * shot holds a factory instead of a widget, because the registration is a namespace-level object
 * set up outside main(), while widgets need a living QApplication. When a factory runs, the sample
 * feeds its fixed state through a real model, and the tiles read that model.
 */
#include <QPainter>
#include <QVBoxLayout>

#include "Shots.h"
#include "support/ManualExecutor.h"
#include "ui/home/UsageTiles.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo::shots {
namespace {

UsageStats sampleStats(std::vector<std::string> apps) {
  UsageStats stats;
  stats.capturesThisWeek = 37;
  stats.captures = 242;
  stats.words = 48210;
  // 30 seconds for each capture, so 7260 here; change it together with captures.
  stats.secondsSaved = 242 * 30;
  stats.topApps = std::move(apps);
  return stats;
}

// The tiles on the home page's background, owning the model they show.
class UsageSample final : public QWidget {
 public:
  // The model's reader ignores its arguments and returns the given state, so the path is never
  // opened by it. The work runner calls its function at once, on this thread, which leaves nothing
  // to wait for but the executor's queue.
  UsageSample(UsageTilesState state, std::optional<std::string> hotkey, int width)
      : model_(
            "/nonexistent/timings.csv",
            [state](const std::filesystem::path&, Date, const std::string&) { return state; }, executor_,
            [](std::function<void()> work) { work(); }) {
    followAppearance(this);
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    // For the loading state no refresh is requested, so the model stays as constructed and the
    // tiles show the counting view.
    if (state != UsageTilesState::loading()) {
      model_.refreshIfNeeded(Date{});
      executor_.drain();  // the figures arrive through the GUI thread's queue
    }
    auto* tiles = new UsageTiles(model_, this);
    tiles->setHotkey(std::move(hotkey));
    tiles->setLocaleId("en_US");  // as on an English desktop, whatever this process runs under
    layout->addWidget(tiles);
    layout->addStretch(1);
  }
  // The width is fixed in the constructor, so only the height is computed, from the layout at that
  // width.
  QSize sizeHint() const override { return {width(), layout()->totalHeightForWidth(width())}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), resolve(Theme::home::pageBackground, currentAppearance()));
  }

 private:
  // Members are destroyed in reverse order, so the executor also outlives the model.
  ManualExecutor executor_;  // before the model, which posts to it
  UsageTilesModel model_;
};

// The explanation as its popover shows it, with room around it.
class ExplanationSample final : public QWidget {
 public:
  ExplanationSample() {
    followAppearance(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* explanation = new UsageExplanation(nullptr);
    // Plain widget flags let it be laid out and grabbed as part of this sample, not as a window of
    // its own.
    explanation->setWindowFlags(Qt::Widget);
    layout->addWidget(explanation);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), resolve(Theme::home::pageBackground, currentAppearance()));
  }
};

// The arguments are captured by value and copied again on each call, since main() calls the
// factory once per appearance.
template <class... Args>
std::function<std::unique_ptr<QWidget>()> sample(Args... args) {
  return [=] { return std::make_unique<UsageSample>(args...); };
}

// The empty last field leaves the size to the widget's sizeHint().
const Register shots({
    {"usage-tiles-row",
     sample(UsageTilesState::figures(sampleStats({"Chrome", "Mail", "Notes"})), std::optional<std::string>(),
            860),
     {}},
    {"usage-tiles-grid",
     sample(UsageTilesState::figures(sampleStats({"Google Chrome", "Mail", "Visual Studio Code"})),
            std::optional<std::string>(), 560),
     {}},
    {"usage-tiles-three",
     sample(UsageTilesState::figures(sampleStats({})), std::optional<std::string>(), 760),
     {}},
    {"usage-counting", sample(UsageTilesState::loading(), std::optional<std::string>("Super+'"), 520), {}},
    {"usage-start-hint", sample(UsageTilesState::empty(), std::optional<std::string>("Super+'"), 520), {}},
    {"usage-no-hotkey", sample(UsageTilesState::empty(), std::optional<std::string>(), 520), {}},
    {"usage-explanation", [] { return std::make_unique<ExplanationSample>(); }, {}},
});

}  // namespace
}  // namespace tarvo::shots
