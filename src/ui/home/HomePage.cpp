/*
 * Carries the user's actions to the model, the preferences or the Hub's selection, and draws the
 * page from the model's values. The model's change signal leads to render, which builds both view
 * states afresh and then brings the two sheets into line with the model. An action therefore opens
 * or closes a sheet by setting a value on the model, and the sync methods do the rest. The model
 * is made at the first show, so methods that may run earlier check for it.
 */
#include "ui/home/HomePage.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "history/CaptureStore.h"
#include "platform/hotkeys/Hotkeys.h"
#include "platform/prefs/Preferences.h"
#include "ui/home/HomeView.h"
#include "ui/home/UsageTiles.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"
#include "ui/state/HubWindowEvents.h"

namespace tarvo {
namespace {

// The confirmation's card: title, message, "Delete all" and "Cancel".
QWidget* clearAllCard(std::function<void()> deleteAll, std::function<void()> cancel) {
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("clearAllConfirm"));
  card->setMinimumWidth(340);
  card->setMaximumWidth(420);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);
  auto* title = new TextBlock(QStringLiteral("Delete all saved captures?"), card);
  title->setFont(uiFont(13, QFont::Bold));
  title->setColour(Theme::home::text);
  title->setHeading(true);
  // The folder named whole, as the help page names it, and on one line.
  const QString folder = QStringLiteral("~/Library/Application Support/Tarvo/captures");
  const QString sentence = QStringLiteral("This deletes every file under %1. It cannot be undone.");
  auto* message = new TextBlock(sentence.arg(TextBlock::keptWhole(folder)), card);
  // The accessible name takes the plain path, while the shown text takes the one that keptWhole
  // prepared.
  message->setAccessibleName(sentence.arg(folder));
  message->setFont(uiFont(12));
  message->setColour(Theme::home::secondaryText);
  column->addWidget(title);
  column->addWidget(message);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancelButton = new HomeButton(QStringLiteral("Cancel"), HomeButtonStyle::Kind::secondary, card);
  cancelButton->setObjectName(QStringLiteral("cancel"));
  auto* deleteButton = new HomeButton(QStringLiteral("Delete all"), HomeButtonStyle::Kind::destructive, card);
  deleteButton->setObjectName(QStringLiteral("deleteAll"));
  // With the card as context object, both callbacks are dropped when the card is destroyed.
  QObject::connect(cancelButton, &QAbstractButton::clicked, card, std::move(cancel));
  QObject::connect(deleteButton, &QAbstractButton::clicked, card, std::move(deleteAll));
  buttons->addWidget(deleteButton);
  buttons->addWidget(cancelButton);
  column->addSpacing(6);
  column->addLayout(buttons);
  return card;
}

}  // namespace

HomePage::HomePage(HubSelection& selection, const HubServices& services,
                   std::optional<std::string> seededExpanded, QWidget* parent)
    : QWidget(parent), selection_(selection), services_(services), expandedID_(std::move(seededExpanded)) {
  setObjectName(QStringLiteral("homePage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The view looks up shortcuts through this function, which reads the preferences on each call
  // and so gives the stored value of that moment.
  view_ = new HomeView(
      [this](hotkeys::HotkeyName name) -> std::optional<hotkeys::Shortcut> {
        return hotkeys::currentShortcut(name, services_.preferences);
      },
      this);
  connect(view_, &HomeView::actionTriggered, this, &HomePage::act);
  column->addWidget(view_);

  // Before the page's first show there is no model and both handlers do nothing; showEvent starts
  // it then.
  connect(&services_.hubWindow, &HubWindowEvents::shown, this, [this] {
    if (model_) model_->start();
  });
  connect(&services_.hubWindow, &HubWindowEvents::willClose, this, [this] {
    if (model_) model_->stop();
  });
}

// Makes the model and its tiles once and returns at once afterwards. The change signal is
// connected before the caller starts the model, so that no change goes undrawn.
void HomePage::ensureModel() {
  if (model_) return;
  model_ = std::make_unique<HomeModel>(nullptr, true, services_);
  connect(model_.get(), &HomeModel::changed, this, &HomePage::render);
  tiles_ = new UsageTiles(model_->usage());
  view_->setTiles(tiles_);
}

void HomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, as when a minimised window is restored.
  // hideEvent passes over them too, so start and stop stay paired.
  if (event->spontaneous()) return;
  ensureModel();
  render();
  model_->start();
}

void HomePage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous() || !model_) return;
  model_->stop();
}

void HomePage::render() {
  if (!model_) return;
  const HomeModel& m = *model_;
  if (tiles_) tiles_->setHotkey(m.captureShortcut());
  view_->render(HomePageState::build(m), RecentActivityState::build(m, expandedID_));
  syncConfirmation();
  syncCardSheet();
}

// The section is set before the switch, so that it is in place for whatever reacts to the new
// selection.
void HomePage::openSettings(SettingsSection section) {
  selection_.setPendingSettingsSection(section);
  selection_.setCurrent(HubSection::settings);
}

// Returns null without a model, for an unknown id and for a row that has no capture. Use the
// pointer before the next refresh, which may replace the entries it leads into.
const SavedCapture* HomePage::captureOfRow(const std::string& rowID) const {
  if (!model_) return nullptr;
  for (const ActivityRow& row : model_->entries())
    if (row.id == rowID && row.capture) return &*row.capture;
  return nullptr;
}

void HomePage::act(const HomeViewAction& action) {
  if (!model_) return;
  using K = HomeViewAction::Kind;
  switch (action.kind) {
    // For sign-in, the card and its button lead to the same section. Otherwise the card opens the
    // permissions section, and the button the desktop's accessibility pane.
    case K::cardTapped:
      openSettings(action.control == HomeControl::signIn ? SettingsSection::account
                                                         : SettingsSection::permissions);
      return;
    case K::controlTapped:
      if (action.control == HomeControl::signIn) {
        openSettings(SettingsSection::account);
      } else {
        openAccessibilityPane();
      }
      return;
    case K::quietButton:
      switch (action.quiet) {
        case HomeQuietAction::presentScreenRecordingCard:
          model_->setPresentedCard(PermissionCard::screenRecording);
          return;
        case HomeQuietAction::presentChromeCard:
          model_->setPresentedCard(PermissionCard::chrome);
          return;
        case HomeQuietAction::openScreenRecordingPane:
          openScreenRecordingPane();
          return;
        case HomeQuietAction::openPermissions:
          openSettings(SettingsSection::permissions);
          return;
        case HomeQuietAction::none:
          return;
      }
      return;
    case K::dismissGuide:
      // The preference stores the dismissal; the model is told as well, so that the guide leaves
      // the page now.
      services_.preferences.set("homeFirstRunGuideDismissed", true);
      model_->setFirstRunGuideDismissed(true);
      return;
    case K::activity:
      break;
  }
  // The other kinds have returned by here. An activity action must come with its activity part
  // set.
  const RecentActivityAction& a = *action.activity;
  using A = RecentActivityAction::Kind;
  switch (a.kind) {
    case A::toggleRow:
      // One row at most is expanded: with "a" open, toggling "a" leaves none and toggling "b"
      // leaves "b". The model does not hold this id, so the page redraws itself.
      expandedID_ = expandedID_ == a.rowID ? std::nullopt : std::optional(a.rowID);
      render();
      return;
    case A::copy:
      if (const SavedCapture* capture = captureOfRow(a.rowID))
        model_->copyToPasteboard(*capture, services_.pasteboard);
      return;
    case A::deleteCapture:
      if (const SavedCapture* capture = captureOfRow(a.rowID)) {
        CaptureStore::deleteCapture(*capture);
        model_->refresh();
      }
      return;
    case A::openScreenRecordingPane:
      openScreenRecordingPane();
      return;
    case A::confirmClearAll:
      model_->setShowingClearAllConfirm(true);
      return;
  }
}

// As the Settings row and the set-up card do: the desktop's support on, then its settings.
void HomePage::openAccessibilityPane() {
  services_.permissions.requestAccessibility();
  services_.permissions.openAccessibilityPane();
}

void HomePage::openScreenRecordingPane() {
  if (services_.permissions.hasScreenRecordingPane()) services_.permissions.openScreenRecordingPane();
}

void HomePage::closeCard() {
  if (!model_) return;
  model_->setPresentedCard(std::nullopt);
  // Permissions granted in the card show now, not at the next tick.
  model_->refresh();
}

// cardShown_ remembers the card last put up, so a render without a change of card returns early.
// Going from one card to another closes the first sheet before the second is presented.
void HomePage::syncCardSheet() {
  const std::optional<PermissionCard> wanted = model_ ? model_->presentedCard() : std::nullopt;
  if (wanted == cardShown_) return;
  cardSheet_.close();
  cardShown_ = wanted;
  if (!wanted) return;
  // The card closes itself; the sheet has no dismissal of its own.
  cardSheet_.hold(services_.cards.present(this, *wanted, [this] { closeCard(); }));
}

// The holder itself tells whether the confirmation is up, so repeated renders neither stack a
// second one nor close one twice.
void HomePage::syncConfirmation() {
  const bool showing = model_ && model_->showingClearAllConfirm();
  if (showing == bool(confirm_)) return;
  if (!showing) {
    confirm_.close();
    return;
  }
  // Shared by the Cancel button and the overlay's own dismissal. It only clears the flag; the
  // render that follows closes the sheet.
  auto close = [this] {
    if (model_) model_->setShowingClearAllConfirm(false);
  };
  QWidget* card = clearAllCard(
      [this] {
        if (!model_) return;
        // The refresh comes last so that the model reads the folder after it was emptied.
        model_->setShowingClearAllConfirm(false);
        CaptureStore::deleteAll(services_.home.capturesFolder());
        model_->refresh();
      },
      close);
  confirm_.hold(new SheetOverlay(window(), card, SheetOverlay::Dismiss::escapeOrClose, close));
  confirm_->present();
}

}  // namespace tarvo
