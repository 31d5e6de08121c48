#include "ui/home/RecentActivityState.h"

#include <chrono>

#include <QDateTime>

#include "core/CaptureStatus.h"
#include "history/CaptureStatusText.h"
#include "ui/home/HomeModel.h"

namespace tarvo {
namespace {

std::string timeText(Date when, const QLocale& locale, const QTimeZone& zone) {
  if (when == Date::min()) return {};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, zone);
  // The locale's long time without its zone name: hours, minutes and seconds.
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return locale.toString(local.time(), format.trimmed()).toStdString();
}

}  // namespace

std::optional<std::string> rowExplanation(const ActivityRow& row, const std::set<std::string>& announcers) {
  if (auto message = HomeModel::pasteLastMessage(row.status, row.app)) return message;
  if (auto hint = unreadableHint(row.status, row.id, announcers)) return hint;
  if (auto line = statusLine(row.status)) return line;
  if (!CaptureStatus::fromStatusString(row.status)) return row.status;
  return std::nullopt;
}

StatusDot statusDotColor(const std::string& status) {
  if (status == "paste") return StatusDot::green;
  if (status == "paste:nocapture" || status == "paste:noaccess" || status == "paste:pasteboardfailed")
    return StatusDot::orange;
  const auto parsed = CaptureStatus::fromStatusString(status);
  if (!parsed) return StatusDot::orange;
  switch (parsed->kind()) {
    case CaptureStatus::Kind::error:
      return StatusDot::red;
    case CaptureStatus::Kind::ok:
      return StatusDot::green;
    default:
      return StatusDot::orange;
  }
}

RecentActivityState RecentActivityState::build(const RecentActivityInputs& in, const QLocale& locale,
                                               const QTimeZone& zone) {
  RecentActivityState state;
  state.clearAllEnabled = in.savedCount > 0;
  state.pruneNotice = in.pruneNotice;
  if (in.entries.empty()) {
    if (in.loading) return state;
    state.emptyText = "Nothing yet. Press " + in.hotkeyDescription + " while looking at something.";
    return state;
  }
  state.showsSavingOffNote = !in.savingEnabled;
  for (const ActivityRow& row : in.entries) {
    ActivityRowState r;
    r.id = row.id;
    r.time = timeText(row.timestamp, locale, zone);
    r.app = row.app;
    r.pathLabel = row.pathLabel;
    r.dot = statusDotColor(row.status);
    r.explanation = rowExplanation(row, in.unreadableAnnouncers);
    if (row.capture) {
      r.summary = row.capture->header;
    } else if (row.summary) {
      r.summary = *row.summary;
    } else if (r.explanation) {
      r.summary = *r.explanation;
    } else {
      r.summary = "Not saved";
    }
    r.summaryIsSecondary = !row.capture && !r.explanation;
    r.expanded = in.expandedID == row.id;
    r.offersScreenRecordingSettings =
        row.status == "error:noscreenrecording" && in.unreadableAnnouncers.contains(row.id);
    r.capture = row.capture;
    r.copied = row.capture && in.copiedID == row.capture->id;
    state.rows.push_back(std::move(r));
  }
  return state;
}

}  // namespace tarvo
