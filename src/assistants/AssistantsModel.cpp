#include "assistants/AssistantsModel.h"

#include <algorithm>
#include <mutex>

#include "account/KeychainStore.h"
#include "assistants/WindowPicture.h"
#include "platform/prefs/Preferences.h"
#include "support/Crypto.h"
#include "support/Text.h"

namespace tarvo {

namespace {

std::vector<AssistantGrant> loadGrants() {
  std::lock_guard lock(AssistantGrant::storeLock());
  auto stored = AssistantGrant::loadAll();
  if (stored.which != AssistantGrant::Stored::Case::list) return {};
  return std::move(stored.grants);
}

}  // namespace

AssistantsModel::AssistantsModel()
    : grants_(loadGrants()),
      masterSwitchEnabled_(AssistantGrant::isMasterSwitchEnabled()),
      windowPictureEnabled_(WindowPicture::isEnabled()) {}

void AssistantsModel::setMasterSwitchEnabled(bool enabled) {
  publish(Field::masterSwitchEnabled, masterSwitchEnabled_, enabled);
}

void AssistantsModel::setIsAddingAssistant(bool adding) {
  publish(Field::isAddingAssistant, isAddingAssistant_, adding);
  if (adding && addError_) publish(Field::addError, addError_, std::optional<std::string>());
}

void AssistantsModel::setNewAssistantName(std::string name) {
  publish(Field::newAssistantName, newAssistantName_, std::move(name));
}

void AssistantsModel::clearJustIssued() {
  publish(Field::justIssued, justIssued_, std::optional<Issued>());
}

void AssistantsModel::refresh() {
  publish(Field::grants, grants_, loadGrants());
  publish(Field::masterSwitchEnabled, masterSwitchEnabled_, AssistantGrant::isMasterSwitchEnabled());
  publish(Field::windowPictureEnabled, windowPictureEnabled_, WindowPicture::isEnabled());
}

void AssistantsModel::setWindowPictureEnabled(bool enabled) {
  publish(Field::windowPictureEnabled, windowPictureEnabled_, enabled);
  Preferences::standard().set(kWindowPictureEnabledKey, enabled);
}

void AssistantsModel::confirmAdd() {
  const std::string name = text::trimWhitespaceAndNewlines(newAssistantName_);
  if (name.empty()) return;

  const auto fail = [this] {
    publish(Field::addError, addError_, std::optional<std::string>(std::string(kAddFailedText)));
    refresh();
  };

  // Before anything is created, so a failing random source leaves no trace.
  const std::optional<std::string> token = AssistantGrant::generateToken();
  if (!token) return fail();

  auto& defaults = Preferences::standard();
  const auto switchBefore = defaults.value(kAssistantsEnabledKey);
  const AssistantGrant grant = AssistantGrant::create(name);
  const auto saved = loadGrants();
  const bool isSaved =
      std::any_of(saved.begin(), saved.end(), [&](const auto& g) { return g.id == grant.id; });
  if (!isSaved) return fail();

  const KeychainStore item(keychain_items::assistantCredential, grant.id);
  const bool written = item.write(*token);
  const KeychainRead back = written ? item.read() : KeychainRead::missing();
  if (!back.isValue() || !crypto::constantTimeEqual(back.text(), *token)) {
    AssistantGrant::remove(grant.id);  // drops the grant and whatever item was written
    // The first grant turned the master switch on; put it back as it was.
    if (switchBefore) {
      defaults.set(kAssistantsEnabledKey, *switchBefore);
    } else {
      defaults.remove(kAssistantsEnabledKey);
    }
    return fail();
  }

  if (addError_) publish(Field::addError, addError_, std::optional<std::string>());
  publish(Field::isAddingAssistant, isAddingAssistant_, false);
  publish(Field::justIssued, justIssued_, std::optional<Issued>(Issued{name, *token}));
  refresh();
}

}  // namespace tarvo
