#pragma once
// Small text helpers of the settings views.
#include <string_view>

#include <QString>

namespace tarvo {

inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tarvo
