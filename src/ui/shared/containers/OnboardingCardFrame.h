#pragma once
// A first-run card: the shared card look ("card") around a centred stack of, optionally, the
// application icon ("icon", 56 × 56) and the card's content, 9 apart.
#include <QIcon>
#include <QWidget>

class QVBoxLayout;

namespace tarvo {

class AuthCard;

class OnboardingCardFrame final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kIconSide = 56;
  static constexpr int kSpacing = 9;

  // Takes ownership of `content`. The icon is the application's unless a test hands another.
  OnboardingCardFrame(bool icon, QWidget* content, QWidget* parent = nullptr, const QIcon& appIcon = {});

  AuthCard* card() const { return card_; }
  QWidget* content() const { return content_; }

 private:
  AuthCard* card_;
  QWidget* content_;
};

}  // namespace tarvo
