#include "ui/home/PermissionCardSheet.h"

#include <thread>

#include <QPointer>
#include <QVBoxLayout>

#include "platform/chrome/ScriptRunner.h"
#include "platform/prefs/Preferences.h"
#include "platform/screen/Screen.h"
#include "platform/workspace/Workspace.h"
#include "support/MainExecutor.h"
#include "ui/home/ChromeCardContent.h"
#include "ui/home/ScreenRecordingCardContent.h"
#include "ui/shared/containers/SheetOverlay.h"

namespace tarvo {

PermissionCardServices PermissionCardServices::live(std::shared_ptr<screen::Screen> screen,
                                                    std::shared_ptr<chrome::ScriptRunner> runner,
                                                    Workspace& workspace) {
  return PermissionCardServices{
      .preferences = Preferences::standard(),
      .main = MainExecutor::shared(),
      .spawn = [](std::function<void()> job) { std::thread(std::move(job)).detach(); },
      .screenRecordingGranted = [screen] { return screen->preflightScreenCapture(); },
      .requestScreenRecording = [screen] { screen->requestScreenCapture(); },
      .openScreenRecordingPane = nullptr,
      .checkChrome = [runner, &workspace] { return ChromeCapture::checkJavaScriptAccess(runner, workspace); },
      .openAutomationPane = nullptr,
  };
}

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
      screenRecordingView_->onAllow = [this] { screenRecording_->allow(); };
      screenRecordingView_->onNotNow = [this] { screenRecording_->notNow(); };
      layout->addWidget(screenRecordingView_);
      break;
    }
    case PermissionCard::chrome: {
      chrome_ = std::make_unique<ChromeSheetModel>(
          ChromeSheetModel::Services{
              .preferences = services.preferences,
              .main = services.main,
              .spawn = services.spawn,
              .runCheck = services.checkChrome,
              .openAutomationPane = services.openAutomationPane,
          },
          onClose);
      chromeView_ = new ChromeCardContent(this);
      chromeView_->onCheck = [this] { chrome_->check(); };
      chromeView_->onNotNow = [this] { chrome_->notNow(); };
      chromeView_->onOpenSettings = [this] { chrome_->openAutomationPane(); };
      chrome_->onChange = [this] { render(); };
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

void PermissionCardSheet::render() {
  if (screenRecordingView_) {
    const bool granted =
        screenRecording_->screenRecordingGranted && screenRecording_->screenRecordingGranted();
    screenRecordingView_->render(buildScreenRecordingCardState(granted));
  }
  if (chromeView_) chromeView_->render(chrome_->state());
}

SheetOverlay* presentPermissionCard(QWidget* host, PermissionCard card, PermissionCardServices services,
                                    std::function<void()> onClose) {
  auto overlay = std::make_shared<QPointer<SheetOverlay>>();
  auto close = [overlay, onClose = std::move(onClose)] {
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
