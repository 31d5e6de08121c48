/*
 * Builds the card once in the constructor and afterwards only shows or hides its last two blocks.
 * Texts, buttons and hint are stacked in a content widget, which is then put into a card frame
 * that fills this widget. Clicks leave as signals, so what an answer does is decided by whoever
 * connects to them.
 */
#include "ui/home/ScreenRecordingCardContent.h"

#include <QVBoxLayout>

#include "support/PlatformTexts.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/DefaultAction.h"
#include "ui/shared/containers/AuthCard.h"
#include "ui/shared/containers/OnboardingCardFrame.h"
#include "ui/shared/indicators/PermissionSwitchHint.h"
#include "ui/shared/text/OnboardingText.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// Shared look of the body and the footnote. The line has no parent yet; it gets one when it is
// added to the stack.
TextBlock* secondaryLine(std::string_view text, const char* name) {
  auto* line = new TextBlock(qs(text));
  line->setObjectName(QLatin1String(name));
  line->setFont(uiFont(13));
  line->setColour(Theme::signIn::secondaryText);
  line->setAlignment(Qt::AlignHCenter);
  return line;
}

}  // namespace

ScreenRecordingCardContent::ScreenRecordingCardContent(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("screenRecordingCard"));
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(OnboardingCardFrame::kSpacing);

  auto* title =
      OnboardingText::cardTitle(QStringLiteral("Let Tarvo read screens it can't read as text"), false);
  title->setObjectName(QStringLiteral("title"));
  stack->addWidget(title);
  stack->addWidget(secondaryLine(platformtexts::kScreenRecordingCardBody, "body"));

  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(0, 7, 0, 0);
  buttons->setSpacing(8);
  auto* allow = new AuthButton(AuthButtonKind::primary, QStringLiteral("Allow"));
  allow->setObjectName(QStringLiteral("allow"));
  connect(allow, &QAbstractButton::clicked, this, &ScreenRecordingCardContent::allowClicked);
  auto* notNow = new AuthButton(AuthButtonKind::secondary, QStringLiteral("Not now"));
  notNow->setObjectName(QStringLiteral("notNow"));
  connect(notNow, &QAbstractButton::clicked, this, &ScreenRecordingCardContent::notNowClicked);
  buttons->addWidget(allow);
  buttons->addWidget(notNow);
  // The buttons were made without a parent. Adding their layout to the stack, which is already
  // installed on the content widget, makes them its children.
  stack->addLayout(buttons);

  switchHint_ = new PermissionSwitchHint;
  switchHint_->setObjectName(QStringLiteral("switchHint"));
  stack->addWidget(switchHint_, 0, Qt::AlignHCenter);
  footnote_ = secondaryLine(platformtexts::kScreenRecordingCardFootnote, "footnote");
  stack->addWidget(footnote_);

  frame_ = new OnboardingCardFrame(false, content, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame_);
  // Needs both the frame's card and the button, so it comes after the frame is built.
  bindDefaultAction(frame_->card(), allow);
  // The default state hides the hint and the footnote until a real state arrives. Since render
  // uses the hint, the footnote and the frame, all three must be set by now.
  render({});
}

void ScreenRecordingCardContent::render(const ScreenRecordingCardState& state) {
  switchHint_->setVisible(state.showsSwitchHint);
  footnote_->setVisible(state.showsSwitchHint);
  // The card sizes itself by hand; what changed inside may not reach it while the sheet is hidden.
  frame_->card()->updateGeometry();
}

}  // namespace tarvo
