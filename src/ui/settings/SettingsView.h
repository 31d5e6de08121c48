#pragma once
// The Hub's settings page: a header and six titled sections (Hotkey, Account, Assistants,
// Permissions, General, "Your last 30 captures") in one scrolling column. Every control writes
// its setting at once. While the page is on screen its model re-reads the permissions every 2 s;
// a section another part of the application asked for is scrolled to once. Found as "settings";
// the scroll area as "scroll", the sections as "section:<title>".
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "ui/settings/SettingsModel.h"
#include "ui/shared/containers/SheetHolder.h"
#include "ui/signin/SignInEnvironment.h"
#include "ui/state/HubServices.h"
#include "ui/state/PermissionCard.h"
#include "ui/state/SettingsSection.h"

class QComboBox;
class QLabel;
class QPropertyAnimation;
class QScrollArea;

namespace tarvo {

class AccountSection;
class HomeButton;
class HubSelection;
class PermissionRow;
class SettingsSectionBox;
class ShortcutControls;
class TextBlock;
class ToggleSwitch;
class UpdateChecking;

class SettingsView final : public QWidget {
  Q_OBJECT
 public:
  // Seconds the account section waits for its load.
  static constexpr double kAccountLoadDeadline = 15;

  SettingsView(HubSelection& selection, const HubServices& services, QWidget* parent = nullptr);

  SettingsModel& model() const { return *model_; }
  AccountSection& accountSection() const { return *account_; }
  QScrollArea* scrollArea() const { return scroll_; }
  SettingsSectionBox* box(SettingsSection section) const;

  // Glides the section's box to the top of the visible area; `chrome` means the permissions box.
  void scroll(SettingsSection section);
  // Scrolls to the selection's pending section, if any, and clears it.
  void scrollToPendingSection();
  // A scroll to a section is still under way.
  bool isScrolling() const;
  void presentCard(PermissionCard card);
  void closeCard();
  std::optional<PermissionCard> presentedCard() const { return presentedCard_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeHotkeyRows();
  QWidget* makePermissions();
  QWidget* makeGeneral();
  QWidget* makeFigures();
  void redraw();
  void applyColours();

  HubSelection& selection_;
  HubServices services_;
  SettingsModel* model_;  // a child
  std::optional<PermissionCard> presentedCard_;
  SheetHolder sheet_;  // the card, which goes with the page
  std::map<SettingsSection, SettingsSectionBox*> boxes_;

  QScrollArea* scroll_ = nullptr;
  QPropertyAnimation* scrollAnimation_ = nullptr;
  QPointer<SettingsSectionBox> scrollTarget_;
  AccountSection* account_ = nullptr;
  PermissionRow* accessibilityRow_ = nullptr;
  PermissionRow* screenRecordingRow_ = nullptr;
  ToggleSwitch* readScreens_ = nullptr;
  TextBlock* screenWarning_ = nullptr;
  HomeButton* screenSetUp_ = nullptr;
  ToggleSwitch* launchAtLogin_ = nullptr;
  ToggleSwitch* showInDock_ = nullptr;
  QComboBox* outputMode_ = nullptr;
  QComboBox* retention_ = nullptr;
  HomeButton* checkForUpdates_ = nullptr;
  QLabel* p90Line_ = nullptr;
  std::vector<QLabel*> figures_;
};

}  // namespace tarvo
