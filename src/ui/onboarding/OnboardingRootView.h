#pragma once
// The set-up window's content: the current step's card, the step strip and the Back row.
// Until the step cards exist, the card area holds a single card whose "Finish" button
// finishes set-up.
#include <functional>

#include <QWidget>

class QPushButton;

namespace tarvo {

class ProgressStripView;

class OnboardingRootView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 560;

  explicit OnboardingRootView(std::function<void()> onFinished, QWidget* parent = nullptr);

  // Marks the saved step as done (an empty text, not a removal) and hands over to onFinished.
  void finishSetup();

  QPushButton* finishButton() const { return finish_; }
  ProgressStripView* strip() const { return strip_; }

 private:
  std::function<void()> onFinished_;
  QPushButton* finish_ = nullptr;
  ProgressStripView* strip_ = nullptr;
};

}  // namespace tarvo
