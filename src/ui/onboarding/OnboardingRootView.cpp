#include "ui/onboarding/OnboardingRootView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/prefs/Preferences.h"
#include "ui/onboarding/ProgressStrip.h"

namespace tarvo {

OnboardingRootView::OnboardingRootView(std::function<void()> onFinished, QWidget* parent)
    : QWidget(parent), onFinished_(std::move(onFinished)) {
  setFixedSize(kWidth, kHeight);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("card"));
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(32, 32, 32, 32);
  cardLayout->addStretch(1);
  auto* title = new QLabel(QStringLiteral("Set up Tarvo"), card);
  QFont font = title->font();
  font.setPointSizeF(22);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);
  cardLayout->addWidget(title);
  finish_ = new QPushButton(QStringLiteral("Finish"), card);
  finish_->setDefault(true);
  cardLayout->addWidget(finish_, 0, Qt::AlignHCenter);
  cardLayout->addStretch(1);
  stack->addWidget(card, 1);
  connect(finish_, &QPushButton::clicked, this, [this] { finishSetup(); });

  strip_ = new ProgressStripView(ProgressStrip{1, 4}, this);
  stack->addWidget(strip_, 0, Qt::AlignHCenter);
  stack->addSpacing(12);
  // Where the Back row stands on the sign-in and Accessibility steps.
  stack->addSpacing(1 + 20);
}

void OnboardingRootView::finishSetup() {
  Preferences::standard().set("onboardingStep", "");
  if (onFinished_) {
    auto finished = onFinished_;  // may close and release this view
    finished();
  }
}

}  // namespace tarvo
