#pragma once
// The Hub's home page as drawn: one scrolling column of the header, the first-run guide, the
// status card, the quiet lines, the usage tiles and the recent activity. It draws the states it is
// given and says what the user does with `actionTriggered`; HomePage feeds it from the model.
// Blocks by objectName: "content", "heading", "guide", "card", "quiet", "quietline:<id>",
// "quietbutton:<id>", "tiles", "list".
#include <optional>
#include <string>

#include <QWidget>

#include "ui/home/HomeFirstRunGuide.h"
#include "ui/home/HomePageState.h"
#include "ui/home/RecentActivityView.h"

class QScrollArea;
class QVBoxLayout;

namespace tarvo {

class HomeButton;
class HomeStatusCard;
class TextBlock;

struct HomeViewAction {
  enum class Kind { cardTapped, controlTapped, quietButton, dismissGuide, activity };
  Kind kind;
  HomeControl control = HomeControl::signIn;
  HomeQuietAction quiet = HomeQuietAction::none;
  std::optional<RecentActivityAction> activity;
};

class HomeView final : public QWidget {
  Q_OBJECT
 public:
  explicit HomeView(HomeFirstRunGuide::Lookup lookup, QWidget* parent = nullptr);

  void render(const HomePageState& page, const RecentActivityState& activity);
  // The usage tiles' view, owned from then on; shown between the quiet lines and the activity.
  void setTiles(QWidget* tiles);

  RecentActivityView* activity() const { return activity_; }
  QScrollArea* scrollArea() const { return scroll_; }

 signals:
  void actionTriggered(const HomeViewAction& action);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void act(HomeViewAction action);
  void orderTabs();
  void renderQuietLines(const std::vector<HomeQuietLine>& lines);

  HomeFirstRunGuide::Lookup lookup_;
  QScrollArea* scroll_;
  TextBlock* headerLine_;
  QVBoxLayout* guideSlot_;
  HomeFirstRunGuide* guide_ = nullptr;
  HomeStatusCard* card_;
  HomeButton* cardButton_;
  QWidget* quiet_;
  std::vector<HomeQuietLine> quietShown_;
  bool quietBuilt_ = false;
  HomeControl controlShown_ = HomeControl::signIn;
  QVBoxLayout* tilesSlot_;
  RecentActivityView* activity_;
};

}  // namespace tarvo
