#pragma once
// Lays out quiet lines (QuietLineGrid) in a widget: add each line as backdrop, sentence, button.
// A control that expands horizontally (QSizePolicy::Expanding) fills the button column; any other
// keeps its own width. Hidden children take no part.
#include <vector>

#include <QLayout>

#include "ui/shared/containers/QuietLineGrid.h"

namespace tarvo {

class QuietLineLayout final : public QLayout {
  Q_OBJECT
 public:
  explicit QuietLineLayout(QWidget* parent = nullptr);
  ~QuietLineLayout() override;

  void setRowSpacing(double spacing);
  void setColumnSpacing(double spacing);
  const QuietLineGrid& grid() const { return grid_; }

  using QLayout::addWidget;  // a sentence
  void addWidget(QWidget* widget, QuietLineRole role);
  void addItem(QLayoutItem* item) override { addItem(item, QuietLineRole::sentence); }
  void addItem(QLayoutItem* item, QuietLineRole role);

  int count() const override { return static_cast<int>(entries_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    QuietLineRole role;
  };
  // The visible children as the grid sees them, with their entries' indices.
  std::vector<QuietLineItem> visibleItems(std::vector<int>* indices = nullptr) const;

  std::vector<Entry> entries_;
  QuietLineGrid grid_;
};

}  // namespace tarvo
