#pragma once
// The one-time token sheet's card: "<name> is approved", the warning that this is shown once, the
// client configuration snippet ("snippet", not selectable: Copy is the way to take it) in a
// horizontally scrolling well, what the snippet could not say when there is something
// ("snippetNote"), "Copy" and "Done" ("copy", "done"). While marked copied, "Copy" reads "Copied",
// which is also its accessible value.
#include <string>

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace tarvo {

class IssuedTokenSheet final : public QWidget {
  Q_OBJECT
 public:
  IssuedTokenSheet(const std::string& name, const std::string& snippet, const std::string& snippetNote = {},
                   QWidget* parent = nullptr);

  QLabel* snippetLabel() const { return snippet_; }
  void setCopied(bool copied);

 signals:
  void copyClicked();
  void doneClicked();

 private:
  QLabel* snippet_;
  QAbstractButton* copy_;
};

}  // namespace tarvo
