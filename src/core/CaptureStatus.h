#pragma once
// The outcome of one hotkey press as the timings log's status column writes it.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

class CaptureStatus {
 public:
  enum class Kind { ok, okFallbackHeader, okTruncatedHeader, fallback, fallbackChrome, error, busy };

  static CaptureStatus ok() { return CaptureStatus(Kind::ok); }
  static CaptureStatus okFallbackHeader() { return CaptureStatus(Kind::okFallbackHeader); }
  static CaptureStatus okTruncatedHeader() { return CaptureStatus(Kind::okTruncatedHeader); }
  static CaptureStatus fallback() { return CaptureStatus(Kind::fallback); }
  // `reason` is the Chrome reader's short failure code.
  static CaptureStatus fallbackChrome(std::string reason) {
    return CaptureStatus(Kind::fallbackChrome, std::move(reason));
  }
  // `detail` is a short token such as "timeout" or "nocapture".
  static CaptureStatus error(std::string detail) { return CaptureStatus(Kind::error, std::move(detail)); }
  static CaptureStatus busy() { return CaptureStatus(Kind::busy); }

  // Parses a status column text: the five plain texts exactly, "fallback:chrome-" + reason,
  // "error:" + detail; anything else (paste and assistant rows included) gives none.
  static std::optional<CaptureStatus> fromStatusString(std::string_view text);

  Kind kind() const { return kind_; }
  // The reason or detail; empty for the cases without one.
  const std::string& payload() const { return payload_; }
  // The payload is appended as it stands, without quoting.
  std::string statusString() const;
  // 0 ok ... 5 busy; the pipeline keeps the most severe of its candidate statuses.
  int severity() const;

  bool operator==(const CaptureStatus&) const = default;

 private:
  explicit CaptureStatus(Kind kind, std::string payload = {}) : kind_(kind), payload_(std::move(payload)) {}
  Kind kind_;
  std::string payload_;
};

}  // namespace tarvo
