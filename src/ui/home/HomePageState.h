#pragma once
// What the home page shows above its usage tiles, decided from the model's published values:
// the header line, whether the first-run guide shows, the status card and the quiet lines.
#include <optional>
#include <string>
#include <vector>

#include <deque>

#include "core/ChromeReadinessState.h"
#include "core/RelayCause.h"
#include "core/TimingRow.h"
#include "ui/home/HomeReadiness.h"
#include "ui/state/AccountState.h"
#include "ui/state/ChromeTileState.h"

namespace tarvo {

using HomeControl = HomeReadiness::Control;

// What the user can do on the page above the activity list.
enum class HomeQuietAction {
  none,
  presentScreenRecordingCard,
  openScreenRecordingPane,
  presentChromeCard,
  openPermissions
};

// What the page above the tiles is decided from: the home model's values, read where they are.
// HomeModel implements it; the builder's tests give a plain double.
class HomePageFacts {
 public:
  virtual ~HomePageFacts() = default;
  virtual HomeReadiness readiness() const = 0;
  // The stored shortcuts' display texts, for the readiness's header and detail lines.
  virtual std::optional<std::string> captureShortcut() const = 0;
  virtual std::optional<std::string> pasteShortcut() const = 0;
  virtual bool showsFirstRunGuide() const = 0;
  virtual const std::optional<AccountState>& accountState() const = 0;
  virtual const std::deque<HomeTimingRow>& pressRows() const = 0;  // newest first
  virtual std::optional<RelayCause> lastPressCause() const = 0;
  virtual bool screenRecordingRowShown() const = 0;
  virtual bool screenRecordingOfferPending() const = 0;
  virtual bool chromeOfferPending() const = 0;
  virtual const ChromeTileState& chromeTileState() const = 0;
  virtual ChromeReadinessState chromeReadiness() const = 0;
};

struct HomeCardState {
  std::string title;
  std::optional<std::string> detail;
  // None in the ready state: the card is no button and has no trailing button.
  std::optional<HomeControl> control;
  std::string buttonText;  // the trailing button
  std::string hint;        // the card's accessibility hint
  bool operator==(const HomeCardState&) const = default;
};

struct HomeQuietLine {
  std::string id;  // "relay", "screen", "chrome"
  std::string text;
  std::optional<std::string> buttonText;
  HomeQuietAction action = HomeQuietAction::none;
  bool operator==(const HomeQuietLine&) const = default;
};

struct HomePageState {
  std::optional<std::string> headerLine;
  bool showsGuide = false;
  HomeCardState card;
  std::vector<HomeQuietLine> quietLines;  // in page order
  bool operator==(const HomePageState&) const = default;

  static HomePageState build(const HomePageFacts& model);
};

}  // namespace tarvo
