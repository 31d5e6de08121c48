/*
 * Builds the settings page as a scrolling column of titled sections and keeps it in step with
 * SettingsModel. A control calls a setter on the model, the model sends changed, and redraw writes
 * the model's state back into the controls. The permissions refresh starts when the page or the
 * hub window shows, and stops when either goes. A section requested through HubSelection waits
 * there until the page is visible, is scrolled to and is then cleared. All widgets are built
 * before the first redraw, which uses them without null checks.
 */
#include "ui/settings/SettingsView.h"

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/UpdateChecking.h"
#include "core/VersionTexts.h"
#include "support/PlatformTexts.h"
#include "ui/settings/AccountSection.h"
#include "ui/settings/ChromePermissionRow.h"
#include "ui/settings/HotkeyRow.h"
#include "ui/settings/HotkeyRowModel.h"
#include "ui/settings/SettingsPermissions.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/buttons/Picker.h"
#include "ui/shared/buttons/ToggleSwitch.h"
#include "ui/shared/containers/PermissionRow.h"
#include "ui/shared/containers/SettingsSectionBox.h"
#include "ui/shared/containers/WheelGuard.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"
#include "ui/state/DiagnosticsReport.h"
#include "ui/state/HubSelection.h"
#include "ui/state/HubWindowEvents.h"

namespace tarvo {
namespace {

constexpr int kMaxColumnWidth = 860;
constexpr int kMaxPickerWidth = 360;
constexpr int kScrollMs = 350;
constexpr const char* kNoUpdateFeed =
    "This build has no update feed configured, so it cannot check for updates.";

// The block has no parent yet; the layout it is added to gives it one.
TextBlock* note(const char* name, std::string_view text, const AppearanceColor& colour) {
  auto* block = new TextBlock(qs(text));
  block->setObjectName(QString::fromLatin1(name));
  block->setFont(uiFont(11.5));
  block->setColour(colour);
  return block;
}

// The same widget comes back through out and as the result. Its layout is always a QVBoxLayout,
// which the casts elsewhere in this file rely on.
QWidget* column(int spacing, QWidget*& out) {
  out = new QWidget;
  auto* layout = new QVBoxLayout(out);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return out;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("divider"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

// A labelled menu picker no wider than the page allows.
QComboBox* picker(const char* name, const QString& label, const QStringList& items, QVBoxLayout* into) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* title = new QLabel(label);
  title->setFont(uiFont(13));
  auto* box = new Picker;
  box->setObjectName(QString::fromLatin1(name));
  box->addItems(items);
  box->setAccessibleName(label);
  new WheelGuard(box);
  title->setBuddy(box);
  row->addWidget(title);
  row->addWidget(box, 1);
  // The width limit sits on this wrapper, so label and box share it. The box stretches over
  // whatever the label leaves.
  auto* holder = new QWidget;
  holder->setLayout(row);
  row->setContentsMargins(0, 0, 0, 0);
  holder->setMaximumWidth(kMaxPickerWidth);
  into->addWidget(holder, 0, Qt::AlignLeft);
  return box;
}

}  // namespace

// The order matters: the model comes first because the Chrome row takes a reference to it, then
// the sections, then the signal connections and a first redraw.
SettingsView::SettingsView(HubSelection& selection, const HubServices& services, QWidget* parent)
    : QWidget(parent), selection_(selection), services_(services) {
  setObjectName(QStringLiteral("settings"));
  model_ = new SettingsModel(services_);  // made a child below, after the rows that draw it

  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("page"));
  page->setMaximumWidth(kMaxColumnWidth);
  auto* stack = new QVBoxLayout(page);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(makeHeader());
  stack->addSpacing(12);

  // Besides adding the box to the page, this records it in boxes_, where box() looks it up. A
  // section that skips this step cannot be scrolled to.
  auto add = [&](SettingsSection id, const QString& title, std::optional<QString> help, QWidget* content) {
    auto* box = new SettingsSectionBox(title, std::move(help));
    if (content) box->addContent(content);
    boxes_[id] = box;
    // Dividers go between sections, so the first one gets none. If another section is put first,
    // this test has to name it instead.
    if (id != SettingsSection::hotkey) stack->addWidget(divider());
    stack->addWidget(box);
  };
  add(SettingsSection::hotkey, QStringLiteral("Hotkey"), qs(platformtexts::kOptionOnlyShortcutsBlocked),
      makeHotkeyRows());

  // The account section takes over this model, so the view keeps only the section.
  auto signInModel = std::make_unique<SignInModel>(services_.signIn.modelDependencies(
      {services_.main, services_.scheduler, services_.notifications, services_.background},
      SignInModel::Mode::signIn, kAccountLoadDeadline, true));
  account_ = new AccountSection(std::move(signInModel), services_.signIn.mailApp);
  add(SettingsSection::account, QStringLiteral("Account"), std::nullopt, account_);

  add(SettingsSection::assistants, QStringLiteral("Assistants"),
      QStringLiteral(
          "Approved assistants can ask Tarvo for the same header-and-text block a hotkey press "
          "produces, over a local connection only — Tarvo never contacts a service on their behalf."),
      services_.settings.makeAssistants(services_));
  add(SettingsSection::permissions, QStringLiteral("Permissions"), std::nullopt, makePermissions());
  add(SettingsSection::general, QStringLiteral("General"), std::nullopt, makeGeneral());
  add(SettingsSection::diagnostics, QStringLiteral("Your last 30 captures"), std::nullopt, makeFigures());
  stack->addStretch(1);

  // The column keeps to the leading edge of a frame as wide as the page.
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("frame"));
  auto* frameLayout = new QHBoxLayout(frame);
  frameLayout->setContentsMargins(28, 24, 28, 24);
  frameLayout->addWidget(page, 1, Qt::AlignLeft | Qt::AlignTop);

  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the bar always there, the width left for the page does not depend on its height, so text
  // does not wrap anew when the contents grow past the window.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setWidget(frame);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);
  // Qt deletes children in the order they came: the rows go before the model they draw.
  model_->setParent(this);

  connect(model_, &SettingsModel::changed, this, &SettingsView::redraw);
  // Replaces the placeholder values the rows were built with. Later redraws come from the model's
  // signal and from showEvent.
  redraw();

  // A request can arrive before or after this page becomes the current one, so both signals lead
  // here. While the page is hidden the request is left pending, and showEvent picks it up.
  auto scrollIfPending = [this] {
    if (isVisible() && selection_.pendingSettingsSection()) scrollToPendingSection();
  };
  connect(&selection_, &HubSelection::currentChanged, this, scrollIfPending);
  connect(&selection_, &HubSelection::pendingSectionChanged, this, scrollIfPending);
  // This can overlap with the start in showEvent. The model keeps a single timer, so a second
  // start costs one more immediate refresh and no extra ticks.
  connect(&services_.hubWindow, &HubWindowEvents::shown, this, [this] { model_->startPermissionsRefresh(); });
  connect(&services_.hubWindow, &HubWindowEvents::willClose, this,
          [this] { model_->stopPermissionsRefresh(); });
}

QWidget* SettingsView::makeHeader() {
  QWidget* header = nullptr;
  column(4, header);
  header->setObjectName(QStringLiteral("header"));
  auto* title = new TextBlock(QStringLiteral("Settings"));
  title->setObjectName(QStringLiteral("pageTitle"));
  title->setFont(uiFont(20, QFont::DemiBold));
  title->setHeading(true);
  auto* subtitle = new TextBlock(QStringLiteral("Hotkeys, account, assistants, permissions."));
  subtitle->setObjectName(QStringLiteral("pageSubtitle"));
  subtitle->setFont(uiFont(13));
  subtitle->setColour(Theme::signIn::secondaryText);
  header->layout()->addWidget(title);
  header->layout()->addWidget(subtitle);
  return header;
}

QWidget* SettingsView::makeHotkeyRows() {
  QWidget* content = nullptr;
  column(14, content);
  content->setObjectName(QStringLiteral("hotkeys"));
  for (auto name : {hotkeys::HotkeyName::capture, hotkeys::HotkeyName::pasteLast}) {
    // The model has to exist before its row, which takes it by reference. The row then becomes its
    // parent, so the two are destroyed together.
    auto* model = new HotkeyRowModel(name, services_.shortcuts);
    auto* row = new HotkeyRow(*model);
    model->setParent(row);  // the row's own clean-up still reaches it
    content->layout()->addWidget(row);
  }
  return content;
}

QWidget* SettingsView::makePermissions() {
  QWidget* content = nullptr;
  column(14, content);
  content->setObjectName(QStringLiteral("permissions"));
  // Placeholder facts, just to give the rows something to start with. The redraw at the end of the
  // constructor puts in the real ones.
  const SettingsPermissions now = SettingsPermissions::build(false, false, false);

  accessibilityRow_ = new PermissionRow(now.accessibility, [this] {
    services_.permissions.requestAccessibility();
    services_.permissions.openAccessibilityPane();
  });
  accessibilityRow_->setObjectName(QStringLiteral("row:accessibility"));

  // Everything that belongs to screen reading goes into this one column, which is handed to the
  // Screen Recording row as its detail. The warning and the set-up button are kept as members
  // because redraw shows and hides them.
  QWidget* detail = nullptr;
  column(6, detail);
  readScreens_ = new ToggleSwitch(QStringLiteral("Read screens as images when needed"));
  readScreens_->setObjectName(QStringLiteral("readScreens"));
  connect(readScreens_, &ToggleSwitch::toggled, this, [this](bool on) { model_->setReadScreens(on); });
  detail->layout()->addWidget(readScreens_);
  detail->layout()->addWidget(
      note("screenImagesNote", platformtexts::kScreenImagesNote, Theme::signIn::tertiaryText));
  screenWarning_ = note("screenWarning", platformtexts::kScreenRecordingOffWarning, Theme::signIn::caution);
  detail->layout()->addWidget(screenWarning_);
  screenSetUp_ = new HomeButton(QStringLiteral("Set up Screen Recording"), HomeButtonStyle::Kind::secondary);
  screenSetUp_->setObjectName(QStringLiteral("setUpScreenRecording"));
  connect(screenSetUp_, &HomeButton::clicked, this, [this] { presentCard(PermissionCard::screenRecording); });
  // The cast is needed for the alignment argument, which QLayout::addWidget does not have. Without
  // the alignment the button would stretch over the full width.
  static_cast<QVBoxLayout*>(detail->layout())->addWidget(screenSetUp_, 0, Qt::AlignLeft);
  screenRecordingRow_ = new PermissionRow(
      now.screenRecording,
      [this] {
        // The same question decides in redraw whether the button shows at all, so on a desktop
        // without such a pane a press does nothing.
        if (services_.permissions.hasScreenRecordingPane()) services_.permissions.openScreenRecordingPane();
      },
      detail);
  screenRecordingRow_->setObjectName(QStringLiteral("row:screenRecording"));

  // Without an automation pane the row gets an empty callback. The std::function is spelled out
  // because a lambda and nullptr have no common type for the conditional. The lambda holds a
  // reference to the permissions service and not to this view, so that service must outlive the
  // row.
  auto* chrome = new ChromePermissionRow(
      *model_, [this] { presentCard(PermissionCard::chrome); },
      services_.permissions.hasAutomationPane()
          ? std::function<void()>(
                [&permissions = services_.permissions] { permissions.openAutomationPane(); })
          : nullptr);

  content->layout()->addWidget(accessibilityRow_);
  content->layout()->addWidget(screenRecordingRow_);
  content->layout()->addWidget(chrome);
  return content;
}

QWidget* SettingsView::makeGeneral() {
  QWidget* content = nullptr;
  column(14, content);
  content->setObjectName(QStringLiteral("general"));
  auto* layout = static_cast<QVBoxLayout*>(content->layout());

  launchAtLogin_ = new ToggleSwitch(QStringLiteral("Launch at login"));
  launchAtLogin_->setObjectName(QStringLiteral("launchAtLogin"));
  connect(launchAtLogin_, &ToggleSwitch::toggled, this, [this](bool on) { model_->setLaunchAtLogin(on); });
  layout->addWidget(launchAtLogin_);

  showInDock_ = new ToggleSwitch(qs(platformtexts::kShowInDock));
  showInDock_->setObjectName(QStringLiteral("showInDock"));
  connect(showInDock_, &ToggleSwitch::toggled, this, [this](bool on) { model_->setShowInDock(on); });
  layout->addWidget(showInDock_);

  // Items in the order of the enumerations, so an index is a case.
  outputMode_ = picker("outputMode", QStringLiteral("After a capture:"),
                       {QStringLiteral("Copy to clipboard"), QStringLiteral("Keep in Tarvo only")}, layout);
  // The activated signal comes from a user's choice and not from setCurrentIndex, so redraw does
  // not set it off. The second item has index 1 and picks kAllOutputModes[1]. A new mode needs its
  // item at the matching place, and redraw's two-way choice has to grow with it.
  connect(outputMode_, &QComboBox::activated, this,
          [this](int index) { model_->setOutputMode(kAllOutputModes[static_cast<std::size_t>(index)]); });

  QWidget* keep = nullptr;
  column(6, keep);
  auto* keepLayout = static_cast<QVBoxLayout*>(keep->layout());
  retention_ =
      picker("retention", QStringLiteral("Keep captures"),
             {QStringLiteral("Off"), QStringLiteral("24 hours"), QStringLiteral("7 days")}, keepLayout);
  // The index is used directly, so "7 days", the third item, picks allCases[2]. The items and
  // allCases must keep the same order.
  connect(retention_, &QComboBox::activated, this, [this](int index) {
    model_->setCaptureRetention(CaptureRetention::allCases[static_cast<std::size_t>(index)]);
  });
  keepLayout->addWidget(note("retentionNote", platformtexts::kRetentionNote, Theme::signIn::tertiaryText));
  layout->addWidget(keep);

  checkForUpdates_ = new HomeButton(QStringLiteral("Check for Updates…"), HomeButtonStyle::Kind::secondary);
  checkForUpdates_->setObjectName(QStringLiteral("checkForUpdates"));
  connect(checkForUpdates_, &HomeButton::clicked, this, [this] { services_.updater.checkForUpdates(); });
  layout->addWidget(checkForUpdates_, 0, Qt::AlignLeft);

  auto* setup = new HomeButton(QStringLiteral("Run setup again"), HomeButtonStyle::Kind::secondary);
  setup->setObjectName(QStringLiteral("runSetupAgain"));
  // Goes straight to the selection, since running setup again is a matter of where the hub goes
  // and not a setting to store.
  connect(setup, &HomeButton::clicked, &selection_, &HubSelection::runSetupAgain);
  layout->addWidget(setup, 0, Qt::AlignLeft);
  return content;
}

QWidget* SettingsView::makeFigures() {
  QWidget* content = nullptr;
  column(4, content);
  content->setObjectName(QStringLiteral("figures"));
  // Plain labels, so the figures can be selected and copied into a support message.
  auto figure = [&](const char* name, const std::string& text) {
    auto* label = new QLabel(qs(text));
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(uiFont(11.5));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->layout()->addWidget(label);
    figures_.push_back(label);
    return label;
  };
  // There is no figure yet. The line is written again by redraw once loadP90, called when the page
  // shows, has its answer.
  p90Line_ = figure("p90", p90Line(std::nullopt));
  figure("version", services_.settings.versionLabel());
  // Has to follow the labels, as it colours those already in figures_. No palette change need
  // arrive before the page first shows, so they get their colour here.
  applyColours();
  return content;
}

// Chrome has no box of its own: its row is part of the permissions section, so a request for it
// leads there. An unregistered section gives null, which scroll() takes as nothing to do.
SettingsSectionBox* SettingsView::box(SettingsSection section) const {
  auto it = boxes_.find(section == SettingsSection::chrome ? SettingsSection::permissions : section);
  return it == boxes_.end() ? nullptr : it->second;
}

void SettingsView::scroll(SettingsSection section) {
  SettingsSectionBox* target = box(section);
  if (!target) return;
  // Applies any layout change still waiting, so that the positions measured below are the current
  // ones.
  if (QLayout* l = scroll_->widget()->layout()) l->activate();
  QScrollBar* bar = scroll_->verticalScrollBar();
  auto topOf = [this, bar](QWidget* box) {
    // Keeps the target within what the bar can reach. With a range of 0 to 900, a box at 1200
    // gives 900, so a section near the end stops below the top edge.
    return std::clamp(box->mapTo(scroll_->widget(), QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
  };
  // Glides there, as the desktop's own scrolls to a place do, and ends where the box is by then.
  if (!scrollAnimation_) {
    // Made at the first scroll and then reused, which keeps the finished connection to a single
    // one.
    scrollAnimation_ = new QPropertyAnimation(bar, "value", this);
    scrollAnimation_->setDuration(kScrollMs);
    scrollAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    // Holds its own copy of topOf, which outlives this call, but reads scrollTarget_ when the
    // glide ends, so it serves whichever section was asked for last. Measuring again corrects for
    // sections that changed height on the way.
    connect(scrollAnimation_, &QPropertyAnimation::finished, this, [this, bar, topOf] {
      if (scrollTarget_) bar->setValue(topOf(scrollTarget_));
    });
  }
  scrollTarget_ = target;
  // A request in the middle of a glide starts again from where the bar stands now. Stopping early
  // does not send finished, so there is no jump to the end first.
  scrollAnimation_->stop();
  scrollAnimation_->setStartValue(bar->value());
  scrollAnimation_->setEndValue(topOf(target));
  scrollAnimation_->start();
}

bool SettingsView::isScrolling() const {
  // The animation does not exist until the first scroll, so a null pointer counts as not
  // scrolling.
  return scrollAnimation_ && scrollAnimation_->state() == QAbstractAnimation::Running;
}

void SettingsView::scrollToPendingSection() {
  const std::optional<SettingsSection> pending = selection_.pendingSettingsSection();
  if (!pending) return;
  scroll(*pending);
  // Sent to the account: signed out, the typing starts in the e-mail field.
  if (*pending == SettingsSection::account) account_->focusEmailField();
  // Cleared so that the next time the page shows it does not scroll again. If this sends
  // pendingSectionChanged, the handler finds nothing pending and stops.
  selection_.setPendingSettingsSection(std::nullopt);
}

void SettingsView::presentCard(PermissionCard card) {
  // One card at a time: further requests are ignored while a sheet is held.
  if (sheet_) return;
  presentedCard_ = card;
  // The callback may come after the view has been destroyed, so it holds a QPointer, which is null
  // by then, and not a bare this.
  sheet_.hold(services_.cards.present(this, card, [self = QPointer<SettingsView>(this)] {
    if (self) self->closeCard();
  }));
}

void SettingsView::closeCard() {
  presentedCard_.reset();
  sheet_.close();
  // What the card was about may have changed while it was open. Both are read again at once, so
  // the page does not wait for the next tick.
  model_->reloadChromeReadiness();
  model_->refreshPermissions();
}

void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window is
  // restored. hideEvent ignores them too, so starts and stops stay paired.
  if (event->spontaneous()) return;
  model_->startPermissionsRefresh();
  // The figure is read in the background, so the redraw below still shows the previous one. The
  // new one arrives through the changed signal.
  model_->loadP90();
  redraw();
  // Next turn: the sections have their places by then.
  QTimer::singleShot(0, this, &SettingsView::scrollToPendingSection);
}

void SettingsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
    applyColours();
}

// The figures are stock labels: their colour is set again after each appearance change.
void SettingsView::applyColours() {
  const QColor colour = resolve(Theme::signIn::tertiaryText, currentAppearance());
  for (QLabel* label : figures_) {
    QPalette palette = label->palette();
    // A label that already has the colour is left alone, which spares it a needless palette change
    // and repaint.
    if (palette.color(QPalette::WindowText) == colour) continue;
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
}

void SettingsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) model_->stopPermissionsRefresh();
}

void SettingsView::redraw() {
  const SettingsModel& m = *model_;
  // Worked out anew from the model each time, so the rows, the warning and the set-up button
  // cannot disagree with one another.
  SettingsPermissions p =
      SettingsPermissions::build(m.accessibilityGranted(), m.screenRecordingGranted(), m.readScreens());
  // No settings place for screen capture on this desktop: no button that would do nothing.
  p.screenRecording.showsButton =
      p.screenRecording.showsButton && services_.permissions.hasScreenRecordingPane();
  accessibilityRow_->setFields(p.accessibility);
  screenRecordingRow_->setFields(p.screenRecording);
  screenWarning_->setVisible(p.showsScreenRecordingWarning);
  screenSetUp_->setVisible(p.showsScreenRecordingSetUp);

  // Writes come from the controls themselves; showing the model must not write again.
  const QSignalBlocker b1(readScreens_), b2(launchAtLogin_), b3(showInDock_), b4(outputMode_), b5(retention_);
  readScreens_->setChecked(m.readScreens());
  launchAtLogin_->setChecked(m.launchAtLogin());
  showInDock_->setChecked(m.showInDock());
  // Index 1 is "Keep in Tarvo only"; any other mode shows as the first item.
  outputMode_->setCurrentIndex(m.outputMode() == OutputMode::keepOnly ? 1 : 0);
  // The reverse of the lookup in makeGeneral. The number of each enumerator has to equal its
  // item's index: 0 for "Off", 1 for "24 hours", 2 for "7 days".
  retention_->setCurrentIndex(static_cast<int>(CaptureRetention::Value(m.captureRetention())));
  p90Line_->setText(qs(p90Line(m.p90())));
  // Whether the button works depends on the updater having started, while the explanation below
  // depends on a feed being configured. A configured updater that has not started gives a disabled
  // button without a reason.
  checkForUpdates_->setEnabled(services_.updater.isStarted());
  // Disabled for good: say why, to the pointer and to screen readers.
  const QString why = services_.updater.isConfigured() ? QString() : QString::fromUtf8(kNoUpdateFeed);
  // An empty text takes away an explanation set by an earlier redraw.
  checkForUpdates_->setToolTip(why);
  checkForUpdates_->setAccessibleDescription(why);
}

}  // namespace tarvo
