#pragma once
// The model behind the settings page's assistants section: the approved assistants, the master
// switch, the window-picture switch, the add-assistant sheet and the token just issued, which the
// page shows once. GUI thread only. Every change of a published field is signalled once made.
// Token items are written and deleted on the model's own worker, never on the GUI thread; the
// results come back through the executor the model is handed.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "assistants/AssistantGrant.h"
#include "support/SerialWorker.h"

namespace tarvo {

class MainExecutor;
class PreferenceDomain;

class AssistantsModel final : public QObject {
  Q_OBJECT
 public:
  struct Issued {
    std::string name;
    std::string token;
    bool operator==(const Issued&) const = default;
  };

  // Shown in the add sheet when nothing could be issued.
  static constexpr std::string_view kAddFailedText =
      "Couldn't add the assistant because its token could not be stored securely. Try again.";

  // `main` runs the worker's results on the GUI thread; `preferences` holds the grants and the
  // switches. Both outlive the model.
  AssistantsModel(MainExecutor& main, PreferenceDomain& preferences, QObject* parent = nullptr);
  // Waits for a secrets call in flight (a few seconds at most); its result is then dropped.
  ~AssistantsModel() override;

  const std::vector<AssistantGrant>& grants() const { return grants_; }
  bool masterSwitchEnabled() const { return masterSwitchEnabled_; }
  bool windowPictureEnabled() const { return windowPictureEnabled_; }
  bool isAddingAssistant() const { return isAddingAssistant_; }
  const std::string& newAssistantName() const { return newAssistantName_; }
  const std::optional<Issued>& justIssued() const { return justIssued_; }
  const std::optional<std::string>& addError() const { return addError_; }

  // What the page writes directly.
  void setMasterSwitchEnabled(bool enabled);  // publishes the flag, then stores it
  void setIsAddingAssistant(bool adding);
  void setNewAssistantName(std::string name);
  void clearJustIssued();

  // Re-reads the grant list, the master switch and the window-picture switch.
  void refresh();
  // Publishes the flag, then stores it.
  void setWindowPictureEnabled(bool enabled);
  // Issues a token to a new assistant named by the trimmed `newAssistantName`: only when its grant
  // was saved and its token item reads back equal; otherwise nothing stays and `addError` is set.
  // The outcome is published later, once the token item is stored; a confirmation while one is
  // being stored is ignored.
  void confirmAdd();
  // A grant row's remove action: AssistantGrant::remove off the GUI thread, then refresh.
  void removeGrant(std::string id);
  // A token item is being stored or a grant removed.
  bool isWorking() const { return working_ > 0; }

 signals:
  void changed();

 private:
  template <class T>
  void publish(T& slot, T value) {
    slot = std::move(value);
    emit changed();
  }
  void failAdd();
  // Runs `work` on the worker, then `done` on the GUI thread unless the model is gone by then.
  void inBackground(std::function<bool()> work, std::function<void(AssistantsModel&, bool)> done);

  MainExecutor& main_;
  PreferenceDomain& preferences_;
  std::vector<AssistantGrant> grants_;
  bool masterSwitchEnabled_ = false;
  bool windowPictureEnabled_ = true;
  bool isAddingAssistant_ = false;
  std::string newAssistantName_;
  std::optional<Issued> justIssued_;
  std::optional<std::string> addError_;
  bool adding_ = false;
  int working_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<SerialWorker> worker_;  // made on first use
};

}  // namespace tarvo
