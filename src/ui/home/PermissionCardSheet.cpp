/*
 * Joins a permission card's model to its view in one widget and lays that widget over a window.
 * The constructor builds the pair for the chosen card; clicks go from the view to the model, and
 * render() carries the state back. The Chrome model asks for a render with `changed`, while the
 * screen recording card is read again when shown. A close starts in the model and passes through
 * the wrapper made in presentPermissionCard, which removes the overlay and then tells the caller.
 */
#include "ui/home/PermissionCardSheet.h"

#include <QPointer>
#include <QVBoxLayout>

#include "support/MainExecutor.h"
#include "ui/home/ChromeCardContent.h"
#include "ui/home/ScreenRecordingCardContent.h"
#include "ui/shared/containers/SheetOverlay.h"

namespace tarvo {

PermissionCardSheet::PermissionCardSheet(PermissionCard card, PermissionCardServices services,
                                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), card_(card) {
  setObjectName(QStringLiteral("permissionCardSheet"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  switch (card) {
    case PermissionCard::screenRecording: {
      screenRecording_ = std::make_unique<ScreenRecordingSheetModel>(ScreenRecordingSheetModel{
          .requestScreenRecording = services.requestScreenRecording,
          .screenRecordingGranted = services.screenRecordingGranted,
          .openPane = services.openScreenRecordingPane,
          .onClose = onClose,
          .preferences = &services.preferences,
      });
      screenRecordingView_ = new ScreenRecordingCardContent(this);
      // The model is a plain struct and no QObject, so lambdas forward the clicks, with the sheet
      // as context to end the connections along with it.
      connect(screenRecordingView_, &ScreenRecordingCardContent::allowClicked, this,
              [this] { screenRecording_->allow(); });
      connect(screenRecordingView_, &ScreenRecordingCardContent::notNowClicked, this,
              [this] { screenRecording_->notNow(); });
      layout->addWidget(screenRecordingView_);
      break;
    }
    case PermissionCard::chrome: {
      // Owned by the sheet as its QObject parent, unlike the other model, which a unique_ptr
      // holds.
      chrome_ = new ChromeSheetModel(
          ChromeSheetModel::Services{
              .preferences = services.preferences,
              .main = services.main,
              .spawn = services.spawn,
              .runCheck = services.checkChrome,
              .openAutomationPane = services.openAutomationPane,
          },
          onClose, this);
      chromeView_ = new ChromeCardContent(this);
      connect(chromeView_, &ChromeCardContent::checkClicked, chrome_, &ChromeSheetModel::check);
      connect(chromeView_, &ChromeCardContent::notNowClicked, chrome_, &ChromeSheetModel::notNow);
      connect(chromeView_, &ChromeCardContent::openSettingsClicked, chrome_,
              &ChromeSheetModel::openAutomationPane);
      connect(chrome_, &ChromeSheetModel::changed, this, &PermissionCardSheet::render);
      layout->addWidget(chromeView_);
      break;
    }
  }
  render();
}

PermissionCardSheet::~PermissionCardSheet() = default;

void PermissionCardSheet::showEvent(QShowEvent* event) {
  render();  // the screen permission is asked afresh whenever the card is drawn anew
  QWidget::showEvent(event);
}

// Only the chosen card's view was made, so one of the two branches runs.
void PermissionCardSheet::render() {
  if (screenRecordingView_) {
    // With no callback to ask, the permission counts as not granted.
    const bool granted =
        screenRecording_->screenRecordingGranted && screenRecording_->screenRecordingGranted();
    screenRecordingView_->render(buildScreenRecordingCardState(granted));
  }
  if (chromeView_) chromeView_->render(chrome_->state());
}

SheetOverlay* presentPermissionCard(QWidget* host, PermissionCard card, PermissionCardServices services,
                                    std::function<void()> onClose) {
  // The sheet needs its close callback before the overlay that holds the sheet exists, so the
  // callback shares a pointer that is filled in afterwards. QPointer turns null if the overlay is
  // deleted by someone else first.
  auto overlay = std::make_shared<QPointer<SheetOverlay>>();
  auto close = [overlay, onClose = std::move(onClose)] {
    // Deferred because the close is called from the model inside this very overlay; deleting at
    // once would destroy the sheet and this callback while they still run.
    if (*overlay) (*overlay)->deleteLater();
    if (onClose) onClose();
  };
  auto* sheet = new PermissionCardSheet(card, std::move(services), std::move(close));
  auto* shown = new SheetOverlay(host->window(), sheet, SheetOverlay::Dismiss::none);
  *overlay = shown;
  shown->present();
  return shown;
}

}  // namespace tarvo
