#pragma once
// A sheet inside a window: a dimmed backdrop over the whole window and a centred card holding the
// content. While shown it is modal to that window: clicks, keys, focus and the window's shortcuts
// stay with the sheet. Clicking the backdrop never dismisses it.
#include <cstdint>
#include <functional>
#include <vector>

#include <QPointer>
#include <QWidget>

namespace tarvo {

class SheetOverlay final : public QWidget {
  Q_OBJECT
 public:
  enum class Dismiss {
    none,           // Escape does nothing; closing the window hides it, sheet and all
    escapeOrClose,  // Escape and the window's close both call onDismiss (Cancel or Done) instead
  };

  // The sheet covers `host` (usually a window) and starts hidden; present() shows it. onDismiss runs on
  // the GUI thread; to remove the sheet from it, use deleteLater().
  SheetOverlay(QWidget* host, QWidget* content, Dismiss dismiss, std::function<void()> onDismiss = {});
  ~SheetOverlay() override;

  void present();
  QWidget* card() const { return card_; }  // objectName "sheetCard"
  QWidget* content() const { return content_; }
  Dismiss dismiss() const { return dismiss_; }
  // A sheet showing what cannot be shown again keeps the page under it until it is closed: the
  // window does not switch pages while it is up.
  void setHoldsPage(bool holds) { holdsPage_ = holds; }
  bool holdsPage() const { return holdsPage_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool isFrontSheet() const;
  std::vector<QWidget*> tabChain() const;  // what Tab visits inside the card, in order
  void placeCard();
  void focusInside();
  void requestDismiss();
  void keepFocus(QWidget* now);

  QWidget* card_;
  QWidget* content_;
  Dismiss dismiss_;
  std::function<void()> onDismiss_;
  std::uint64_t order_;  // later sheets stack above earlier ones
  QPointer<QWidget> focusBefore_;
  QPointer<QWidget> window_;
  QMetaObject::Connection focusWatch_;
  bool quitting_ = false;
  bool holdsPage_ = false;
};

}  // namespace tarvo
