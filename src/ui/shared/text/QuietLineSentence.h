#pragma once
// One quiet line's sentence: its pieces side by side, centred vertically 8 pt apart, in the 12 pt
// font. Found as "quietsentence:<id>".
#include <QWidget>

class QHBoxLayout;

namespace tarvo {

class QuietLineSentence final : public QWidget {
  Q_OBJECT
 public:
  explicit QuietLineSentence(const QString& id, QWidget* parent = nullptr);
  QString id() const { return id_; }
  // Takes ownership; pieces keep a font they set themselves.
  void addPiece(QWidget* piece);

 private:
  QString id_;
  QHBoxLayout* row_;
};

}  // namespace tarvo
