#pragma once
// The set-up window's step strip: `count` capsules, those up to the current step filled.
#include <string>

#include <QWidget>

namespace tarvo {

struct ProgressStrip {
  int segment = 1;  // the 1-based number of the current step
  int count = 4;    // at least 1

  // Segments are numbered 1 to count; the current one and those before it are filled.
  bool isFilled(int i) const { return i <= segment; }
  // "Step 2 of 4".
  std::string accessibilityLabel() const {
    return "Step " + std::to_string(segment) + " of " + std::to_string(count);
  }
};

class ProgressStripView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSegmentWidth = 36;
  static constexpr int kSegmentHeight = 4;
  static constexpr int kSpacing = 6;

  explicit ProgressStripView(ProgressStrip strip = {}, QWidget* parent = nullptr);
  void setStrip(ProgressStrip strip);
  const ProgressStrip& strip() const { return strip_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProgressStrip strip_;
};

}  // namespace tarvo
