#pragma once
// The settings page's assistants section: the master switch ("masterSwitch", disabled while no
// assistant is approved), the window-picture switch ("windowPicture") with its caption, one
// AssistantRow per grant or the line "No assistants added yet." ("empty"), and "Add assistant…"
// ("addAssistant"). It makes its own AssistantsModel from the Hub's services, a child it keeps for
// as long as it lives, and refreshes it each time it is shown. The add sheet and the one-time token sheet are
// overlays of its window; any dismissal of the token sheet is Done, and the token is never shown again.
// Until then the token sheet holds the page: the Hub switches to no other section under it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "assistants/AssistantGrant.h"
#include "ui/shared/containers/SheetHolder.h"
#include "ui/state/CopiedMark.h"
#include "ui/state/HubServices.h"

class QAbstractButton;
class QVBoxLayout;

namespace tarvo {

class AddAssistantSheet;
class AssistantsModel;
class IssuedTokenSheet;
class TextBlock;

class AssistantsPage final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kCaptionPoints = 11.5;

  struct Switches {
    bool masterEnabled;  // the control, not the setting
    bool masterOn;
    bool windowPictureOn;
    bool showsEmptyLine;
    friend bool operator==(const Switches&, const Switches&) = default;
  };
  static Switches switches(const AssistantsModel& model);

  // `bridgePath` gives the tarvo-mcp path for the snippet, asked afresh each time it is used; none
  // when it cannot be written there. The services' scheduler times the token sheet's "Copied".
  explicit AssistantsPage(const HubServices& services,
                          std::function<std::optional<std::string>()> bridgePath = {},
                          QWidget* parent = nullptr);

  AssistantsModel& model() { return *model_; }
  SheetOverlay* addSheet() const { return addSheet_.get(); }
  SheetOverlay* tokenSheet() const { return tokenSheet_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleSync();
  void sync();
  void rebuildRows();
  void syncSheets();
  void copySnippet();

  pasteboard::Pasteboard& pasteboard_;
  PreferenceDomain& preferences_;
  std::function<std::optional<std::string>()> bridgePath_;
  AssistantsModel* model_ = nullptr;
  QAbstractButton* master_;
  QAbstractButton* windowPicture_;
  QVBoxLayout* rows_;
  TextBlock* empty_;
  SheetHolder addSheet_;  // on the window; the sheets go with the page
  AddAssistantSheet* addContent_ = nullptr;
  SheetHolder tokenSheet_;
  QPointer<IssuedTokenSheet> tokenContent_;
  std::string tokenSheetKey_;  // what a copy from the token sheet now shown marks
  int tokenSheetsShown_ = 0;
  CopiedMark copied_;
  std::optional<std::vector<AssistantGrant>> shownGrants_;
  bool syncQueued_ = false;
};

}  // namespace tarvo
