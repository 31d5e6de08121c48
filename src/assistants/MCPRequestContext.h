#pragma once
// The one value through which request handling and the tools reach the rest of the application:
// this application's identifier and a set of functions. Production fills it once at server start;
// tests fill it with fixed answers. Every function may be called from any worker thread at once.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assistants/AppActivationTracker.h"
#include "assistants/AssistantGrant.h"
#include "core/FramingError.h"
#include "support/Types.h"

namespace tarvo {

struct TimingRow;

// The answer of matching a presented token against the approved assistants.
class TokenLookupResult {
 public:
  enum class Case { matched, noMatch, keychainUnavailable };
  static TokenLookupResult matched(AssistantGrant grant) { return {Case::matched, std::move(grant)}; }
  static TokenLookupResult noMatch() { return {Case::noMatch, std::nullopt}; }
  static TokenLookupResult keychainUnavailable() { return {Case::keychainUnavailable, std::nullopt}; }
  Case which() const { return case_; }
  // Only for `matched`.
  const AssistantGrant& grant() const { return *grant_; }
  bool operator==(const TokenLookupResult&) const = default;

 private:
  TokenLookupResult(Case c, std::optional<AssistantGrant> grant) : case_(c), grant_(std::move(grant)) {}
  Case case_;
  std::optional<AssistantGrant> grant_;
};

// One successful assistant capture.
struct MCPCaptureBlock {
  std::string header;
  std::string text;
  std::string appName;
  std::string path;  // "ax", "chrome" or "screenshot"
  std::int64_t totalMs = 0;
  bool operator==(const MCPCaptureBlock&) const = default;
};

struct MCPCaptureError {
  enum class Kind { framing, noTarget, captureUnavailable, busy, holdTimedOut };
  Kind kind = Kind::captureUnavailable;
  FramingError framingError;  // `framing` only

  static MCPCaptureError framing(FramingError e) { return {Kind::framing, std::move(e)}; }
  static MCPCaptureError of(Kind kind) { return {kind, {}}; }
  bool operator==(const MCPCaptureError& o) const {
    return kind == o.kind && (kind != Kind::framing || framingError == o.framingError);
  }
};

using MCPCaptureResult = std::expected<MCPCaptureBlock, MCPCaptureError>;

// One window picture. Named as its result record; the operations behind it live in WindowPicture.h.
struct WindowPictureResult {
  Bytes png;  // never empty
  std::string appName;
  bool operator==(const WindowPictureResult&) const = default;
};

enum class WindowPictureError {
  screenReadingOff,
  noScreenRecording,
  noTarget,
  captureNotFrontmost,
  unknownCapture,
  unavailable
};

using WindowPictureOutcome = std::expected<WindowPictureResult, WindowPictureError>;

// One recent saved capture as the tools hand it out; `id` is the file name ("capture_id").
struct MCPRecentItem {
  std::string header;
  std::string text;
  std::string app;
  Date timestamp;
  std::string id;
  bool operator==(const MCPRecentItem&) const = default;
};

struct MCPRequestContext {
  using History = std::vector<AppActivation>;

  std::string veskBundleID;
  std::function<bool()> isMasterSwitchEnabled;
  // Called only with a non-empty token.
  std::function<TokenLookupResult(const std::string& token)> grant;
  std::function<void(const std::string& grantID, Date at)> recordCall;
  // Both hop to the main thread and wait: never call them from it.
  std::function<History()> activationHistory;
  std::function<std::optional<std::string>()> currentFrontmostBundleID;
  // Schedule the flash and return at once.
  std::function<void()> onFlashSuccess;
  std::function<void()> onFlashWarning;
  std::function<Date()> now;
  std::function<std::string()> hotkeyDescription;
  std::function<bool(Date)> recordRefusalAndCheckBurst;
  std::function<MCPCaptureResult(const History& history, const std::optional<std::string>& frontmostBundleID,
                                 const std::string& ownBundleID, bool copy)>
      runVeskCapture;
  std::function<std::vector<MCPRecentItem>(std::int64_t limit)> listRecentCaptures;
  std::function<bool()> isWindowPictureEnabled;
  std::function<std::optional<WindowPictureError>()> windowPictureReadiness;
  // None for an empty id.
  std::function<std::optional<MCPRecentItem>(const std::string& captureID)> recentCaptureForID;
  std::function<WindowPictureOutcome(const std::optional<std::string>& captureAppName, const History& history,
                                     const std::optional<std::string>& frontmostBundleID)>
      windowPicture;

  // What the status tool asks of the platform and the retention setting, and where rows go.
  // Production: the accessibility trust and screen preflight (no prompt), CaptureRetention::current,
  // TimingRow::appendToTimingsFile.
  std::function<bool()> accessibilityTrusted;
  std::function<bool()> screenRecordingGranted;
  std::function<bool()> savingEnabled;
  std::function<void(const TimingRow&)> appendRow;
};

}  // namespace tarvo
