#pragma once
// The Hub's settings page: a header and six titled sections (Hotkey, Account, Assistants,
// Permissions, General, "Your last 30 captures") in one scrolling column. Every control writes
// its setting at once. While the page is on screen its model re-reads the permissions every 2 s;
// a section another part of the application asked for is scrolled to once. Found as "settings";
// the scroll area as "scroll", the sections as "section:<title>".
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "support/NotificationCenter.h"
#include "ui/home/PermissionCard.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsSection.h"
#include "ui/signin/SignInEnvironment.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollArea;

namespace tarvo {

class AccountSection;
class HotkeyRowModel;
class HubSelection;
class PermissionRow;
class SettingsSectionBox;
class SheetOverlay;
class ShortcutControls;
class TextBlock;
class UpdateChecking;

class SettingsView final : public QWidget {
  Q_OBJECT
 public:
  struct Environment {
    SettingsModel::Environment model;
    SignInEnvironment signIn;
    double accountLoadDeadline = 15;
    UpdateChecking* updater = nullptr;  // none: "Check for Updates…" stays disabled
    std::function<void()> requestAccessibility;
    std::function<void()> openAccessibilityPane;
    std::function<void()> openScreenRecordingPane;
    // None: the desktop has no place to allow Chrome's connection, so the row offers none.
    std::function<void()> openAutomationPane;
    // The application's shortcuts for the Hotkey section's rows; none: the section stays empty.
    std::shared_ptr<ShortcutControls> shortcuts;
    // The Assistants section's page; none: the section stays empty.
    std::function<QWidget*()> makeAssistants;
    // A permission card's content for the sheet; `close` ends the sheet. None: no sheet.
    std::function<QWidget*(PermissionCard, std::function<void()> close)> makeCardSheet;
    std::function<std::optional<std::int64_t>()> p90;  // timingsP90
    std::function<std::string()> versionLabel;         // versionLabel
    NotificationCenter* notifications = nullptr;       // the default centre
  };

  SettingsView(HubSelection& selection, Environment environment, QWidget* parent = nullptr);
  ~SettingsView() override;

  SettingsModel& model() const { return *model_; }
  AccountSection& accountSection() const { return *account_; }
  QScrollArea* scrollArea() const { return scroll_; }
  SettingsSectionBox* box(SettingsSection section) const;

  // Puts the section's box at the top of the visible area; `chrome` means the permissions box.
  void scroll(SettingsSection section);
  // Scrolls to the selection's pending section, if any, and clears it.
  void scrollToPendingSection();
  void presentCard(PermissionCard card);
  void closeCard();
  std::optional<PermissionCard> presentedCard() const { return presentedCard_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeHotkeyRows();
  QWidget* makePermissions();
  QWidget* makeGeneral();
  QWidget* makeFigures();
  void redraw();

  HubSelection& selection_;
  Environment env_;
  std::unique_ptr<SettingsModel> model_;
  std::vector<std::unique_ptr<HotkeyRowModel>> hotkeyModels_;  // outlive their rows: the page's children
  std::optional<PermissionCard> presentedCard_;
  QPointer<SheetOverlay> sheet_;
  std::map<SettingsSection, SettingsSectionBox*> boxes_;

  QScrollArea* scroll_ = nullptr;
  AccountSection* account_ = nullptr;
  PermissionRow* accessibilityRow_ = nullptr;
  PermissionRow* screenRecordingRow_ = nullptr;
  QCheckBox* readScreens_ = nullptr;
  TextBlock* screenWarning_ = nullptr;
  QPushButton* screenSetUp_ = nullptr;
  QCheckBox* launchAtLogin_ = nullptr;
  QCheckBox* showInDock_ = nullptr;
  QComboBox* outputMode_ = nullptr;
  QComboBox* retention_ = nullptr;
  QPushButton* checkForUpdates_ = nullptr;
  TextBlock* p90Line_ = nullptr;

  std::vector<NotificationCenter::Token> observers_;
};

}  // namespace tarvo
