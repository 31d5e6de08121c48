// The assistants page with no assistants and with three (never called, called, revoked), its add
// sheet and its one-time token sheet (also for a tarvo-mcp path the snippet cannot carry, and just
// copied), over in-memory preferences.
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Shots.h"
#include "assistants/AssistantGrant.h"
#include "assistants/AssistantsModel.h"
#include "ui/settings/AssistantsPage.h"
#include "ui/settings/ClientConfigurationSnippet.h"
#include "ui/settings/IssuedTokenSheet.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/testing/FakeHubServices.h"

namespace tarvo::shots {
namespace {

// The three token values share one branch of the constructor: tokenWithoutPath leaves out the
// tarvo-mcp path and tokenCopied sets the copied state.
enum class Sheet { none, add, token, tokenWithoutPath, tokenCopied };

class AssistantsShot final : public QWidget {
 public:
  AssistantsShot(bool withGrants, Sheet sheet) {
    setAutoFillBackground(true);
    if (withGrants) {
      const Date called = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{14};
      // Held to the end of this block, so the grants and the enabled key are written under one
      // lock, which is released before the page is built.
      std::lock_guard lock(AssistantGrant::storeLock());
      // The optional fields make the three states: 6F1C has neither, 8A20 has lastCallAt and 93D1
      // is revoked.
      AssistantGrant::saveAll(*hub_.preferences,
                              {
                                  {.id = "6F1C", .name = "Claude Desktop", .createdAt = called},
                                  {.id = "8A20", .name = "Cursor", .createdAt = called, .lastCallAt = called},
                                  {.id = "93D1", .name = "Old laptop", .createdAt = called, .revoked = true},
                              });
      hub_.preferences->set(kAssistantsEnabledKey, true);
    }
    page_ =
        new AssistantsPage(hub_.services(), [] { return std::string("/usr/lib/tarvo-ai/bin/tarvo-mcp"); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(page_);
    column->addStretch(1);
    if (sheet == Sheet::add) {
      page_->model().setIsAddingAssistant(true);
      // Runs from the event loop, after the constructor has returned, and finds the field by its
      // object name; without such a field nothing is typed. With this widget as context, the timer
      // is dropped if the widget goes first.
      QTimer::singleShot(0, this, [this] {
        if (auto* field = findChild<QLineEdit*>(QStringLiteral("name")))
          field->setText(QStringLiteral("Zed"));
      });
    } else if (sheet != Sheet::none) {
      // True for token and tokenCopied. When false, the snippet gets no path and the sheet gets
      // kBridgePathNotWritable in place of an empty string.
      const bool path = sheet != Sheet::tokenWithoutPath;
      auto* content = new IssuedTokenSheet(
          "Claude Desktop",
          clientConfigurationSnippet(
              path ? std::optional<std::string_view>("/usr/lib/tarvo-ai/bin/tarvo-mcp") : std::nullopt,
              "q8Zt3lWm0cV1xR7yKp2NaE5hGs4jDf6uBo9iTn_Lw-Q"),
          path ? std::string() : std::string(kBridgePathNotWritable));
      content->setCopied(sheet == Sheet::tokenCopied);
      auto* overlay = new SheetOverlay(this, content, SheetOverlay::Dismiss::escapeOrClose, [] {});
      QTimer::singleShot(0, overlay, [overlay] { overlay->present(); });
    }
  }
  // Members are destroyed before the QWidget base deletes its children, so a page left to the base
  // would outlive hub_, whose services it was given. Deleting it here also takes it out of the
  // child list, so the base does not delete it again.
  ~AssistantsShot() override { delete page_; }
  QSize sizeHint() const override { return {640, 420}; }

 private:
  testing::FakeHubServices hub_;
  AssistantsPage* page_ = nullptr;
};

const Register shots({
    {"assistants-empty", [] { return std::make_unique<AssistantsShot>(false, Sheet::none); }, {}},
    {"assistants-rows", [] { return std::make_unique<AssistantsShot>(true, Sheet::none); }, {}},
    {"assistants-add-sheet", [] { return std::make_unique<AssistantsShot>(false, Sheet::add); }, {}},
    {"assistants-token-sheet",
     [] { return std::make_unique<AssistantsShot>(true, Sheet::token); },
     {640, 480}},
    {"assistants-token-sheet-unwritable-path",
     [] { return std::make_unique<AssistantsShot>(true, Sheet::tokenWithoutPath); },
     {640, 480}},
    {"assistants-token-sheet-copied",
     [] { return std::make_unique<AssistantsShot>(true, Sheet::tokenCopied); },
     {640, 480}},
});

}  // namespace
}  // namespace tarvo::shots
