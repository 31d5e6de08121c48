#pragma once
// A permission card shown as a sheet over a window. The sheet builds the card's model when it is
// made (a new one per presentation) and closes by calling `onClose`; the presenting page then
// forgets its presented card and reads the permissions again.
//
// Hosting (home and settings pages):
//   sheet_.hold(presentPermissionCard(page, PermissionCard::chrome, services, [this] { ...re-read... }));
// The sheet removes itself before `onClose` runs. It lies on the window, which outlives the page, and
// `onClose` reaches the page: the page keeps it in a SheetHolder, which deletes it with the page.
#include <functional>
#include <memory>

#include <QWidget>

#include "ui/home/ChromeSheetModel.h"
#include "ui/home/ScreenRecordingSheetModel.h"
#include "ui/state/PermissionCard.h"

namespace tarvo {

class MainExecutor;
class PreferenceDomain;
class SheetOverlay;

// What the cards act through. Every reference outlives the sheets.
struct PermissionCardServices {
  PreferenceDomain& preferences;
  MainExecutor& main;
  // Runs a job off the GUI thread.
  std::function<void(std::function<void()>)> spawn;
  std::function<bool()> screenRecordingGranted;  // never prompts
  std::function<void()> requestScreenRecording;
  std::function<void()> openScreenRecordingPane;     // empty: there is none
  std::function<ChromeJSCheckResult()> checkChrome;  // blocks (bounded); run by `spawn`
  std::function<void()> openAutomationPane;          // empty: the card offers no settings button
};

class ScreenRecordingCardContent;
class ChromeCardContent;

// The card with 28 of padding around it. Found as "permissionCardSheet".
class PermissionCardSheet final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 28;

  PermissionCardSheet(PermissionCard card, PermissionCardServices services, std::function<void()> onClose,
                      QWidget* parent = nullptr);
  ~PermissionCardSheet() override;

  PermissionCard card() const { return card_; }
  ChromeSheetModel* chromeModel() const { return chrome_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();

  PermissionCard card_;
  std::unique_ptr<ScreenRecordingSheetModel> screenRecording_;
  ChromeSheetModel* chrome_ = nullptr;  // a child
  ScreenRecordingCardContent* screenRecordingView_ = nullptr;
  ChromeCardContent* chromeView_ = nullptr;
};

// Shows `card` as a sheet over `host`'s window; Escape and the backdrop do nothing.
SheetOverlay* presentPermissionCard(QWidget* host, PermissionCard card, PermissionCardServices services,
                                    std::function<void()> onClose);

}  // namespace tarvo
