#pragma once
// The account as the home page and the status menu show it.
#include <string>

#include "core/SessionStores.h"

namespace tarvo {

class AccountState {
 public:
  enum class Case { signedIn, signedOut, unreadable, refused };

  static AccountState signedIn(std::string label) { return AccountState(Case::signedIn, std::move(label)); }
  static AccountState signedOut() { return AccountState(Case::signedOut); }
  static AccountState unreadable() { return AccountState(Case::unreadable); }
  static AccountState refused() { return AccountState(Case::refused); }

  // A stored session: its first name, else its trimmed e-mail, else "Signed in". No session:
  // refused when the relay's sign-out notice is pending, else signed out.
  static AccountState fromSessionLoad(const SessionLoad& load, bool refusalNoticePending);

  Case which() const { return case_; }
  // signedIn only.
  const std::string& label() const { return label_; }
  bool operator==(const AccountState&) const = default;

 private:
  explicit AccountState(Case c, std::string label = {}) : case_(c), label_(std::move(label)) {}
  Case case_;
  std::string label_;
};

// The home page's default session reader: the migration guard, then the stored session item.
SessionLoad homeSessionLoad();

}  // namespace tarvo
