#pragma once
// The home page's recent-activity block: "Recent activity" with "Clear all", the retention and
// saving-off notices, the empty line, and one row per entry that expands into its explanation,
// well and Delete button. Draws a RecentActivityState; what the user does comes out as `actionTriggered`.
// Rows whose content did not change are kept across renders, so a selection in a well or the
// focus on a copy button survives the page's refreshes. While the list shows, new rows are made a
// few per turn of the event loop, top first, and a row's detail only when it first expands.
#include <functional>
#include <map>
#include <string>

#include <QWidget>

#include "ui/home/RecentActivityState.h"

class QVBoxLayout;

namespace tarvo {

class HomeButton;
class TextBlock;
class ActivityRowView;

struct RecentActivityAction {
  enum class Kind { toggleRow, copy, deleteCapture, openScreenRecordingPane, confirmClearAll };
  Kind kind;
  std::string rowID;
};

class RecentActivityView final : public QWidget {
  Q_OBJECT
 public:
  explicit RecentActivityView(QWidget* parent = nullptr);

  void render(const RecentActivityState& state);

  HomeButton* clearAllButton() const { return clearAll_; }
  ActivityRowView* row(const std::string& id) const;

 signals:
  void actionTriggered(const RecentActivityAction& action);
  // Rows made at a later turn of the event loop than the render that asked for them.
  void rowsAdded();

 private:
  static constexpr int kRowsMadePerTurn = 6;

  void placeRows();
  void emitAction(RecentActivityAction action);

  HomeButton* clearAll_;
  QWidget* pruneNotice_;
  TextBlock* pruneText_;
  QWidget* savingOff_;
  QWidget* emptyBox_;
  TextBlock* empty_;
  QWidget* rowsBox_;
  QVBoxLayout* rows_;
  std::map<std::string, ActivityRowView*> rowViews_;
  RecentActivityState shown_;
  bool morePending_ = false;
};

// One entry: the row button (objectName "row:<id>") and, while expanded, its detail ("detail").
class ActivityRowView final : public QWidget {
  Q_OBJECT
 public:
  ActivityRowView(const ActivityRowState& state, std::function<void(const RecentActivityAction&)> act,
                  QWidget* parent = nullptr);
  // False when the new state needs a new row (only expansion and the copied mark change in place).
  bool update(const ActivityRowState& state);
  const ActivityRowState& state() const { return state_; }
  QWidget* detail() const { return detail_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setExpanded(bool expanded, bool animate);
  void fillDetail();

  ActivityRowState state_;
  std::function<void(const RecentActivityAction&)> act_;
  class RowButton* button_;
  QWidget* detail_;
  class CaptureWell* well_ = nullptr;
  bool detailFilled_ = false;
};

}  // namespace tarvo
