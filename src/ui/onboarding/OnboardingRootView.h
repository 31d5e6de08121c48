#pragma once
// The set-up window's content, 640 × 560: the current step's card, the step strip and, on the
// sign-in and Accessibility steps, a Back row. A step change replaces the card; the new one slides
// in from the trailing edge and fades in while the old one leaves towards the leading edge
// (0.25 s, not under the offscreen platform nor once tests switch animations off). Blocks:
// "cardArea" (holding "welcomeCard", "signInCard", "accessibilityCard" or "tryItCard"), "strip",
// "backRow" with "back", or "backSpacer".
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "ui/onboarding/OnboardingModel.h"
#include "ui/onboarding/OnboardingServices.h"
#include "ui/onboarding/SignInCard.h"
#include "ui/onboarding/TryItCard.h"
#include "ui/signin/MailApp.h"

class QAbstractAnimation;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

class ProgressStripView;

// What surrounds the card on one step.
struct OnboardingLayout {
  int segment = 1;  // of 4
  bool showsBack = false;
  int cardVerticalPadding = 32;
  friend bool operator==(const OnboardingLayout&, const OnboardingLayout&) = default;

  static OnboardingLayout forStep(OnboardingState::Step step);
};

class OnboardingRootView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 560;
  static constexpr int kCardSidePadding = 32;
  static constexpr int kStripBottomPadding = 12;
  static constexpr int kBackRowPadding = 20;
  static constexpr int kTransitionMs = 250;

  OnboardingRootView(const OnboardingServices& services, std::function<void()> onFinished,
                     QWidget* parent = nullptr);
  ~OnboardingRootView() override;

  // "Finish setup": stops the polls, marks the saved step as done (an empty text, not a removal)
  // and hands over to onFinished.
  void finishSetup();

  OnboardingModel& model() { return *model_; }
  QWidget* card() const { return card_; }
  ProgressStripView* strip() const { return strip_; }
  QPushButton* backButton() const { return back_; }
  bool isTransitioning() const { return transitions_ > 0; }

  static void setAnimationsSwitchedOff(bool off);
  static bool animates();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void showStep();
  QWidget* makeCard(OnboardingState::Step step);
  void slide(QWidget* outgoing, QWidget* incoming);

  OnboardingServices services_;
  std::function<void()> onFinished_;
  OnboardingModel* model_ = nullptr;  // a child
  OnboardingState::Step shownStep_ = OnboardingState::Step::welcome;
  QWidget* cardArea_ = nullptr;
  QVBoxLayout* cardLayout_ = nullptr;
  QPointer<QWidget> card_;
  ProgressStripView* strip_ = nullptr;
  QWidget* backRow_ = nullptr;
  QPushButton* back_ = nullptr;
  QWidget* backSpacer_ = nullptr;
  int transitions_ = 0;
  QPointer<QAbstractAnimation> running_;
};

}  // namespace tarvo
