#pragma once
// The first-run cards' status pill: a dot and a short text in an outline. Full width with its content
// centred, or compact (a capsule as wide as its content). One accessible element reading as its text;
// found as "pill".
#include <QString>
#include <QWidget>

#include "ui/shared/theme/Appearance.h"

namespace tarvo {

class OnboardingPill final : public QWidget {
  Q_OBJECT
 public:
  enum class Tone { waiting, good, failure };

  struct Look {
    std::optional<AppearanceColor> dotFill;  // absent: a hollow ring
    AppearanceColor dotRing;
    AppearanceColor text;
  };
  static Look look(Tone tone);

  OnboardingPill(const QString& text, Tone tone, int lineLimit = 2, bool prominent = false,
                 bool compact = false, QWidget* parent = nullptr);

  void setText(const QString& text);
  void setTone(Tone tone);
  void setLineLimit(int lines);
  void setProminent(bool prominent);
  QString text() const { return text_; }
  Tone tone() const { return tone_; }
  int lineLimit() const { return lineLimit_; }
  bool isProminent() const { return prominent_; }
  bool isCompact() const { return compact_; }
  QFont textFont() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QMargins padding() const;
  double textWidthWithin(int width) const;
  void changed();

  QString text_;
  Tone tone_;
  int lineLimit_;
  bool prominent_;
  bool compact_;
};

}  // namespace tarvo
