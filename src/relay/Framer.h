#pragma once
// Turns one capture into the clipboard block: prompt, one authorized POST "v1/frame", header
// rules and the block's three forms. Built anew for every capture; holds no state.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/Capture.h"
#include "core/FramingError.h"
#include "relay/PromptTemplate.h"
#include "relay/RelayTransport.h"

namespace tarvo {

struct FrameResult {
  std::string text;
  bool usedFallbackHeader = false;
  bool truncated = false;
  friend bool operator==(const FrameResult&, const FrameResult&) = default;
};

// The request body could not be written (not reachable with sanitized captures, kept distinct).
struct JSONWriteError {
  friend bool operator==(const JSONWriteError&, const JSONWriteError&) = default;
};

// Before anything is sent a call fails with the template's or the writer's failure; from the
// frame URL on, with a FramingError.
using FramingFailure = std::variant<FramingError, PromptLoaderError, JSONWriteError>;
using FramingOutcome = std::expected<FrameResult, FramingFailure>;

// How the framer reaches the account session.
class FramingSession {
 public:
  using Operation = std::function<RelaySendResult(const std::string& accessToken)>;
  virtual ~FramingSession() = default;
  // Runs `operation` with the stored access token; after RelayError::unauthorized it refreshes
  // once and runs it once more. Fails with unauthorized (no usable session, refused again) or
  // unavailable (a refresh that failed for a passing reason); other failures pass through.
  virtual RelaySendResult withAccessToken(const Operation& operation) = 0;
  // The session item cannot be read at all.
  virtual bool isStoreUnreadable() = 0;
};

class Framing {
 public:
  virtual ~Framing() = default;
  virtual FramingOutcome frame(const Capture& capture) = 0;
};

class Framer final : public Framing {
 public:
  std::shared_ptr<RelayTransport> relayTransport;
  std::shared_ptr<FramingSession> session;
  std::function<std::optional<Url>()> relayFrameURL = defaultRelayFrameURL;
  std::function<std::expected<std::string, PromptLoaderError>()> promptLoader = defaultPromptLoader;
  std::function<std::optional<std::string>()> userNameProvider = defaultUserNameProvider;

  FramingOutcome frame(const Capture& capture) override;

  static std::optional<Url> defaultRelayFrameURL();
  static std::expected<std::string, PromptLoaderError> defaultPromptLoader();
  // The stored session's first name, read directly (after the migration guard), not through the actor.
  static std::optional<std::string> defaultUserNameProvider();

  static constexpr std::size_t kTextCapUnits = 15000;
  static constexpr std::size_t kMaxHeaderCharacters = 400;

  static std::string capText(const std::optional<std::string>& text);
  static std::pair<std::string, std::string> splitHeader(std::string_view text);
  static std::string fallbackHeader(std::string_view appName, std::string_view windowTitle,
                                    const std::optional<std::string>& userFirstName);
  static bool isUsableHeader(std::string_view header);
  static std::string stripUnknownContentType(std::string_view header);
  static std::optional<std::string> refusalReason(const Bytes& body);
  // The request body as a JSON value (exposed for tests and the local relay's expectations).
  static nlohmann::json requestBody(const Capture& capture, const std::string& prompt);
};

}  // namespace tarvo
