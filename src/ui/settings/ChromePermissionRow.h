#pragma once
// The permissions section's last row: how reading Chrome stands (pill, failure line, the check's
// message), the "Check" button, "Set up Chrome" when there is something to set up, and the
// settings button when the check found the connection refused. Draws the settings model; holds no
// state. Found as "chromeRow"; its parts as "pill", "check", "checkSpinner", "setUpChrome",
// "chromeFailure", "chromeExplanation", "chromeMessage" and "openSettings".
#include <functional>

#include <QWidget>

namespace tarvo {

class HomeButton;
class SettingsModel;
class Spinner;
class StatusPill;
class TextBlock;

class ChromePermissionRow final : public QWidget {
  Q_OBJECT
 public:
  // `openSettings` empty: the desktop has no place to allow the connection, so no button.
  ChromePermissionRow(SettingsModel& model, std::function<void()> onSetUp, std::function<void()> openSettings,
                      QWidget* parent = nullptr);

 private:
  void redraw();

  SettingsModel& model_;
  bool canOpenSettings_;
  StatusPill* pill_;
  HomeButton* check_;
  Spinner* spinner_;
  HomeButton* setUp_;
  TextBlock* failure_;
  TextBlock* message_;
  HomeButton* openSettings_;
};

}  // namespace tarvo
