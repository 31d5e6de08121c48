/*
 * Shows the stored assistant settings and grants, and turns clicks into calls on the model. Data
 * runs one way: a control changes the model, the model emits changed, scheduleSync queues one
 * pass, and sync redraws switches, rows and sheets from what the model then holds. Sheets
 * therefore open and close because the model's state says so, not directly from a click. The two
 * sheets are put on the window rather than inside the page, and each is followed by a holder
 * member.
 */
#include "ui/settings/AssistantsPage.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "assistants/AssistantsModel.h"
#include "platform/pasteboard/Pasteboard.h"
#include "support/PlatformTexts.h"
#include "ui/settings/AddAssistantSheet.h"
#include "ui/settings/AssistantRow.h"
#include "ui/settings/ClientConfigurationSnippet.h"
#include "ui/settings/IssuedTokenSheet.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/buttons/ToggleSwitch.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

TextBlock* caption(const QString& text, const char* name) {
  auto* block = new TextBlock(text);
  block->setObjectName(QString::fromLatin1(name));
  block->setFont(uiFont(AssistantsPage::kCaptionPoints));
  block->setColour(Theme::signIn::tertiaryText);
  return block;
}

}  // namespace

AssistantsPage::Switches AssistantsPage::switches(const AssistantsModel& model) {
  // With no grants the master switch is disabled but still shows its stored position, since
  // masterOn is read regardless of masterEnabled.
  return {.masterEnabled = !model.grants().empty(),
          .masterOn = model.masterSwitchEnabled(),
          .windowPictureOn = model.windowPictureEnabled(),
          .showsEmptyLine = model.grants().empty()};
}

AssistantsPage::AssistantsPage(const HubServices& services,
                               std::function<std::optional<std::string>()> bridgePath, QWidget* parent)
    : QWidget(parent),
      pasteboard_(services.pasteboard),
      preferences_(services.preferences),
      bridgePath_(bridgePath ? std::move(bridgePath) : installedBridgePath),
      copied_(services.scheduler, [this] {
        // tokenContent_ is a QPointer, so a timer that ends after the sheet is deleted finds null.
        // Comparing keys keeps a mark made on sheet "1" from showing as "Copied" on sheet "2".
        if (tokenContent_) tokenContent_->setCopied(copied_.marked() == tokenSheetKey_);
      }) {
  setObjectName(QStringLiteral("assistants"));
  master_ = new ToggleSwitch(QStringLiteral("Allow assistants to call Tarvo"));
  master_->setObjectName(QStringLiteral("masterSwitch"));
  windowPicture_ =
      new ToggleSwitch(QStringLiteral("Allow approved assistants to ask for a picture of your window"));
  windowPicture_->setObjectName(QStringLiteral("windowPicture"));
  auto* pictureNote = caption(QString::fromUtf8(platformtexts::kWindowPictureCaption.data(),
                                                qsizetype(platformtexts::kWindowPictureCaption.size())),
                              "windowPictureNote");
  empty_ = caption(QStringLiteral("No assistants added yet."), "empty");
  auto* add = new HomeButton(QStringLiteral("Add assistant\u2026"), HomeButtonStyle::Kind::secondary);
  add->setObjectName(QStringLiteral("addAssistant"));

  auto* picture = new QVBoxLayout;
  picture->setSpacing(4);
  picture->addWidget(windowPicture_);
  picture->addWidget(pictureNote);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(10);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(14);
  stack->addWidget(master_, 0, Qt::AlignLeft);
  stack->addLayout(picture);
  stack->addLayout(rows_);
  stack->addWidget(empty_);
  stack->addWidget(add, 0, Qt::AlignLeft);

  // After the widgets that draw it, so it goes after them.
  model_ = new AssistantsModel(services.main, services.preferences, this);
  connect(master_, &QAbstractButton::toggled, this, [this](bool on) { model_->setMasterSwitchEnabled(on); });
  connect(windowPicture_, &QAbstractButton::toggled, this,
          [this](bool on) { model_->setWindowPictureEnabled(on); });
  // Only changes the model; the sheet itself appears in the syncSheets pass that follows. The name
  // is cleared so that a new sheet doesn't start from the last one's text.
  connect(add, &QAbstractButton::clicked, this, [this] {
    model_->setIsAddingAssistant(true);
    model_->setNewAssistantName("");
  });
  // One draw on the next turn for however many changes one action made.
  connect(model_, &AssistantsModel::changed, this, &AssistantsPage::scheduleSync);
  // Drawn directly, so the page is complete before it is first shown and doesn't wait for a
  // changed signal.
  sync();
}

void AssistantsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->refresh();
}

void AssistantsPage::scheduleSync() {
  // Three changed signals in one turn queue one sync: the first sets the flag and the other two
  // return here. The page is the timer's context object, so a page deleted in the meantime gets no
  // call.
  if (syncQueued_) return;
  syncQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before drawing, so a change signalled during sync queues another pass instead of
    // being lost.
    syncQueued_ = false;
    sync();
  });
}

void AssistantsPage::sync() {
  const Switches s = switches(*model_);
  // setChecked emits toggled, which would send the value just read from the model straight back
  // into it as if the user had clicked.
  const QSignalBlocker blockMaster(master_);
  const QSignalBlocker blockPicture(windowPicture_);
  master_->setEnabled(s.masterEnabled);
  master_->setChecked(s.masterOn);
  windowPicture_->setChecked(s.windowPictureOn);
  empty_->setVisible(s.showsEmptyLine);
  rebuildRows();
  syncSheets();
}

void AssistantsPage::rebuildRows() {
  // Unchanged grants keep their row widgets. Before the first pass shownGrants_ holds no value,
  // which differs from holding an empty list, so that pass goes on even without grants.
  if (shownGrants_ && *shownGrants_ == model_->grants()) return;
  shownGrants_ = model_->grants();
  while (QLayoutItem* item = rows_->takeAt(0)) {
    // takeAt hands over the layout item but leaves its widget alive, so both are deleted. Deleting
    // at once relies on sync being run from the queued timer: called straight from a row's click,
    // it would destroy the button still emitting the signal.
    delete item->widget();
    delete item;
  }
  for (const AssistantGrant& grant : model_->grants()) {
    // The callbacks outlive this loop, and grant refers into the model's list, so they take their
    // own copy of the id.
    const std::string id = grant.id;
    rows_->addWidget(new AssistantRow(
        grant,
        [this, id] {
          // Revoking writes to the preferences without going through the model, so the model has
          // to be refreshed before the row can change.
          AssistantGrant::revoke(preferences_, id);
          model_->refresh();
        },
        [this, id] { model_->removeGrant(id); }));
  }
}

void AssistantsPage::syncSheets() {
  QWidget* host = window();
  // Each sheet is compared with the model's state: open when wanted and absent, close when present
  // and no longer wanted, otherwise leave alone. Repeated passes thus don't replace a sheet in
  // use. The add sheet is handled first, so when one pass covers both it closes before the token
  // sheet opens.
  if (model_->isAddingAssistant() && !addSheet_) {
    addContent_ = new AddAssistantSheet;
    connect(addContent_, &AddAssistantSheet::nameChanged, this,
            [this](const std::string& name) { model_->setNewAssistantName(name); });
    connect(addContent_, &AddAssistantSheet::cancelled, this,
            [this] { model_->setIsAddingAssistant(false); });
    connect(addContent_, &AddAssistantSheet::confirmed, this, [this] { model_->confirmAdd(); });
    addSheet_.hold(new SheetOverlay(host, addContent_, SheetOverlay::Dismiss::escapeOrClose,
                                    [this] { model_->setIsAddingAssistant(false); }));
    addSheet_->present();
  } else if (!model_->isAddingAssistant() && addSheet_) {
    addSheet_.close();
    // A plain pointer into the closed sheet; left set, the block below would call into a widget
    // that goes with it.
    addContent_ = nullptr;
  }
  if (addContent_) {
    // Runs on every pass while the sheet is open, so an error or the busy state reaches it without
    // reopening.
    addContent_->setError(model_->addError());
    addContent_->setBusy(model_->isWorking());
  }

  const auto& issued = model_->justIssued();
  if (issued && !tokenSheet_) {
    const std::optional<std::string> bridge = bridgePath_();
    // The note is empty when a path was found; otherwise it explains the placeholder the snippet
    // then carries.
    auto* content = new IssuedTokenSheet(issued->name, clientConfigurationSnippet(bridge, issued->token),
                                         bridge ? std::string() : std::string(kBridgePathNotWritable));
    connect(content, &IssuedTokenSheet::copyClicked, this, &AssistantsPage::copySnippet);
    connect(content, &IssuedTokenSheet::doneClicked, this, [this] { model_->clearJustIssued(); });
    tokenContent_ = content;
    // A fresh key per sheet, "1" then "2", lets copied_ tell which sheet a copy was made from.
    tokenSheetKey_ = std::to_string(++tokenSheetsShown_);
    tokenSheet_.hold(new SheetOverlay(host, content, SheetOverlay::Dismiss::escapeOrClose,
                                      [this] { model_->clearJustIssued(); }));
    tokenSheet_->setHoldsPage(true);  // the token would go with the page, never to be seen again
    tokenSheet_->present();
  } else if (!issued && tokenSheet_) {
    tokenSheet_.close();
  }
}

void AssistantsPage::copySnippet() {
  const auto& issued = model_->justIssued();
  // The token is read from the model at the moment of copying, so once justIssued is cleared there
  // is nothing left to copy.
  if (!issued) return;
  const std::string snippet = clientConfigurationSnippet(bridgePath_(), issued->token);
  // Clipboard histories skip what carries the password manager's hint.
  pasteboard::Item item;
  // Both types go into one item, so the hint travels with the text that contains the token.
  item.types.emplace_back(std::string(pasteboard::kPlainText), Bytes(snippet.begin(), snippet.end()));
  item.types.emplace_back(std::string(pasteboard::kPasswordManagerHint), Bytes{'s', 'e', 'c', 'r', 'e', 't'});
  // Marked only when the write succeeded, so "Copied" isn't shown for a failed copy.
  if (pasteboard_.writeItems({item})) copied_.mark(tokenSheetKey_);
}

}  // namespace tarvo
