/*
 * Records a keyboard shortcut in a small key cap. A click starts listening and grabs the keyboard;
 * key presses then go through chord() until one makes a usable shortcut, clears it or cancels.
 * listening_ and the keyboard grab must change together, and listeningChanged reports both ends of
 * a recording. Caption, accessible description and painting share one shown text.
 */
#include "ui/shared/buttons/KeyCapRecorder.h"

#include <array>
#include <utility>

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// Keys whose keysym name Qt does not spell the same way; shifted symbols go back to their key on
// a US layout, so Shift+' is stored as Shift+apostrophe.
constexpr std::array<std::pair<int, const char*>, 45> kKeyNames = {{
    {Qt::Key_Apostrophe, "apostrophe"},
    {Qt::Key_QuoteDbl, "apostrophe"},
    {Qt::Key_Semicolon, "semicolon"},
    {Qt::Key_Colon, "semicolon"},
    {Qt::Key_Comma, "comma"},
    {Qt::Key_Less, "comma"},
    {Qt::Key_Period, "period"},
    {Qt::Key_Greater, "period"},
    {Qt::Key_Slash, "slash"},
    {Qt::Key_Question, "slash"},
    {Qt::Key_Backslash, "backslash"},
    {Qt::Key_Bar, "backslash"},
    {Qt::Key_Minus, "minus"},
    {Qt::Key_Underscore, "minus"},
    {Qt::Key_Equal, "equal"},
    {Qt::Key_Plus, "equal"},
    {Qt::Key_QuoteLeft, "grave"},
    {Qt::Key_AsciiTilde, "grave"},
    {Qt::Key_BracketLeft, "bracketleft"},
    {Qt::Key_BraceLeft, "bracketleft"},
    {Qt::Key_BracketRight, "bracketright"},
    {Qt::Key_BraceRight, "bracketright"},
    {Qt::Key_Exclam, "1"},
    {Qt::Key_At, "2"},
    {Qt::Key_NumberSign, "3"},
    {Qt::Key_Dollar, "4"},
    {Qt::Key_Percent, "5"},
    {Qt::Key_AsciiCircum, "6"},
    {Qt::Key_Ampersand, "7"},
    {Qt::Key_Asterisk, "8"},
    {Qt::Key_ParenLeft, "9"},
    {Qt::Key_ParenRight, "0"},
    {Qt::Key_Space, "space"},
    {Qt::Key_Return, "Return"},
    {Qt::Key_Enter, "Return"},
    {Qt::Key_Tab, "Tab"},
    {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},
    {Qt::Key_PageUp, "Prior"},
    {Qt::Key_PageDown, "Next"},
    {Qt::Key_Insert, "Insert"},
    {Qt::Key_Left, "Left"},
    {Qt::Key_Right, "Right"},
    {Qt::Key_Up, "Up"},
    {Qt::Key_Down, "Down"},
}};

// Gives the name a shortcut stores for a Qt key. Letters, digits and function keys are worked out
// from their offset, so Key_C gives "c" and Key_F5 gives "F5"; the others come from the table. A
// key in neither, such as Ctrl on its own, gives none.
std::optional<std::string> keyName(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, char('a' + (key - Qt::Key_A)));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, char('0' + (key - Qt::Key_0)));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return "F" + std::to_string(key - Qt::Key_F1 + 1);
  for (const auto& [qt, name] : kKeyNames)
    if (qt == key) return std::string(name);
  return std::nullopt;
}

}  // namespace

// Built on first use and shared by all recorders; each pair is the light colour, then the dark.
// int() cuts the fraction off: 0.16 × 255 = 40.8 gives an alpha of 40.
const KeyCapRecorder::Look& KeyCapRecorder::look() {
  static const Look l{
      .border = {QColor(0, 0, 0, int(0.16 * 255)), QColor(255, 255, 255, int(0.20 * 255))},
      .background = {QColor(255, 255, 255), QColor(255, 255, 255, int(0.08 * 255))},
      .shadow = {QColor(0, 0, 0, int(0.5 * 0.22 * 255)), QColor(0, 0, 0, int(0.5 * 255))},
  };
  return l;
}

KeyCapRecorder::KeyCapRecorder(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("keycap"));
  setFont(uiFont(kFontPoints, QFont::Medium));
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // Space on the focused cap also clicks it, so a recording can start from the keyboard.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!listening_) startListening();
  });
  followAppearance(this);
  refreshText();
}

KeyCapRecorder::~KeyCapRecorder() {
  // Only the grab is undone here; stopListening() would also refresh and emit from an object being
  // destroyed.
  if (listening_) releaseKeyboard();
}

// Takes a value from outside without emitting shortcutEdited, so setting a stored value back
// cannot loop. A running recording goes on and keeps its placeholder.
void KeyCapRecorder::setShortcut(const std::optional<hotkeys::Shortcut>& shortcut) {
  shortcut_ = shortcut;
  refreshText();
}

QString KeyCapRecorder::shownText() const {
  if (listening_) return kListeningPlaceholder;
  return shortcut_ ? QString::fromStdString(shortcut_->displayText()) : kPlaceholder;
}

// Must follow each change of shortcut_ or listening_, or the caption, the accessible description
// and the painted text go stale.
void KeyCapRecorder::refreshText() {
  setText(shownText());
  setAccessibleDescription(shownText());
  update();
}

void KeyCapRecorder::startListening() {
  if (listening_) return;
  // Set before the focus and the grab, so events they cause already meet the listening state.
  listening_ = true;
  setFocus(Qt::OtherFocusReason);
  grabKeyboard();
  refreshText();
  emit listeningChanged(true);
}

// Ends a recording and leaves the shortcut as it was. Further calls do nothing, and since the flag
// is cleared before the release, a focus change in between cannot report the end twice.
void KeyCapRecorder::stopListening() {
  if (!listening_) return;
  listening_ = false;
  releaseKeyboard();
  refreshText();
  emit listeningChanged(false);
}

// The new value is reported while the grabs are still let go, so it is stored before they return.
void KeyCapRecorder::finish(const std::optional<hotkeys::Shortcut>& value) {
  // The clear button can bring us here with no recording under way; then there is no keyboard grab
  // to release and no listeningChanged to send.
  const bool wasListening = listening_;
  listening_ = false;
  if (wasListening) releaseKeyboard();
  shortcut_ = value;
  refreshText();
  emit shortcutEdited(value);
  if (wasListening) emit listeningChanged(false);
}

// Builds a shortcut, or none when the key has no name or lacks a needed modifier. Ctrl+Alt+K gives
// "k" with control and option. Shift+K gives none, as Shift alone still types a letter, while F5
// passes without modifiers.
std::optional<hotkeys::Shortcut> KeyCapRecorder::chord(int qtKey, Qt::KeyboardModifiers modifiers) {
  const std::optional<std::string> key = keyName(qtKey);
  if (!key) return std::nullopt;
  hotkeys::Shortcut s{*key, 0};
  if (modifiers & Qt::ControlModifier) s.modifiers |= hotkeys::control;
  if (modifiers & Qt::AltModifier) s.modifiers |= hotkeys::option;
  if (modifiers & Qt::ShiftModifier) s.modifiers |= hotkeys::shift;
  if (modifiers & Qt::MetaModifier) s.modifiers |= hotkeys::command;
  const bool functionKey = qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35;
  // A plain letter as a desktop-wide shortcut would take that letter from every application.
  if (!functionKey && !(s.modifiers & (hotkeys::control | hotkeys::option | hotkeys::command)))
    return std::nullopt;
  return s;
}

// Qt sends ShortcutOverride before a key press, and accepting it makes the key arrive as a
// KeyPress instead of firing a shortcut. The press then goes straight to keyPressEvent(), because
// QWidget's own event() would use Tab to move the focus.
bool KeyCapRecorder::event(QEvent* e) {
  if (listening_) {
    // The window's own shortcuts and Tab's focus move must not take the chord being recorded.
    if (e->type() == QEvent::ShortcutOverride) {
      e->accept();
      return true;
    }
    if (e->type() == QEvent::KeyPress) {
      keyPressEvent(static_cast<QKeyEvent*>(e));
      return true;
    }
  }
  return QAbstractButton::event(e);
}

void KeyCapRecorder::keyPressEvent(QKeyEvent* e) {
  if (!listening_) {
    QAbstractButton::keyPressEvent(e);
    return;
  }
  e->accept();
  // Without the keypad flag, a keypad's Delete counts as unmodified and clears too.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  // Escape, Backspace and Delete act as commands only when unmodified. Ctrl+Backspace falls
  // through to chord(), which has no name for that key, so listening goes on.
  if (mods == Qt::NoModifier && e->key() == Qt::Key_Escape) return stopListening();
  if (mods == Qt::NoModifier && (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete))
    return finish(std::nullopt);
  // A press that makes no chord, such as a lone modifier or a plain letter, leaves the recorder
  // waiting for the next one.
  if (auto recorded = chord(e->key(), mods)) finish(*recorded);
}

// A 14 by 14 square, 7 from the right edge and centred in the widget's height. Hit test, painting
// and the text's right limit all use it.
QRectF KeyCapRecorder::clearButtonRect() const {
  constexpr double side = 14;
  return {width() - side - 7, (height() - side) / 2, side, side};
}

// A press on the clear button is not passed on, so the button does not go down and no click
// follows to start a recording.
void KeyCapRecorder::mousePressEvent(QMouseEvent* e) {
  if (showsClear() && clearButtonRect().contains(e->position())) {
    e->accept();
    finish(std::nullopt);
    return;
  }
  QAbstractButton::mousePressEvent(e);
}

void KeyCapRecorder::enterEvent(QEnterEvent* e) {
  hovering_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void KeyCapRecorder::leaveEvent(QEvent* e) {
  hovering_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void KeyCapRecorder::focusOutEvent(QFocusEvent* e) {
  // The keyboard grab keeps the focus while listening; a window switch still ends it.
  if (e->reason() != Qt::PopupFocusReason) stopListening();
  QAbstractButton::focusOutEvent(e);
}

// A hidden recorder must not go on holding the keyboard.
void KeyCapRecorder::hideEvent(QHideEvent* e) {
  stopListening();
  QAbstractButton::hideEvent(e);
}

void KeyCapRecorder::paintEvent(QPaintEvent*) {
  const Appearance appearance = currentAppearance();
  const Look& l = look();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half pixels put a 1-wide outline on whole pixels, and the bottom edge leaves kShadowOffset
  // free for the shadow.
  const QRectF cap = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kShadowOffset);
  QPainterPath capPath;
  capPath.addRoundedRect(cap, kCornerRadius, kCornerRadius);
  // A hard shadow showing only below the cap: the dark cap is translucent and must not darken.
  QPainterPath outside;
  outside.addRect(QRectF(rect()));
  // The clip must be undone before the cap is drawn, since it shuts out the cap's own area.
  painter.save();
  painter.setClipPath(outside.subtracted(capPath));
  painter.setPen(Qt::NoPen);
  painter.setBrush(resolve(l.shadow, appearance));
  painter.drawRoundedRect(cap.translated(0, kShadowOffset), kCornerRadius, kCornerRadius);
  painter.restore();
  const QColor border =
      listening_ ? resolve(Theme::system::focusAccent, appearance) : resolve(l.border, appearance);
  painter.setPen(QPen(border, listening_ ? 2 : 1));
  painter.setBrush(resolve(l.background, appearance));
  painter.drawPath(capPath);

  QRectF textRect = cap.adjusted(8, 0, -8, 0);
  // The text ends 2 short of the clear button and is centred and elided in the width left.
  if (showsClear()) textRect.setRight(clearButtonRect().left() - 2);
  const bool placeholder = listening_ || !shortcut_;
  painter.setFont(font());
  painter.setPen(resolve(placeholder ? Theme::signIn::tertiaryText : Theme::system::label, appearance));
  painter.drawText(textRect, Qt::AlignCenter,
                   painter.fontMetrics().elidedText(shownText(), Qt::ElideRight, int(textRect.width())));

  if (showsClear()) {
    const QRectF b = clearButtonRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolve(Theme::signIn::tertiaryText, appearance));
    painter.drawEllipse(b);
    painter.setPen(QPen(appearance == Appearance::dark ? QColor(30, 30, 30) : QColor(255, 255, 255), 1.5,
                        Qt::SolidLine, Qt::RoundCap));
    // Taking 4.5 off each side of the 14-wide disc leaves a 5 by 5 square, whose diagonals form
    // the cross.
    const QRectF x = b.adjusted(4.5, 4.5, -4.5, -4.5);
    painter.drawLine(x.topLeft(), x.bottomRight());
    painter.drawLine(x.topRight(), x.bottomLeft());
  }
}

}  // namespace tarvo
