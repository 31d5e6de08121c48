#pragma once
// The application's icon (a rounded tile with the eye of the tray glyph), for the windows, the Hub's
// header and footer and the tray's last fallback.
#include <QIcon>

namespace tarvo {

// AppIcon.svg from the resources, else the installed theme icon "tarvo-ai"; null when neither exists.
QIcon appIcon();

}  // namespace tarvo
