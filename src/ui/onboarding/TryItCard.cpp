/*
 * Turns the onboarding model's capture progress and the stored shortcuts into a plain state value,
 * then copies that value to the widgets. redraw gathers the inputs, TryItCardState::build chooses
 * the texts and what is visible without touching a widget, and redraw applies the result. This
 * happens once during construction and again on each change signal from the model.
 */
#include "ui/onboarding/TryItCard.h"

#include <QVBoxLayout>

#include "ui/onboarding/CardLine.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/DefaultAction.h"
#include "ui/shared/containers/OnboardingCardFrame.h"
#include "ui/shared/text/OnboardingText.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

std::optional<std::string> TryItCard::pasteLastHint(const std::optional<hotkeys::Shortcut>& pasteLast) {
  if (!pasteLast) return std::nullopt;
  return "Later, " + pasteLast->displayText() +
         " pastes what you last captured into whatever you are typing in.";
}

TryItCardState TryItCardState::build(const TryItCardInputs& in) {
  using Tone = OnboardingPill::Tone;
  TryItCardState s;
  // Without a stored capture shortcut the default one is named, so the instruction still tells the
  // user what to press.
  const hotkeys::Shortcut capture =
      in.capture.value_or(hotkeys::defaultShortcut(hotkeys::HotkeyName::capture));
  s.instruction = "Open any email or web page, then press " + capture.displayText();
  // Waiting covers both no try yet and a failed try: a failure message replaces the prompt and
  // changes the tone. The early return leaves the paste line and the hint off. Once waiting is
  // over, a failure message is not looked at.
  if (in.waiting) {
    s.pillText = in.failureMessage.value_or("Waiting for a capture…");
    s.pillTone = in.failureMessage ? Tone::failure : Tone::waiting;
    return s;
  }
  s.pillTone = Tone::good;
  s.pillLineLimit = 3;
  s.pillProminent = true;
  // A missing header means the capture held nothing to show. With keptOnly true the pill then
  // reads "(capture was empty)" and the paste line stays hidden; with it false the pill reads
  // "(clipboard was empty)" and the paste line shows.
  if (in.header)
    s.pillText = *in.header;
  else
    s.pillText = in.keptOnly ? "(capture was empty)" : "(clipboard was empty)";
  // A kept capture is not on the clipboard, so there is nothing to paste yet.
  s.showsPasteLine = !in.keptOnly;
  // Filled in for a kept capture too, since it depends only on whether a paste-last shortcut is
  // stored.
  s.pasteLastHint = TryItCard::pasteLastHint(in.pasteLast);
  return s;
}

TryItCard::TryItCard(OnboardingModel& model, std::function<void()> onFinish, ShortcutLookup lookup,
                     QWidget* parent)
    : QWidget(parent), model_(model), lookup_(std::move(lookup)) {
  setObjectName(QStringLiteral("tryItCard"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(OnboardingCardFrame::kSpacing);
  column->addWidget(OnboardingText::cardTitle(QStringLiteral("Try it")));
  instruction_ = cardLine({}, kCardBodyPoints, Theme::signIn::secondaryText, "instruction");
  column->addWidget(instruction_);
  column->addSpacing(3);
  pill_ = new OnboardingPill({}, OnboardingPill::Tone::waiting);
  column->addWidget(pill_);
  pasteLine_ = cardLine(QStringLiteral("Now paste it anywhere."), kCardBodyPoints,
                        Theme::signIn::secondaryText, "pasteLine");
  column->addWidget(pasteLine_);
  pasteLastHint_ = cardLine({}, kCardNotePoints, Theme::signIn::tertiaryText, "pasteLastHint");
  column->addWidget(pasteLastHint_);
  column->addSpacing(4);
  primary_ = new AuthButton(AuthButtonKind::primary, QStringLiteral("Finish setup"));
  primary_->setObjectName(QStringLiteral("primary"));
  primary_->setAccessibleName(primary_->text());
  column->addWidget(primary_);
  redraw();  // the frame measures the content as first shown

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new OnboardingCardFrame(true, content));
  bindDefaultAction(this, primary_);
  // The callback is stored inside the connection, so deleting the button or the card destroys it.
  // The local copy is what keeps running in that case. An empty callback makes the click do
  // nothing.
  connect(primary_, &QPushButton::clicked, this, [finish = std::move(onFinish)] {
    if (finish) {
      auto run = finish;  // finishing may close the window and release this card
      run();
    }
  });
  connect(&model, &OnboardingModel::changed, this, &TryItCard::redraw);
}

// The shortcuts are looked up anew on each pass, so a changed shortcut appears at the model's next
// change signal, not at once.
void TryItCard::redraw() {
  TryItCardInputs in;
  in.waiting = model_.tryItWaiting();
  in.header = model_.tryItHeader();
  in.failureMessage = model_.tryItFailureMessage();
  in.keptOnly = model_.tryItKeptOnly();
  // With no lookup both shortcuts stay empty, which gives the default capture key and no
  // paste-last hint.
  if (lookup_) {
    in.capture = lookup_(hotkeys::HotkeyName::capture);
    in.pasteLast = lookup_(hotkeys::HotkeyName::pasteLast);
  }
  state_ = TryItCardState::build(in);
  instruction_->setText(QString::fromStdString(state_.instruction));
  pill_->setText(QString::fromStdString(state_.pillText));
  pill_->setTone(state_.pillTone);
  pill_->setLineLimit(state_.pillLineLimit);
  pill_->setProminent(state_.pillProminent);
  pasteLine_->setVisible(state_.showsPasteLine);
  pasteLastHint_->setVisible(state_.pasteLastHint.has_value());
  pasteLastHint_->setText(QString::fromStdString(state_.pasteLastHint.value_or(std::string())));
}

}  // namespace tarvo
