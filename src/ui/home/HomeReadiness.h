#pragma once
// What the home page's header and status card say, derived from the account, the Accessibility
// trust and the Chrome tile.
#include <optional>
#include <string>

#include "core/RelayCause.h"
#include "ui/state/AccountState.h"
#include "ui/state/ChromeTileState.h"

namespace tarvo {

// The home page's account line.
struct HomeStatusRow {
  RelayCause cause = RelayCause::other;
  std::string text;
  bool operator==(const HomeStatusRow&) const = default;
};

class HomeReadiness {
 public:
  enum class Case { signIn, ready, accessibilityOff };
  // The two kinds of button the status card offers.
  enum class Control { signIn, openSystemSettings };

  static HomeReadiness signIn(HomeStatusRow row) {
    return HomeReadiness(Case::signIn, std::move(row), false);
  }
  static HomeReadiness ready(bool chromeWorking) { return HomeReadiness(Case::ready, {}, chromeWorking); }
  static HomeReadiness accessibilityOff() { return HomeReadiness(Case::accessibilityOff, {}, false); }

  // The account comes first: any account that needs attention gives signIn, whatever else holds.
  static HomeReadiness derive(const std::optional<AccountState>& account, bool accessibilityGranted,
                              const ChromeTileState& tile);

  Case which() const { return case_; }
  // signIn only.
  const HomeStatusRow& row() const { return row_; }
  // ready only.
  bool chromeWorking() const { return chromeWorking_; }
  bool operator==(const HomeReadiness&) const = default;

  // `captureShortcut`: the capture shortcut's display text, none when no shortcut is set.
  std::optional<std::string> headerLine(const std::optional<std::string>& captureShortcut) const;
  // `pasteShortcut`: the paste-last shortcut's display text, none when no shortcut is set.
  std::optional<std::string> detailLine(const std::optional<std::string>& pasteShortcut) const;

 private:
  HomeReadiness(Case c, HomeStatusRow row, bool chromeWorking)
      : case_(c), row_(std::move(row)), chromeWorking_(chromeWorking) {}
  Case case_;
  HomeStatusRow row_;
  bool chromeWorking_;
};

}  // namespace tarvo
