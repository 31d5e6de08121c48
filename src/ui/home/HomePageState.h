#pragma once
// What the home page shows above its usage tiles, decided from the model's published values:
// the header line, whether the first-run guide shows, the status card and the quiet lines.
#include <optional>
#include <string>
#include <vector>

#include <deque>

#include "core/RelayCause.h"
#include "core/TimingRow.h"
#include "ui/home/HomeReadiness.h"
#include "ui/state/AccountState.h"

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

struct HomePageInputs {
  HomeReadiness readiness = HomeReadiness::ready(false);
  // The stored shortcuts' display texts, for the readiness's header and detail lines.
  std::optional<std::string> captureShortcut;
  std::optional<std::string> pasteShortcut;
  bool showsFirstRunGuide = false;
  std::optional<AccountState> accountState;
  const std::deque<HomeTimingRow>* pressRows = nullptr;  // newest first; not owned
  std::optional<RelayCause> lastPressCause;
  bool screenRecordingRowShown = false;
  bool screenRecordingOfferPending = false;
  bool chromeOfferPending = false;
  std::optional<std::string> chromeLine;  // chromeLine of the tile and the saved check result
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

  static HomePageState build(const HomePageInputs& in);
};

}  // namespace tarvo
