/*
 * Fills the set-up window with one card at a time and keeps the frame around it in step with the
 * model. The constructor builds the fixed frame, then the model, and calls showStep, which later
 * runs again on the model's changed signal. showStep lays out the frame, has makeCard build the
 * new card, and either hands both cards to slide or deletes the old one. Back and the cards act on
 * the model rather than on the view, so a step change comes round through that signal. finishSetup
 * leaves the flow through the callback given at construction.
 */
#include "ui/onboarding/OnboardingRootView.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "platform/prefs/Preferences.h"
#include "ui/onboarding/AccessibilityCard.h"
#include "ui/onboarding/ProgressStrip.h"
#include "ui/onboarding/WelcomeCard.h"

namespace tarvo {
namespace {

using Step = OnboardingState::Step;

// Shared by all views in the process, so a test that sets it affects views made later too.
bool switchedOff = false;

// The property must be a declared Qt property of the target, since it is looked up by name while
// running. The animation is made without a parent; the group it is added to takes ownership.
QPropertyAnimation* animate(QObject* target, const char* property, const QVariant& from, const QVariant& to) {
  auto* animation = new QPropertyAnimation(target, property);
  animation->setDuration(OnboardingRootView::kTransitionMs);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animation->setStartValue(from);
  animation->setEndValue(to);
  return animation;
}

}  // namespace

OnboardingLayout OnboardingLayout::forStep(Step step) {
  OnboardingLayout layout;
  // Steps count from 0 and segments from 1: tryIt is 3, so it gives segment 4.
  layout.segment = static_cast<int>(step) + 1;
  layout.showsBack = step == Step::signIn || step == Step::accessibility;
  // The sign-in card gets 24 pixels more height than the others: 12 less padding above and 12 less
  // below.
  layout.cardVerticalPadding = step == Step::signIn ? 20 : 32;
  return layout;
}

void OnboardingRootView::setAnimationsSwitchedOff(bool off) {
  switchedOff = off;
}

// Asked at each step change, so switching animations off affects the next change, not a slide
// already running.
bool OnboardingRootView::animates() {
  return !switchedOff && QGuiApplication::platformName() != QLatin1String("offscreen");
}

OnboardingRootView::OnboardingRootView(const OnboardingServices& services, std::function<void()> onFinished,
                                       QWidget* parent)
    : QWidget(parent), services_(services), onFinished_(std::move(onFinished)) {
  setFixedSize(kWidth, kHeight);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  cardArea_ = new QWidget(this);
  cardArea_->setObjectName(QStringLiteral("cardArea"));
  cardLayout_ = new QVBoxLayout(cardArea_);
  // The stretch of 1 gives the card area the height that the strip and the rows below it leave
  // over.
  stack->addWidget(cardArea_, 1);

  strip_ = new ProgressStripView(ProgressStrip{1, 4}, this);
  strip_->setObjectName(QStringLiteral("strip"));
  stack->addWidget(strip_, 0, Qt::AlignHCenter);
  stack->addSpacing(kStripBottomPadding);

  backRow_ = new QWidget(this);
  backRow_->setObjectName(QStringLiteral("backRow"));
  auto* row = new QHBoxLayout(backRow_);
  row->setContentsMargins(kBackRowPadding, 0, kBackRowPadding, kBackRowPadding);
  back_ = new QPushButton(QStringLiteral("Back"), backRow_);
  back_->setObjectName(QStringLiteral("back"));
  back_->setAccessibleName(back_->text());
  back_->setAutoDefault(false);
  row->addWidget(back_);
  row->addStretch(1);
  stack->addWidget(backRow_);
  backSpacer_ = new QWidget(this);
  backSpacer_->setObjectName(QStringLiteral("backSpacer"));
  // 21 pixels: it stands in for the Back row's space on steps without Back.
  backSpacer_->setFixedHeight(1 + kBackRowPadding);
  stack->addWidget(backSpacer_);

  // A child made after the card area: Qt deletes children in order, so the cards that observe the
  // model go before it.
  model_ = new OnboardingModel(services_, this);
  connect(back_, &QPushButton::clicked, this, [this] { model_->goBack(); });
  connect(model_, &OnboardingModel::changed, this, &OnboardingRootView::showStep);
  // No changed signal has arrived yet, so the first card is made here. With card_ still null,
  // showStep doesn't return early even when the model starts at welcome, the default of
  // shownStep_.
  showStep();
}

// The model and the running group are children, deleted only after this body and the members, so
// both can still be used here. Stopping the group now keeps a slide from running on into the
// teardown.
OnboardingRootView::~OnboardingRootView() {
  model_->stopPolls();
  if (running_) running_->stop();
}

void OnboardingRootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Return works from the moment the window appears, even where Back comes first in the focus chain.
  if (card_ && !card_->isAncestorOf(focusWidget())) card_->setFocus();
}

void OnboardingRootView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, as on minimising, and leaves the polls
  // running. Hiding or closing by the application stops them.
  if (!event->spontaneous()) model_->stopPolls();
}

void OnboardingRootView::finishSetup() {
  model_->stopPolls();
  services_.preferences.set(OnboardingModel::kStepKey, "");
  if (onFinished_) {
    // The copy keeps the callable alive while it runs, because onFinished_ dies with the view.
    // Nothing after the call may touch a member.
    auto finished = onFinished_;  // may close and release this view
    finished();
  }
}

// The card is returned without a parent; showStep's addWidget puts it under cardArea_, which then
// owns it.
QWidget* OnboardingRootView::makeCard(Step step) {
  switch (step) {
    case Step::welcome:
      return new WelcomeCard(*model_);
    case Step::signIn:
      // The card gets a way to make sign-in models rather than a model. The capture binds to the
      // sources object itself, not to this view's services_ member.
      return new SignInCard(
          *model_, [&sources = services_.sources] { return sources.makeSignIn(); },
          services_.sources.mailApp());
    case Step::accessibility:
      return new AccessibilityCard(*model_);
    case Step::tryIt:
      return new TryItCard(
          *model_, [this] { finishSetup(); },
          [&sources = services_.sources](hotkeys::HotkeyName name) { return sources.shortcut(name); });
  }
  return nullptr;
}

void OnboardingRootView::showStep() {
  const Step step = model_->step();
  // The changed signal can arrive with the step unchanged; the card then stays, along with its
  // state and focus.
  if (card_ && step == shownStep_) return;
  shownStep_ = step;
  const OnboardingLayout layout = OnboardingLayout::forStep(step);
  cardLayout_->setContentsMargins(kCardSidePadding, layout.cardVerticalPadding, kCardSidePadding,
                                  layout.cardVerticalPadding);
  strip_->setStrip(ProgressStrip{layout.segment, 4});
  // Just one of the Back row and the spacer is visible at a time.
  backRow_->setVisible(layout.showsBack);
  backSpacer_->setVisible(!layout.showsBack);

  // A step change before the end of a slide ends that slide at once.
  if (running_) running_->setCurrentTime(running_->totalDuration());
  QWidget* outgoing = card_;
  QWidget* incoming = makeCard(step);
  // Out of the layout, the old card keeps its geometry, which slide needs for the picture, and the
  // new card is centred alone.
  if (outgoing) cardLayout_->removeWidget(outgoing);
  cardLayout_->addWidget(incoming, 0, Qt::AlignCenter);
  incoming->show();
  card_ = incoming;
  // The first card, a hidden view and switched-off animations all take the plain path, where
  // deleting a null outgoing card does nothing.
  if (outgoing && animates() && isVisible()) {
    slide(outgoing, incoming);
  } else {
    delete outgoing;
  }
  // Return reaches the card's primary button only with the focus inside the card.
  if (isVisible()) incoming->setFocus();
}

void OnboardingRootView::slide(QWidget* outgoing, QWidget* incoming) {
  // The leaving card goes as a picture, so nothing of it can still be clicked or read out.
  auto* ghost = new QLabel(cardArea_);
  // The picture and its place must be taken before the card is deleted below.
  ghost->setPixmap(outgoing->grab());
  ghost->setGeometry(outgoing->geometry());
  ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
  ghost->show();
  delete outgoing;
  // Lays out the new card now rather than at the next event, so that its pos() read below is the
  // real resting place.
  cardLayout_->activate();

  // Half the width: in a 640 wide area both move 320 pixels, the old one left from its place and
  // the new one in from 320 to the right.
  const int distance = cardArea_->width() / 2;
  const QPoint ghostAt = ghost->pos();
  auto* ghostFade = new QGraphicsOpacityEffect(ghost);
  ghost->setGraphicsEffect(ghostFade);
  const QPoint restAt = incoming->pos();
  auto* fadeIn = new QGraphicsOpacityEffect(incoming);
  // Set to the starting values before the animation runs, so the card isn't painted at rest first.
  fadeIn->setOpacity(0);
  incoming->setGraphicsEffect(fadeIn);
  incoming->move(restAt + QPoint(distance, 0));

  auto* group = new QParallelAnimationGroup(this);
  group->addAnimation(animate(ghost, "pos", ghostAt, ghostAt - QPoint(distance, 0)));
  group->addAnimation(animate(ghostFade, "opacity", 1.0, 0.0));
  group->addAnimation(animate(incoming, "pos", restAt + QPoint(distance, 0), restAt));
  group->addAnimation(animate(fadeIn, "opacity", 0.0, 1.0));
  ++transitions_;
  QPointer<QWidget> arriving(incoming);
  // Removing the effect also deletes it, and the card paints directly again. The guarded pointer
  // covers a card that has gone by then.
  connect(group, &QAbstractAnimation::finished, this, [this, ghost, arriving] {
    --transitions_;
    delete ghost;
    if (arriving) arriving->setGraphicsEffect(nullptr);
  });
  running_ = group;
  // The group deletes itself and its four animations once stopped, which sets the guarded running_
  // back to null.
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tarvo
