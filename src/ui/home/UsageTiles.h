#pragma once
// The home page's usage tiles: "Counting…", the start hint, or the tiles (in one row when they fit
// the width, else two to a row) with the "How this is counted" link and its popover.
// Blocks: "usage:<label>" for each tile, "usage:line" for the one-line states, "usage:how" for
// the link and "usage:popover" for the explanation.
#include <optional>
#include <string>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "ui/home/UsageTilesModel.h"

namespace tarvo {

class HomeButton;
class TextBlock;

// What the tiles show for a state: nothing, one line, or the tiles.
struct UsageTilesContent {
  struct Tile {
    std::string label;
    std::string value;
    bool operator==(const Tile&) const = default;
  };
  enum class Kind { nothing, line, tiles };
  Kind kind = Kind::nothing;
  std::string line;
  std::vector<Tile> tiles;
  bool operator==(const UsageTilesContent&) const = default;

  // `hotkey`: the capture shortcut's display text; `localeId` an ICU locale ("" for the default).
  static UsageTilesContent build(const UsageTilesState& state, const std::optional<std::string>& hotkey,
                                 std::string_view localeId = "");
  // Whether tiles of these ideal widths fit one row of `width` (32 between tiles).
  static bool fitsInRow(const std::vector<int>& idealWidths, int width);

  static constexpr int kRowSpacing = 32;
  static constexpr int kGridColumnSpacing = 32;
  static constexpr int kGridRowSpacing = 14;
};

// The explanation shown by "How this is counted": 280 wide.
class UsageExplanation final : public QFrame {
  Q_OBJECT
 public:
  // `opener` is the link that shows it: a press there is the link's to handle.
  explicit UsageExplanation(QWidget* opener, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* opener_;
};

class UsageTiles final : public QWidget {
  Q_OBJECT
 public:
  // Follows `model` until either goes.
  explicit UsageTiles(UsageTilesModel& model, QWidget* parent = nullptr);
  ~UsageTiles() override;

  void setHotkey(std::optional<std::string> hotkey);
  // The ICU locale whose digit grouping the figures use; "" (the default) is the process's locale.
  void setLocaleId(std::string localeId);
  // Two to a row (the tiles did not fit one row at the current width).
  bool showsGrid() const { return grid_; }
  bool showingHow() const { return popover_ != nullptr && popover_->isVisible(); }
  // Opens or closes the explanation (the link's action).
  void toggleHow();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  // Places the tiles and the link for `width`; returns the height used.
  int arrange(int width, bool apply) const;

  QPointer<UsageTilesModel> model_;  // the page's model may go first
  std::optional<std::string> hotkey_;
  std::string localeId_;
  UsageTilesContent content_;
  TextBlock* line_ = nullptr;
  std::vector<QWidget*> tiles_;
  HomeButton* how_ = nullptr;
  UsageExplanation* popover_ = nullptr;
  mutable bool grid_ = false;
  bool built_ = false;
};

}  // namespace tarvo
