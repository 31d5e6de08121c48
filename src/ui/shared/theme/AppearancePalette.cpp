/*
 * Builds a dark palette on top of the widget style's standard one and can make the result the
 * application's. paletteFor only computes and returns, while installEnvironmentPalette changes
 * state shared by the whole process. Roles the dark branch does not set keep the style's values.
 */
#include "ui/shared/theme/AppearancePalette.h"

#include <QApplication>
#include <QStyle>

namespace tarvo {

QPalette paletteFor(Appearance appearance) {
  QPalette palette = QApplication::style()->standardPalette();
  if (appearance == Appearance::light) return palette;
  const QColor window(0x1E, 0x1E, 0x1E), base(0x2A, 0x2A, 0x2A), raised(0x3A, 0x3A, 0x3A);
  const QColor text(0xEE, 0xEE, 0xEE), dimmed(0x80, 0x80, 0x80);
  // QPalette keeps separate colours for each group, so a role set for one group would leave the
  // style's colour in the other two. Only some text roles and the highlight differ when disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    // Lightness 30, well under the 128 at which appearanceOf starts to answer light.
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, disabled ? dimmed : text);
    palette.setColor(group, QPalette::Base, base);
    palette.setColor(group, QPalette::AlternateBase, window);
    palette.setColor(group, QPalette::Text, disabled ? dimmed : text);
    palette.setColor(group, QPalette::Button, raised);
    palette.setColor(group, QPalette::ButtonText, disabled ? dimmed : text);
    palette.setColor(group, QPalette::BrightText, Qt::white);
    palette.setColor(group, QPalette::ToolTipBase, raised);
    palette.setColor(group, QPalette::ToolTipText, text);
    palette.setColor(group, QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    palette.setColor(group, QPalette::Light, QColor(0x4A, 0x4A, 0x4A));
    palette.setColor(group, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    palette.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x30));
    palette.setColor(group, QPalette::Dark, QColor(0x15, 0x15, 0x15));
    palette.setColor(group, QPalette::Shadow, Qt::black);
    palette.setColor(group, QPalette::Highlight, disabled ? raised : QColor(0x0A, 0x84, 0xFF));
    palette.setColor(group, QPalette::HighlightedText, Qt::white);
    palette.setColor(group, QPalette::Link, QColor(0x4D, 0xA3, 0xFF));
  }
  return palette;
}

void installEnvironmentPalette() {
  if (const auto appearance = environmentAppearance()) QApplication::setPalette(paletteFor(*appearance));
}

}  // namespace tarvo
