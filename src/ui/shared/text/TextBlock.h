#pragma once
// A text painted in an appearance colour resolved at paint time: wrapping at word boundaries, at most
// `lineLimit` lines (the last one elided), one accessible element reading as its text (its
// accessibleName follows the text). Pills and other
// painted pieces lay out and draw their text with the same two functions.
#include <optional>
#include <utility>
#include <vector>

#include <QFont>
#include <QWidget>

#include "ui/shared/theme/Appearance.h"

class QPainter;

namespace tarvo {

class TextBlock : public QWidget {
  Q_OBJECT
 public:
  explicit TextBlock(const QString& text = {}, QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  // Absent: the primary label colour.
  void setColour(std::optional<AppearanceColor> colour);
  const std::optional<AppearanceColor>& colour() const { return colour_; }
  // Horizontal alignment of each line; the block itself sits at the top of its rectangle.
  void setAlignment(Qt::Alignment alignment);
  // 0: as many lines as the text needs.
  void setLineLimit(int lines);
  int lineLimit() const { return lineLimit_; }
  // For assistive technologies: a heading rather than plain text.
  void setHeading(bool heading);
  bool isHeading() const { return heading_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // `text` with no place left to break a line inside it (no-break spaces, a word joiner after each
  // hyphen and slash), for paths and option names. Blocks keep words starting with "--" whole.
  static QString keptWhole(const QString& text);
  // The size of `text` laid out within `width` (absent: on as few lines as its line breaks allow).
  static QSizeF measure(const QString& text, const QFont& font, std::optional<double> width,
                        int lineLimit = 0);
  // The lines `text` is drawn in within `width`.
  static std::vector<QString> wrappedLines(const QString& text, const QFont& font, double width);
  static void paint(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                    Qt::Alignment alignment, int lineLimit = 0);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The block's own text and font laid out within `width` (-1: unbounded).
  QSizeF measured(int width) const;
  void forgetMeasures();

  QString text_;
  std::optional<AppearanceColor> colour_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  int lineLimit_ = 0;
  bool heading_ = false;
  // Layouts ask the same sizes many times over; shaping the text again each time is what costs.
  mutable std::vector<std::pair<int, QSizeF>> measures_;
  mutable std::optional<double> widestWord_;
};

}  // namespace tarvo
