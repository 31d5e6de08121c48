#pragma once
// The Chrome card: "Check" runs the DevTools check on a worker and shows its outcome; a check that
// settles the question saves Chrome's readiness and marks the card answered, and one that finds
// the tab readable closes the sheet. One check at a time. GUI thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "capture/ChromeCapture.h"

namespace tarvo {

class MainExecutor;
class PreferenceDomain;

inline constexpr std::string_view kChromeCardAnsweredKey = "chromeCardAnswered";

// What the card shows beyond its fixed texts.
struct ChromeCardState {
  bool checkShowsSpinner = false;
  bool checkEnabled = true;
  std::optional<std::string> pill;  // the last outcome's line
  bool showsOpenSettings = false;
  bool operator==(const ChromeCardState&) const = default;
};

// `canOpenSettings`: there is a settings place to open (none on Linux, so the button is not offered).
ChromeCardState buildChromeCardState(bool checkInFlight, const std::optional<std::string>& checkMessage,
                                     bool showsOpenSystemSettings, bool canOpenSettings);

class ChromeSheetModel final : public QObject {
  Q_OBJECT
 public:
  struct Services {
    PreferenceDomain& preferences;
    MainExecutor& main;
    // Runs a job off the GUI thread.
    std::function<void(std::function<void()>)> spawn;
    // Blocks (bounded); run by `spawn`.
    std::function<ChromeJSCheckResult()> runCheck;
    // Empty where there is no such settings place.
    std::function<void()> openAutomationPane;
  };

  ChromeSheetModel(Services services, std::function<void()> onClose, QObject* parent = nullptr);

  bool checkInFlight() const { return checkInFlight_; }
  const std::optional<std::string>& checkMessage() const { return checkMessage_; }
  bool showsOpenSystemSettings() const { return showsOpenSystemSettings_; }
  ChromeCardState state() const;

  void check();
  void notNow();
  void openAutomationPane();

 signals:
  // After every change of the three published values.
  void changed();

 private:
  void finish(const ChromeJSCheckResult& result);

  Services services_;
  std::function<void()> onClose_;
  bool checkInFlight_ = false;
  std::optional<std::string> checkMessage_;
  bool showsOpenSystemSettings_ = false;
  std::shared_ptr<int> alive_ =
      std::make_shared<int>(0);  // a check that ends after the model drops its result
};

}  // namespace tarvo
