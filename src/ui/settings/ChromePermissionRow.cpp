/*
 * Shows the state of Chrome access as the settings model reports it and starts a check on request.
 * The constructor builds every part once, including those that are often hidden; redraw then sets
 * text, visibility and enabled state from the model, once at the start and again on each changed
 * signal. A click on "Check" only calls the model, so the spinner and the result arrive through
 * that same signal. The other two buttons run callbacks given by the owner.
 */
#include "ui/settings/ChromePermissionRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "history/CaptureStatusText.h"
#include "support/PlatformTexts.h"
#include "ui/settings/SettingsModel.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/indicators/Spinner.h"
#include "ui/shared/indicators/StatusPill.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

ChromePermissionRow::ChromePermissionRow(SettingsModel& model, std::function<void()> onSetUp,
                                         std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), model_(model), canOpenSettings_(static_cast<bool>(openSettings)) {
  setObjectName(QStringLiteral("chromeRow"));
  auto* title = new TextBlock(qs(platformtexts::kChromeRowTitle));
  title->setObjectName(QStringLiteral("title"));
  title->setFont(uiFont(13));
  pill_ = new StatusPill({}, SettingsPillTone::neutral);

  // The button keeps its size while the spinner stands in for its label.
  check_ = new HomeButton(QStringLiteral("Check"), HomeButtonStyle::Kind::secondary);
  check_->setObjectName(QStringLiteral("check"));
  check_->setAccessibleName(QStringLiteral("Check"));
  // Measured while the label is still "Check"; redraw empties the text during a check, and without
  // this minimum the button would shrink.
  check_->setMinimumWidth(check_->sizeHint().width());
  spinner_ = new Spinner(Spinner::kSmall);
  spinner_->setObjectName(QStringLiteral("checkSpinner"));
  // A layout on the button itself centres the spinner over the place of the label.
  auto* onButton = new QHBoxLayout(check_);
  onButton->setContentsMargins(0, 0, 0, 0);
  onButton->addWidget(spinner_, 0, Qt::AlignCenter);
  connect(check_, &HomeButton::clicked, this, [this] { model_.runChromeCheck(); });

  setUp_ = new HomeButton(QStringLiteral("Set up Chrome"), HomeButtonStyle::Kind::secondary);
  setUp_->setObjectName(QStringLiteral("setUpChrome"));
  // The callback may be empty, and calling an empty std::function throws.
  connect(setUp_, &HomeButton::clicked, this, [action = std::move(onSetUp)] {
    if (action) action();
  });

  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(title, 1, Qt::AlignVCenter);
  line->addWidget(pill_, 0, Qt::AlignVCenter);
  line->addWidget(check_, 0, Qt::AlignVCenter);
  line->addWidget(setUp_, 0, Qt::AlignVCenter);

  auto caption = [](const char* name, const AppearanceColor& colour) {
    auto* text = new TextBlock;
    text->setObjectName(QString::fromLatin1(name));
    text->setFont(uiFont(11.5));
    text->setColour(colour);
    return text;
  };
  failure_ = caption("chromeFailure", Theme::signIn::caution);
  auto* explanation = caption("chromeExplanation", Theme::signIn::tertiaryText);
  // This caption is set once and not kept as a member, because redraw has nothing to change in it.
  explanation->setText(qs(platformtexts::kChromeCardTitle));
  message_ = caption("chromeMessage", Theme::signIn::caution);

  openSettings_ = new HomeButton(qs(platformtexts::kOpenSystemSettings), HomeButtonStyle::Kind::secondary);
  openSettings_->setObjectName(QStringLiteral("openSettings"));
  connect(openSettings_, &HomeButton::clicked, this, [action = std::move(openSettings)] {
    if (action) action();
  });

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  stack->addLayout(line);
  stack->addWidget(failure_);
  stack->addWidget(explanation);
  stack->addWidget(message_);
  stack->addWidget(openSettings_, 0, Qt::AlignLeft);

  // Connected before the first draw; without the direct call below, the row would stay blank until
  // the model next changed.
  connect(&model_, &SettingsModel::changed, this, &ChromePermissionRow::redraw);
  redraw();
}

void ChromePermissionRow::redraw() {
  pill_->setText(qs(model_.chromePillText()));
  pill_->setTone(model_.chromePillTone());

  const bool busy = model_.chromeCheckInFlight();
  // Disabled during a check, so a second click can't start another one from this row.
  check_->setEnabled(!busy);
  check_->setText(busy ? QString() : QStringLiteral("Check"));
  spinner_->setVisible(busy);

  const ChromeTileState& tile = model_.chromeTileState();
  setUp_->setVisible(tile.hasChromeLine(model_.chromeReadiness()));
  // A failure without a reason shows no line, since there would be no text to build. The case is
  // tested first, so reason() is read only in the failing case.
  const bool failing = tile.which() == ChromeTileState::Case::failing && !tile.reason().empty();
  failure_->setVisible(failing);
  failure_->setText(failing ? qs(chromeFailureText(tile.reason())) : QString());

  const auto& message = model_.chromeCheckMessage();
  // The text is cleared along with hiding, so no old message stays in the hidden widget.
  message_->setVisible(message.has_value());
  message_->setText(message ? qs(*message) : QString());
  // Needs both a callback from the owner and a check result that calls for the settings; either
  // alone leaves the button hidden.
  openSettings_->setVisible(canOpenSettings_ && model_.chromeCheckShowsOpenSystemSettings());
}

}  // namespace tarvo
