#pragma once
// The title of the first-run cards, the Home page's permission cards and the sign-in form: centred,
// semibold, a heading for assistive technologies, wrapping to the height its lines need.
#include <QFont>
#include <QString>

class QWidget;

namespace tarvo {

class TextBlock;

namespace OnboardingText {

inline constexpr double kTitlePoints = 20;
inline constexpr double kCompactTitlePoints = 16;

QFont cardTitleFont(bool compact = false);
TextBlock* cardTitle(const QString& text, bool compact = false, QWidget* parent = nullptr);

}  // namespace OnboardingText
}  // namespace tarvo
