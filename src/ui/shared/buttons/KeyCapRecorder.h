#pragma once
// A shortcut recorder drawn as a flat key cap: the shortcut (or a placeholder) centred on a rounded,
// bordered, lightly shadowed cap. Clicking it (or Space while focused) listens for one chord with
// Ctrl, Alt or Super (a function key may stand alone); Escape stops listening, Backspace or Delete
// clears. While listening it holds the keyboard, so the chord reaches it whatever has the focus. A
// clear button shows only while the pointer is over a cap that holds a shortcut. Found as "keycap".
#include <optional>
#include <string>

#include <QAbstractButton>

#include "platform/hotkeys/Hotkeys.h"
#include "ui/shared/theme/Appearance.h"

namespace tarvo {

class KeyCapRecorder final : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kWidth = 150;
  static constexpr int kHeight = 28;
  static constexpr double kCornerRadius = 7;
  static constexpr double kShadowOffset = 1.5;
  static constexpr double kFontPoints = 13;

  struct Look {
    AppearanceColor border;
    AppearanceColor background;
    AppearanceColor shadow;  // opacity included
  };
  static const Look& look();

  static inline const QString kPlaceholder = QStringLiteral("Record Shortcut");
  static inline const QString kListeningPlaceholder = QStringLiteral("Press Shortcut");

  explicit KeyCapRecorder(QWidget* parent = nullptr);
  ~KeyCapRecorder() override;

  std::optional<hotkeys::Shortcut> shortcut() const { return shortcut_; }
  // Shows `shortcut`; does not report a change.
  void setShortcut(const std::optional<hotkeys::Shortcut>& shortcut);

  bool isListening() const { return listening_; }
  void startListening();
  // Without a chord; reports the end of listening.
  void stopListening();
  bool showsClear() const { return hovering_ && shortcut_ && !listening_; }
  QRectF clearButtonRect() const;
  // What the cap shows now.
  QString shownText() const;

  // The chord of a key press, when it is one a recorder takes: an X keysym name for the key (the
  // unshifted key of a US layout) and the modifiers.
  static std::optional<hotkeys::Shortcut> chord(int qtKey, Qt::KeyboardModifiers modifiers);

  QSize sizeHint() const override { return {kWidth, kHeight}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // The recorder's new value after each change the user made (none: cleared).
  void shortcutEdited(const std::optional<hotkeys::Shortcut>& shortcut);
  // Listening started (true) or ended (false).
  void listeningChanged(bool listening);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void finish(const std::optional<hotkeys::Shortcut>& value);
  void refreshText();

  std::optional<hotkeys::Shortcut> shortcut_;
  bool listening_ = false;
  bool hovering_ = false;
};

}  // namespace tarvo
