/*
 * Lays out the card that shows a client's configuration snippet once, with a button to copy it and
 * one to finish. The sheet neither copies nor closes anything itself: the clicks go out as
 * copyClicked and doneClicked, and the copy button's text changes when setCopied is called. The
 * other texts are fixed at construction. The snippet sits in a scroll area that paints its own
 * fill and is made as tall as the text.
 */
#include "ui/settings/IssuedTokenSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// The snippet's well: a faint square fill behind the scrolling text.
class SnippetWell final : public QScrollArea {
 public:
  SnippetWell() {
    setObjectName(QStringLiteral("snippetWell"));
    setFrameShape(QFrame::NoFrame);
    // Always shown, so the bar's height can be counted into the well's fixed height. The vertical
    // bar can stay off because that height has room for the whole snippet.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label keeps its own width, so a long line is scrolled and not squeezed into the
    // viewport.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    followAppearance(this);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    {
      // A scroll area gets its viewport's paint events here, so the painter has to open on the
      // viewport. The block closes it before the base class's handler runs, as a widget takes one
      // painter at a time.
      QPainter painter(viewport());
      painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
      // Resolved at each paint, so the fill follows the current appearance. At an alpha of 0.08 it
      // lets 92 percent of the window colour below show through.
      QColor fill = resolve(Theme::system::label, currentAppearance());
      fill.setAlphaF(0.08);
      painter.fillRect(viewport()->rect(), fill);
    }
    QScrollArea::paintEvent(e);
  }
};

}  // namespace

IssuedTokenSheet::IssuedTokenSheet(const std::string& name, const std::string& snippet,
                                   const std::string& snippetNote, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("issuedTokenSheet"));
  setMinimumWidth(420);
  const QString shownName = QString::fromStdString(name);
  auto* title = new TextBlock(shownName + QStringLiteral(" is approved"));
  title->setObjectName(QStringLiteral("title"));
  title->setFont(uiFont(13, QFont::Bold));
  title->setHeading(true);
  auto* note = new TextBlock(QStringLiteral("This is shown once. Paste it into ") + shownName +
                             QStringLiteral("'s MCP configuration now \u2014 Tarvo does not store or display "
                                            "this value again."));
  note->setFont(uiFont(11));
  note->setColour(Theme::signIn::secondaryText);

  snippet_ = new QLabel(QString::fromStdString(snippet));
  snippet_->setObjectName(QStringLiteral("snippet"));
  snippet_->setFont(monoFont(11));
  // Set explicitly, because by default QLabel guesses whether a text is rich text, and the snippet
  // has to appear character for character.
  snippet_->setTextFormat(Qt::PlainText);
  snippet_->setTextInteractionFlags(Qt::NoTextInteraction);
  snippet_->setContentsMargins(8, 8, 8, 8);
  // Comes after the font and the margins, since the size depends on both and the well will not
  // resize the label.
  snippet_->adjustSize();
  auto* well = new SnippetWell;
  well->setWidget(snippet_);
  snippet_->setAutoFillBackground(false);  // setWidget turned it on; the well paints the fill
  // The size hint already contains the 8-pixel margins above and below the text, and the well has
  // no frame to add.
  well->setFixedHeight(snippet_->sizeHint().height() + well->horizontalScrollBar()->sizeHint().height());

  auto* copy = new HomeButton(QStringLiteral("Copy"), HomeButtonStyle::Kind::secondary);
  copy->setObjectName(QStringLiteral("copy"));
  copy->setAccessibleName(QStringLiteral("Copy"));
  copy_ = copy;
  auto* done = new HomeButton(QStringLiteral("Done"), HomeButtonStyle::Kind::primary);
  done->setObjectName(QStringLiteral("done"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy);
  buttons->addStretch(1);
  buttons->addWidget(done);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(12);
  stack->addWidget(title);
  stack->addWidget(note);
  stack->addWidget(well);
  // Without a note no widget is added, so no extra 12-pixel gap appears above the buttons.
  if (!snippetNote.empty()) {
    auto* below = new TextBlock(QString::fromStdString(snippetNote));
    below->setObjectName(QStringLiteral("snippetNote"));
    below->setFont(uiFont(11));
    below->setColour(Theme::signIn::secondaryText);
    stack->addWidget(below);
  }
  stack->addLayout(buttons);

  connect(copy, &QAbstractButton::clicked, this, &IssuedTokenSheet::copyClicked);
  connect(done, &QAbstractButton::clicked, this, &IssuedTokenSheet::doneClicked);
}

void IssuedTokenSheet::setCopied(bool copied) {
  copy_->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
  // The accessible name stays "Copy" in both states; the description carries the change and is
  // emptied again for false.
  copy_->setAccessibleDescription(copied ? QStringLiteral("Copied") : QString());
}

}  // namespace tarvo
