#pragma once
// The single-line field of the sign-in screens: a frameless line edit inside a drawn rounded frame
// with its own focus ring, and a placeholder painted under the text while the field is empty. The
// label is never shown: it is the field's accessible name.
#include <QWidget>

class QLineEdit;

namespace tarvo {

class AuthField final : public QWidget {
  Q_OBJECT
 public:
  AuthField(const QString& label, const QString& placeholder, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return edit_; }  // objectName "input"
  QString text() const;
  void setText(const QString& text);
  QString placeholder() const { return placeholder_; }

  bool showsPlaceholder() const;
  bool isFocused() const;  // the state the frame draws: accent ring or hairline

  QSize sizeHint() const override;

 signals:
  void textChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshColours();

  QLineEdit* edit_;
  QString placeholder_;
};

}  // namespace tarvo
