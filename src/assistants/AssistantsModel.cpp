/*
 * Keeps the settings page's copy of the grants and switches, and signals each published change.
 * Quick preference reads and writes happen directly on the GUI thread, while work on token items
 * goes through inBackground: a job runs on the worker, and its result is posted back to the GUI
 * thread, where the fields are updated. Adding an assistant saves the grant first and stores its
 * token second, so a failure in the second step has to undo the first.
 */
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

// Absent and undecodable lists both show as no grants. The lock is released on return, before any
// further AssistantGrant call takes it.
std::vector<AssistantGrant> loadGrants(PreferenceDomain& preferences) {
  std::lock_guard lock(AssistantGrant::storeLock());
  auto stored = AssistantGrant::loadAll(preferences);
  if (stored.which != AssistantGrant::Stored::Case::list) return {};
  return std::move(stored.grants);
}

}  // namespace

AssistantsModel::AssistantsModel(MainExecutor& main, PreferenceDomain& preferences, QObject* parent)
    : QObject(parent),
      main_(main),
      preferences_(preferences),
      grants_(loadGrants(preferences)),
      masterSwitchEnabled_(AssistantGrant::isMasterSwitchEnabled(preferences)),
      windowPictureEnabled_(WindowPicture::isEnabled(preferences)) {}

AssistantsModel::~AssistantsModel() {
  // Jobs use `this` and main_, so the worker must end while the other members still exist. alive_
  // expires after that, and results still waiting in the executor are dropped.
  worker_.reset();
}

void AssistantsModel::setMasterSwitchEnabled(bool enabled) {
  publish(masterSwitchEnabled_, enabled);
  AssistantGrant::setMasterSwitchEnabled(preferences_, enabled);
}

void AssistantsModel::setIsAddingAssistant(bool adding) {
  publish(isAddingAssistant_, adding);
  // Opening the sheet clears the error of an earlier attempt; closing it leaves the error in
  // place.
  if (adding && addError_) publish(addError_, std::optional<std::string>());
}

void AssistantsModel::setNewAssistantName(std::string name) {
  publish(newAssistantName_, std::move(name));
}

void AssistantsModel::clearJustIssued() {
  publish(justIssued_, std::optional<Issued>());
}

void AssistantsModel::refresh() {
  publish(grants_, loadGrants(preferences_));
  publish(masterSwitchEnabled_, AssistantGrant::isMasterSwitchEnabled(preferences_));
  publish(windowPictureEnabled_, WindowPicture::isEnabled(preferences_));
}

void AssistantsModel::setWindowPictureEnabled(bool enabled) {
  publish(windowPictureEnabled_, enabled);
  preferences_.set(kWindowPictureEnabledKey, enabled);
}

void AssistantsModel::failAdd() {
  publish(addError_, std::optional<std::string>(std::string(kAddFailedText)));
  refresh();
}

void AssistantsModel::inBackground(std::function<bool()> work,
                                   std::function<void(AssistantsModel&, bool)> done) {
  if (!worker_) worker_ = std::make_unique<SerialWorker>();
  // Raised here and lowered in the posted result, both on the GUI thread, so the count needs no
  // lock.
  ++working_;
  worker_->enqueue(
      [this, alive = std::weak_ptr<bool>(alive_), work = std::move(work), done = std::move(done)] {
        const bool result = work();
        main_.post([this, alive, result, done] {
          // Checked on the thread that also destroys the model, so it can't expire between this
          // test and the use of `this`.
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

  // Read before create, which may turn the switch on. An empty optional means the key was absent,
  // which is not the same as a stored false.
  const auto switchBefore = preferences_.value(kAssistantsEnabledKey);
  const AssistantGrant grant = AssistantGrant::create(preferences_, name);
  const auto saved = loadGrants(preferences_);
  // create returns a grant even when saving failed, so only the re-read list shows whether it was
  // kept.
  const bool isSaved =
      std::any_of(saved.begin(), saved.end(), [&](const auto& g) { return g.id == grant.id; });
  if (!isSaved) return failAdd();

  // Set only after the early returns, because nothing but the completion below clears it.
  adding_ = true;
  inBackground(
      [&preferences = preferences_, id = grant.id, token = *token, switchBefore] {
        const KeychainStore item(keychain_items::assistantCredential, id);
        const bool written = item.write(token);
        // A write that reports success isn't enough: the item must also read back equal to the
        // token.
        const KeychainRead back = written ? item.read() : KeychainRead::missing();
        if (back.isValue() && crypto::constantTimeEqual(back.text(), token)) return true;
        AssistantGrant::remove(preferences, id);  // drops the grant and whatever item was written
        // The first grant turned the master switch on; put it back as it was.
        if (switchBefore) {
          preferences.set(kAssistantsEnabledKey, *switchBefore);
        } else {
          // With the key gone, the switch again takes its default from the list.
          preferences.remove(kAssistantsEnabledKey);
        }
        return false;
      },
      [name, token = *token](AssistantsModel& self, bool stored) {
        // Cleared before anything is published, so a slot that reacts to the change can confirm
        // again.
        self.adding_ = false;
        if (!stored) return self.failAdd();
        if (self.addError_) self.publish(self.addError_, std::optional<std::string>());
        self.publish(self.isAddingAssistant_, false);
        self.publish(self.justIssued_, std::optional<Issued>(Issued{name, token}));
        self.refresh();
      });
}

void AssistantsModel::removeGrant(std::string id) {
  inBackground(
      [&preferences = preferences_, id = std::move(id)] {
        AssistantGrant::remove(preferences, id);
        // The completion ignores this result and refreshes in either case.
        return true;
      },
      [](AssistantsModel& self, bool) { self.refresh(); });
}

}  // namespace tarvo
