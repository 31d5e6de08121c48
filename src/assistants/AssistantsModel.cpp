#include "assistants/AssistantsModel.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "assistants/WindowPicture.h"
#include "core/KeychainStore.h"
#include "platform/prefs/Preferences.h"
#include "support/Crypto.h"
#include "support/MainExecutor.h"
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

AssistantsModel::~AssistantsModel() {
  worker_.reset();
}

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

void AssistantsModel::failAdd() {
  publish(Field::addError, addError_, std::optional<std::string>(std::string(kAddFailedText)));
  refresh();
}

void AssistantsModel::inBackground(std::function<bool()> work,
                                   std::function<void(AssistantsModel&, bool)> done) {
  if (!worker_) worker_ = std::make_unique<SerialWorker>();
  ++working_;
  worker_->enqueue(
      [this, alive = std::weak_ptr<bool>(alive_), work = std::move(work), done = std::move(done)] {
        const bool result = work();
        MainExecutor::shared().post([this, alive, result, done] {
          if (alive.expired()) return;  // the page and its model are gone
          --working_;
          done(*this, result);
        });
      });
}

void AssistantsModel::confirmAdd() {
  const std::string name = text::trimWhitespaceAndNewlines(newAssistantName_);
  if (name.empty() || adding_) return;

  // Before anything is created, so a failing random source leaves no trace.
  const std::optional<std::string> token = AssistantGrant::generateToken();
  if (!token) return failAdd();

  const auto switchBefore = Preferences::standard().value(kAssistantsEnabledKey);
  const AssistantGrant grant = AssistantGrant::create(name);
  const auto saved = loadGrants();
  const bool isSaved =
      std::any_of(saved.begin(), saved.end(), [&](const auto& g) { return g.id == grant.id; });
  if (!isSaved) return failAdd();

  adding_ = true;
  inBackground(
      [id = grant.id, token = *token, switchBefore] {
        const KeychainStore item(keychain_items::assistantCredential, id);
        const bool written = item.write(token);
        const KeychainRead back = written ? item.read() : KeychainRead::missing();
        if (back.isValue() && crypto::constantTimeEqual(back.text(), token)) return true;
        AssistantGrant::remove(id);  // drops the grant and whatever item was written
        // The first grant turned the master switch on; put it back as it was.
        auto& defaults = Preferences::standard();
        if (switchBefore) {
          defaults.set(kAssistantsEnabledKey, *switchBefore);
        } else {
          defaults.remove(kAssistantsEnabledKey);
        }
        return false;
      },
      [name, token = *token](AssistantsModel& self, bool stored) {
        self.adding_ = false;
        if (!stored) return self.failAdd();
        if (self.addError_) self.publish(Field::addError, self.addError_, std::optional<std::string>());
        self.publish(Field::isAddingAssistant, self.isAddingAssistant_, false);
        self.publish(Field::justIssued, self.justIssued_, std::optional<Issued>(Issued{name, token}));
        self.refresh();
      });
}

void AssistantsModel::removeGrant(std::string id) {
  inBackground(
      [id = std::move(id)] {
        AssistantGrant::remove(id);
        return true;
      },
      [](AssistantsModel& self, bool) { self.refresh(); });
}

}  // namespace tarvo
