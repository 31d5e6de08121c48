/*
 * Turns activity entries into plain display values, working out each row's dot, explanation and
 * summary from its status string. The readers of that string are tried in a fixed order and the
 * first match wins, so moving one changes what rows say. build() makes the explanation first,
 * because the summary falls back on it and the text colour depends on whether there is one.
 */
#include "ui/home/RecentActivityState.h"

#include "core/CaptureStatus.h"
#include "history/CaptureStatusText.h"
#include "history/MCPActivity.h"
#include "ui/home/HomeModel.h"

namespace tarvo {
namespace {

std::string timeText(Date when, const LocalTime& local) {
  if (when == Date::min()) return {};
  return local.format(when, LocalTime::Style::none, LocalTime::Style::medium);
}

}  // namespace

std::optional<std::string> rowExplanation(const ActivityRow& row, const std::set<std::string>& announcers) {
  if (auto message = HomeModel::pasteLastMessage(row.status, row.app)) return message;
  if (auto hint = unreadableHint(row.status, row.id, announcers)) return hint;
  // Before the capture statuses, which would read an assistant's "error:" row as a press's.
  if (auto line = MCPActivity::line(row.status)) {
    if (line->outcome == MCPActivity::Outcome::answered) return std::nullopt;  // its summary says it all
    return line->text;
  }
  if (auto line = statusLine(row.status)) return line;
  // A status that no reader knows is shown raw: "ok;source=mcp:claude", which names no tool,
  // explains itself with that very text. A plain "ok" parses and needs no explanation.
  if (!CaptureStatus::fromStatusString(row.status)) return row.status;
  return std::nullopt;
}

StatusDot statusDotColor(const std::string& status) {
  if (status == "paste") return StatusDot::green;
  if (status == "paste:nocapture" || status == "paste:noaccess" || status == "paste:pasteboardfailed")
    return StatusDot::orange;
  // An outcome without a case here would fall through to the capture parsing below.
  if (auto line = MCPActivity::line(status)) {
    switch (line->outcome) {
      case MCPActivity::Outcome::answered:
        return StatusDot::green;
      case MCPActivity::Outcome::failed:
        return StatusDot::red;
      case MCPActivity::Outcome::busy:
      case MCPActivity::Outcome::refused:
        return StatusDot::orange;
    }
  }
  const auto parsed = CaptureStatus::fromStatusString(status);
  if (!parsed) return StatusDot::orange;
  switch (parsed->kind()) {
    case CaptureStatus::Kind::error:
      return StatusDot::red;
    case CaptureStatus::Kind::ok:
      return StatusDot::green;
    // Takes in the captures that worked only in part: "ok-fallbackheader" parses, but is neither
    // ok nor error, so it is orange.
    default:
      return StatusDot::orange;
  }
}

RecentActivityState RecentActivityState::build(const RecentActivityFacts& model,
                                               const std::optional<std::string>& expandedID,
                                               const LocalTime& local) {
  RecentActivityState state;
  state.clearAllEnabled = model.savedCount() > 0;
  state.pruneNotice = model.pruneNotice();
  const std::vector<ActivityRow>& entries = model.entries();
  if (entries.empty()) {
    // While loading, the text stays unset, so the list doesn't claim that nothing has happened
    // yet.
    if (!model.historyLoaded()) return state;
    state.emptyText = "Nothing yet. Press " + model.hotkeyDescription() + " while looking at something.";
    return state;
  }
  // Set after the early returns, so an empty list has no such note even with saving off.
  state.showsSavingOffNote = !model.savingEnabled();
  const std::set<std::string>& announcers = model.unreadableAnnouncers();
  const std::optional<std::string>& copiedID = model.copiedID();
  for (const ActivityRow& row : entries) {
    ActivityRowState r;
    r.id = row.id;
    r.time = timeText(row.timestamp, local);
    r.app = row.app;
    r.pathLabel = row.pathLabel;
    r.dot = statusDotColor(row.status);
    r.explanation = rowExplanation(row, announcers);
    // A saved capture's header beats the row's own summary, which beats the explanation. The
    // assistant's line is reached only for an answered call without a summary, since its other
    // outcomes have an explanation.
    if (row.capture) {
      r.summary = row.capture->header;
    } else if (row.summary) {
      r.summary = *row.summary;
    } else if (r.explanation) {
      r.summary = *r.explanation;
    } else if (auto line = MCPActivity::line(row.status)) {
      r.summary = line->text;
    } else {
      r.summary = "Not saved";
    }
    r.summaryIsSecondary = !row.capture && !r.explanation;
    r.expanded = expandedID == row.id;
    // The status alone isn't enough: of several rows with this error, only those listed as
    // announcers offer the button.
    r.offersScreenRecordingSettings = row.status == "error:noscreenrecording" && announcers.contains(row.id);
    r.capture = row.capture;
    // Compared with the capture's id, not the row's.
    r.copied = row.capture && copiedID == row.capture->id;
    state.rows.push_back(std::move(r));
  }
  return state;
}

}  // namespace tarvo
