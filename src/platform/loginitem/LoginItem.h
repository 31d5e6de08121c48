#pragma once
// Whether the application starts when the user logs in.
#include <string>

namespace tarvo::loginitem {

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual bool isEnabled() = 0;
  // True when the setting now is as asked.
  virtual bool setEnabled(bool enabled) = 0;
};

class FakeLoginItem final : public LoginItem {
 public:
  bool isEnabled() override { return enabled; }
  bool setEnabled(bool value) override {
    if (fails) return false;
    enabled = value;
    return true;
  }
  bool enabled = false;
  bool fails = false;
};

}  // namespace tarvo::loginitem
