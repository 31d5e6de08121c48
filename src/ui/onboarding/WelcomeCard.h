#pragma once
// The first set-up card: the application icon, what Tarvo does, and "Set up Tarvo" (Return), which
// moves on to signing in. Found as "welcomeCard"; its button as "primary".
#include <QWidget>

namespace tarvo {

class AuthButton;
class OnboardingModel;

class WelcomeCard final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle =
      "Tarvo AI. Press one key; what's on your screen lands on your clipboard, described.";

  explicit WelcomeCard(OnboardingModel& model, QWidget* parent = nullptr);
  AuthButton* primary() const { return primary_; }

 private:
  AuthButton* primary_;
};

}  // namespace tarvo
