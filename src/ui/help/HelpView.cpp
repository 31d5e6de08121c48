/*
 * Builds the help page: the guide as a column of headings and paragraphs, then a row with the copy
 * and quit buttons, all inside one scroll area. The guide's text is read once, at construction,
 * parsed into blocks and turned into one widget per block, or into a single failure message when
 * there is no text. Copying goes from the GUI thread to a background worker and back, and ends by
 * showing a "Copied" note for a limited time.
 */
#include "ui/help/HelpView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/bundle/Bundle.h"
#include "platform/pasteboard/Pasteboard.h"
#include "support/MainExecutor.h"
#include "support/Scheduler.h"
#include "support/Text.h"
#include "ui/help/InlineMarkdown.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

constexpr double kTitlePoints = 17;     // first-level headings, bold
constexpr double kHeadlinePoints = 13;  // deeper headings, semibold
constexpr double kBodyPoints = 13;
constexpr double kCaptionPoints = 10;

QWidget* headingView(const HelpMarkdownBlock& block, QWidget* parent) {
  auto* text = new TextBlock(qs(block.text), parent);
  text->setFont(block.kind.level() == 1 ? uiFont(kTitlePoints, QFont::Bold)
                                        : uiFont(kHeadlinePoints, QFont::DemiBold));
  text->setHeading(true);
  return text;
}

QLabel* bodyView(const HelpMarkdownBlock& block, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(uiFont(kBodyPoints));
  label->setWordWrap(true);
  const QString text = qs(block.text);
  // Parsing answers none for text it refuses, such as one over InlineMarkdown::kMaxLength; the
  // paragraph then appears unformatted instead of being lost.
  if (const auto spans = InlineMarkdown::parse(text)) {
    label->setTextFormat(Qt::RichText);
    label->setText(InlineMarkdown::html(*spans));
    // Set separately so that assistive technology gets the words without the HTML.
    label->setAccessibleName(InlineMarkdown::plainText(*spans));
  } else {
    // Stated explicitly because QLabel's default format guesses, and would render text that looks
    // like HTML as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAccessibleName(text);
  }
  // Only links react to mouse and keyboard; these flags do not make the text selectable.
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setOpenExternalLinks(true);
  return label;
}

}  // namespace

// Missing text leaves the guide unset, which the page shows as a failure. Empty text is different:
// it parses to an empty list, and the page shows no blocks and no message.
HelpState buildHelpState(const std::optional<std::string>& guideText, bool copiedJustNow) {
  HelpState state;
  if (guideText) state.guide = HelpMarkdownBlock::parse(*guideText);
  state.showsCopied = copiedJustNow;
  return state;
}

std::optional<std::string> helpGuideText() {
  auto text = bundle::resourceText("help", "md");
  // The local variable does not get in the way of text:: here, since a name before :: is looked up
  // only among namespaces and types.
  if (!text || !text::isValidUtf8(*text)) return std::nullopt;
  return text;
}

HelpView::HelpView(const HubServices& services, QWidget* parent) : QWidget(parent), services_(services) {
  setObjectName(QStringLiteral("help"));
  const HelpState state = buildHelpState(services_.help.guideText(), false);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content is resized to the viewport's width, so long paragraphs wrap and the page scrolls
  // only vertically.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent; scroll->setWidget() below takes ownership.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("content"));
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(20);

  auto* guide = new QWidget(content);
  guide->setObjectName(QStringLiteral("guide"));
  buildGuide(guide, state.guide);
  stack->addWidget(guide);

  auto* row = new QWidget(content);
  row->setObjectName(QStringLiteral("buttonRow"));
  auto* buttons = new QHBoxLayout(row);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(12);
  auto* copy = new QPushButton(QStringLiteral("Copy diagnostics"), row);
  copy->setObjectName(QStringLiteral("copyDiagnostics"));
  copy->setAccessibleName(copy->text());
  connect(copy, &QPushButton::clicked, this, [this] { copyDiagnostics(); });
  buttons->addWidget(copy, 0, Qt::AlignVCenter);
  auto* copied = new TextBlock(QStringLiteral("Copied"), row);
  copied->setObjectName(QStringLiteral("copied"));
  copied->setFont(uiFont(kCaptionPoints));
  copied->setColour(Theme::signIn::secondaryText);
  copied->setVisible(false);
  copied_ = copied;
  buttons->addWidget(copied, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  auto* quit = new QPushButton(QStringLiteral("Quit Tarvo"), row);
  quit->setObjectName(QStringLiteral("quit"));
  quit->setAccessibleName(quit->text());
  connect(quit, &QPushButton::clicked, this, [this] { services_.help.quit(); });
  buttons->addWidget(quit, 0, Qt::AlignVCenter);
  stack->addWidget(row);
  // Takes up the spare height, so a short guide and its buttons stay at the top.
  stack->addStretch(1);

  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  // Stock widgets draw from their palettes: hand them the colours of the appearance of the moment.
  auto colour = [content, quit] {
    const Appearance appearance = currentAppearance();
    for (QLabel* label : content->findChildren<QLabel*>()) {
      // Starts from the label's own palette, so roles other than the two set here keep their
      // colours.
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, resolve(Theme::system::label, appearance));
      palette.setColor(QPalette::Link, resolve(Theme::home::link, appearance));
      label->setPalette(palette);
    }
    QPalette palette = quit->palette();
    palette.setColor(QPalette::ButtonText, resolve(Theme::home::destructive, appearance));
    quit->setPalette(palette);
  };
  // Paints the first appearance; followAppearance() receives the same function for later ones.
  colour();
  followAppearance(this, colour);
}

// An unset guide yields only the failure message; otherwise each block gets a widget named by its
// index, from "block:0" on.
void HelpView::buildGuide(QWidget* parent, const std::optional<std::vector<HelpMarkdownBlock>>& guide) {
  auto* stack = new QVBoxLayout(parent);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(12);
  if (!guide) {
    auto* failure = new TextBlock(QStringLiteral("Tarvo's help guide could not be loaded."), parent);
    failure->setObjectName(QStringLiteral("guideMissing"));
    failure->setFont(uiFont(kBodyPoints));
    failure->setColour(Theme::signIn::secondaryText);
    stack->addWidget(failure);
    return;
  }
  for (std::size_t i = 0; i < guide->size(); ++i) {
    const HelpMarkdownBlock& block = (*guide)[i];
    QWidget* view = block.kind.isHeading() ? headingView(block, parent) : bodyView(block, parent);
    view->setObjectName(QStringLiteral("block:%1").arg(i));
    stack->addWidget(view);
  }
}

void HelpView::copyDiagnostics() {
  // The reads wait on the keyring and the disk, so they happen on a worker; the clipboard is
  // written on the GUI thread, even when the page has gone by then.
  services_.background.run([help = &services_.help, pasteboard = &services_.pasteboard,
                            main = &services_.main, self = QPointer<HelpView>(this)] {
    std::string report = help->collectDiagnostics();
    main->post([pasteboard, self, report = std::move(report)] {
      // The old contents are cleared before the new text goes in, and the page is told last, so
      // "Copied" appears only after the write.
      pasteboard->clearContents();
      pasteboard->setString(report, pasteboard::kPlainText);
      if (self) self->reportLanded();
    });
  });
}

// Runs from the step posted by copyDiagnostics(), and only while the page still exists.
void HelpView::reportLanded() {
  setCopied(true);
  // Guarded rather than cancelled: the page may be gone when it fires.
  services_.scheduler.schedule(Seconds(kCopiedSeconds), [self = QPointer<HelpView>(this)] {
    if (self) self->setCopied(false);
  });
}

void HelpView::setCopied(bool copied) {
  copiedJustNow_ = copied;
  copied_->setVisible(copied);
}

}  // namespace tarvo
