#pragma once
// What a screen shows while it is still checking: a bare spinner at first, a line of text once the
// check has taken long enough to need words.
#include <string>

namespace tarvo {

struct CheckingDisplay {
  enum class Kind { text, spinner };
  Kind kind = Kind::spinner;
  std::string text;  // text only
  friend bool operator==(const CheckingDisplay&, const CheckingDisplay&) = default;
};

}  // namespace tarvo
