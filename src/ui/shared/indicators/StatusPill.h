#pragma once
// A small rounded label in a tone's colour on a faint fill of the same colour; the warning tone adds
// a triangle before the text. Long texts wrap rather than being cut. One accessible element reading
// as its text; found as "pill".
#include <QWidget>

#include "ui/shared/theme/SettingsPillTone.h"

namespace tarvo {

class StatusPill final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kFontPoints = 11.5;
  static constexpr double kGlyphSide = 10;
  static constexpr double kFillOpacity = 0.12;

  StatusPill(const QString& text, SettingsPillTone tone, QWidget* parent = nullptr);

  void setText(const QString& text);
  void setTone(SettingsPillTone tone);
  QString text() const { return text_; }
  SettingsPillTone tone() const { return tone_; }
  bool showsGlyph() const { return tone_ == SettingsPillTone::warning; }
  QFont textFont() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double leading() const;  // the padding and, with the glyph, the glyph and its gap
  double textWidthWithin(int width) const;

  QString text_;
  SettingsPillTone tone_;
};

}  // namespace tarvo
