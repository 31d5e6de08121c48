#pragma once
// Our texts are UTF-8 std::strings; the widgets take QStrings.
#include <string_view>

#include <QString>

namespace tarvo {

inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tarvo
