#pragma once
// A saved capture's text in a scrolling, selectable well with a copy button in its top-right
// corner. objectName "well"; the button is "copyicon", named "Copy capture".
#include <functional>
#include <string>

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace tarvo {

// Return (held or not) copies; other keys go on to the parent.
class CaptureCopyButton final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CaptureCopyButton(QWidget* parent = nullptr);
  void setCopied(bool copied);
  bool copied() const { return copied_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool copied_ = false;
};

class CaptureWell final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxHeight = 280;

  CaptureWell(const std::string& body, std::function<void()> onCopy, QWidget* parent = nullptr);
  void setCopied(bool copied);
  CaptureCopyButton* copyButton() const { return copy_; }
  QString text() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QScrollArea* scroll_;
  QLabel* body_;
  CaptureCopyButton* copy_;
};

}  // namespace tarvo
