/*
 * Builds a text block from a capture by asking a model, through the relay, for a header line. For
 * a text capture the body of the block is the captured text itself and the model supplies just the
 * header; for a screenshot the header and the transcript both come from the reply. frame runs the
 * whole path: cap the text, fill the prompt template, write the JSON, send it with the session's
 * token, check status and shape, then choose a header and assemble. The static helpers each do one
 * of these steps and keep no state between captures.
 */
#include "relay/Framer.h"

#include <memory>
#include <mutex>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include "core/SessionStores.h"
#include "support/Base64.h"
#include "support/Log.h"
#include "support/Text.h"

namespace tarvo {
namespace {

constexpr const char* kModel = "gpt-4.1-mini";
constexpr const char* kTruncationMarker = "\n[\u2026truncated by Tarvo AI]";

bool isScreenshot(const Capture& c) {
  return c.path == CapturePath::screenshot;
}

// Translates what the session or transport reported into the error shown for a framing. The
// time-out is passed in just to be carried by the timeout error.
FramingError mapFailure(const RelayTransportError& failure, FramingSession& session, double timeoutSeconds) {
  if (const auto* relay = std::get_if<RelayError>(&failure)) {
    switch (relay->kind) {
      case RelayError::Kind::unauthorized:
        // An unauthorized result has two causes that look alike here, so the session is asked
        // whether its store could be read at all.
        return session.isStoreUnreadable() ? FramingError::of(FramingError::Kind::keychainUnreadable)
                                           : FramingError::of(FramingError::Kind::missingAPIKey);
      case RelayError::Kind::unavailable:
        return FramingError::http(503);
      default:
        // Other relay failures, such as a relay that is not configured, are reported as an
        // unsupported URL.
        return FramingError::networkError(urlError::unsupportedURL);
    }
  }
  int code = std::get<URLLoadingError>(failure).code;
  if (code == urlError::timedOut) return FramingError::timeout(timeoutSeconds);
  if (code == urlError::notConnectedToInternet || code == urlError::networkConnectionLost)
    return FramingError::of(FramingError::Kind::offline);
  return FramingError::networkError(code);
}

// The screenshot test comes first, so a screenshot takes that form even if selectionOnly is set.
// Only that form uses rest; the other two drop whatever the model wrote after its header.
std::string assembleBlock(const Capture& capture, const std::string& header, const std::string& rest,
                          const std::string& cappedText, const std::optional<std::string>& userName) {
  if (isScreenshot(capture))
    return header + "\nFull text below (transcribed from a screenshot; may contain small errors).\n---\n" +
           rest;
  if (capture.selectionOnly)
    return header + "\nSelected text below (a portion of the view, chosen by " + promptFirstName(userName) +
           ").\n---\n" + cappedText;
  return header + "\nFull text below.\n---\n" + cappedText;
}

}  // namespace

std::optional<Url> Framer::defaultRelayFrameURL() {
  auto base = relayBaseURL();
  if (!base) return std::nullopt;
  return base->appendingPath("v1/frame");
}

std::expected<std::string, PromptLoaderError> Framer::defaultPromptLoader() {
  return loadFramePrompt();
}

std::optional<std::string> Framer::defaultUserNameProvider() {
  SessionLoad load = loadStoredSession();
  if (!load.isSignedIn()) return std::nullopt;
  return load.session().firstName();
}

// The limit itself already counts as too long: 14999 units come back unchanged, 15000 come back
// whole with the marker added. A missing text becomes an empty string, so for frame a text capture
// has a text value in either case.
std::string Framer::capText(const std::optional<std::string>& textIn) {
  if (!textIn) return {};
  const std::string& s = *textIn;
  if (text::utf16Length(s) < kTextCapUnits) return s;
  // utf16Prefix never splits a surrogate pair: a pair straddling the cap is left out whole.
  return text::utf16Prefix(s, kTextCapUnits) + kTruncationMarker;
}

// Line feeds between header and body are dropped, those at the end are kept: "h\n\n\nrest\n" gives
// "h" and "rest\n". Input that starts with a line feed gives an empty header, which isUsableHeader
// rejects.
std::pair<std::string, std::string> Framer::splitHeader(std::string_view s) {
  auto lf = s.find('\n');
  if (lf == std::string_view::npos) return {std::string(s), {}};
  std::string_view rest = s.substr(lf + 1);
  while (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  return {std::string(s.substr(0, lf)), std::string(rest)};
}

std::string Framer::fallbackHeader(std::string_view appName, std::string_view windowTitle,
                                   const std::optional<std::string>& userFirstName) {
  std::string name = promptFirstName(userFirstName);
  // A name that is present but blank also comes back from promptFirstName as "the user", so it
  // gets the impersonal form too.
  std::string lead = (userFirstName && name != "the user") ? capitalizeFirstLetter(name) + " is looking at"
                                                           : std::string("Looking at");
  return lead + " " + std::string(appName) + ", window \"" + std::string(windowTitle) + "\".";
}

// Counting stops at one character over the limit, which is enough to decide and spares a full
// count of a very long line.
bool Framer::isUsableHeader(std::string_view header) {
  return !header.empty() && header.find('\n') == std::string_view::npos &&
         text::graphemeCountUpTo(header, kMaxHeaderCharacters + 1) <= kMaxHeaderCharacters;
}

// Removes the phrase only at the end of the header, and only where it stands as a remark of its
// own: at the start, or after whitespace that follows a sentence end, a closing quote or a closing
// bracket. "A chart (PNG) CONTENT-TYPE UNKNOWN" becomes "A chart (PNG)", while "A note about
// unknown content type" stays, since a letter comes before the space.
std::string Framer::stripUnknownContentType(std::string_view header) {
  static const char* kPattern =
      "(?i)(?:^|(?<=[.!?\"\u201D')\\]])\\s+)(?:unknown content[ -]type|content[ -]type unknown)[.!?]*\\s*$";
  UErrorCode status = U_ZERO_ERROR;
  // A compiled pattern is immutable and shared; each call makes its own matcher.
  static std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(kPattern), 0, status));
  if (!pattern) return std::string(header);
  icu::UnicodeString input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(header.data(), int32_t(header.size())));
  // The initializer above runs in the first call only, so the status is reset before the matcher
  // uses it.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::string(header);
  int32_t start = matcher->start(status);
  std::string before;
  // The match position counts UTF-16 units, so the cut is made in the ICU string and not in the
  // UTF-8 header.
  input.tempSubString(0, start).toUTF8String(before);
  std::string trimmed = text::trimWhitespaceAndNewlines(before);
  // A header made up of the phrase alone is kept, as removing it would leave nothing.
  return trimmed.empty() ? std::string(header) : trimmed;
}

// Accepts a reason only if it looks like an identifier of 1 to 40 ASCII letters, digits, hyphens
// or underscores: "daily-quota" passes, "daily quota" does not. For anything else, including a
// body that is not JSON, the caller reports the bare status.
std::optional<std::string> Framer::refusalReason(const Bytes& body) {
  auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto it = json.find("reason");
  if (it == json.end() || !it->is_string()) return std::nullopt;
  std::string reason = it->get<std::string>();
  if (reason.empty() || reason.size() > 40) return std::nullopt;
  for (unsigned char c : reason) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return std::nullopt;
  }
  return reason;
}

nlohmann::json Framer::requestBody(const Capture& capture, const std::string& prompt) {
  nlohmann::json content = nlohmann::json::array();
  content.push_back({{"type", "text"}, {"text", prompt}});
  if (isScreenshot(capture) && capture.imageJPEG) {
    content.push_back(
        {{"type", "image_url"},
         {"image_url",
          {{"url", "data:image/jpeg;base64," + base64::encode(*capture.imageJPEG)}, {"detail", "high"}}}});
  }
  return {{"model", kModel},
          {"max_completion_tokens", isScreenshot(capture) ? 4000 : 200},
          {"temperature", 0},
          {"messages", nlohmann::json::array({{{"role", "user"}, {"content", content}}})}};
}

FramingOutcome Framer::frame(const Capture& capture) {
  const bool screenshot = isScreenshot(capture);
  // Stays empty for a screenshot, which switches off the template's text section and leaves out
  // the {{text}} value.
  std::optional<std::string> capped;
  if (!screenshot) capped = capText(capture.text);

  auto templateText = promptLoader ? promptLoader() : std::unexpected(PromptLoaderError::resourceMissing);
  if (!templateText) return std::unexpected(FramingFailure{templateText.error()});

  std::optional<std::string> userName = userNameProvider ? userNameProvider() : std::nullopt;

  // Conditions are resolved while the prompt is still pure template, so condition marks inside
  // captured text are not evaluated here.
  std::string prompt = applyPromptCondition(*templateText, "screenshot", screenshot);
  prompt = applyPromptCondition(prompt, "text", capped.has_value());
  std::string firstName = promptFirstName(userName);
  PromptValues values = {
      {"{{userName}}", firstName},           {"{{UserName}}", capitalizeFirstLetter(firstName)},
      {"{{appName}}", capture.appName},      {"{{windowTitle}}", capture.windowTitle},
      {"{{url}}", capture.url.value_or("")}, {"{{selectionYesNo}}", capture.selectionOnly ? "yes" : "no"}};
  if (capped) values.emplace_back("{{text}}", *capped);
  prompt = renderPromptTemplate(prompt, values);

  const double timeoutSeconds = screenshot ? 30 : 15;
  std::string body;
  try {
    // The strict handler makes dump throw on invalid UTF-8 instead of replacing it.
    body = requestBody(capture, prompt).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    // The id only: the message quotes the text that could not be written.
    TARVO_LOG(relay, "framing request body not encodable, JSON error ", e.id);
    return std::unexpected(FramingFailure{JSONWriteError{}});
  }

  auto frameURL = relayFrameURL ? relayFrameURL() : std::nullopt;
  if (!frameURL)
    return std::unexpected(FramingFailure{mapFailure(RelayError::notConfigured(), *session, timeoutSeconds)});

  // The session may run this twice, the second time with a refreshed token, so each run builds its
  // own request from the same body.
  auto answer = session->withAccessToken([&](const std::string& token) -> RelaySendResult {
    RelayRequest request;
    request.method = "POST";
    request.url = frameURL;
    request.timeout = Seconds(timeoutSeconds);
    request.setHeader("Authorization", "Bearer " + token);
    request.setHeader("Content-Type", "application/json");
    request.setBody(body);
    auto sent = relayTransport->send(request);
    // A 401 arrives as a normal answer; it is turned into an error because that is what makes the
    // session refresh. Other statuses pass through and are judged below.
    if (sent && sent->response.statusCode == 401)
      return std::unexpected(RelayTransportError{RelayError::unauthorized()});
    return sent;
  });
  if (!answer) return std::unexpected(FramingFailure{mapFailure(answer.error(), *session, timeoutSeconds)});

  const int status = answer->response.statusCode;
  if (status < 200 || status > 299) {
    if (auto reason = refusalReason(answer->body))
      return std::unexpected(FramingFailure{FramingError::relayRefused(status, *reason)});
    return std::unexpected(FramingFailure{FramingError::http(status)});
  }

  const auto shape = std::unexpected(FramingFailure{FramingError::of(FramingError::Kind::shape)});
  auto json = nlohmann::json::parse(answer->body.begin(), answer->body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return shape;
  auto choices = json.find("choices");
  // The empty check must come before element 0 is read.
  if (choices == json.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
    return shape;
  const auto& first = (*choices)[0];
  auto message = first.find("message");
  if (message == first.end() || !message->is_object()) return shape;
  auto content = message->find("content");
  if (content == message->end() || !content->is_string() || content->get_ref<const std::string&>().empty())
    return shape;

  auto finish = first.find("finish_reason");
  // A missing or non-string finish_reason counts as a complete reply.
  const bool truncated = finish != first.end() && finish->is_string() && *finish == "length";

  auto [modelHeader, rest] = splitHeader(content->get_ref<const std::string&>());
  FrameResult result;
  result.truncated = truncated;
  std::string header;
  // A reply cut off at the token limit makes a text capture's header doubtful, as the header is
  // all that was asked for. In a screenshot's reply the header comes first, so a cut normally
  // falls in the transcript and the header is kept.
  if (!isUsableHeader(modelHeader) || (truncated && !screenshot)) {
    header = fallbackHeader(capture.appName, capture.windowTitle, userName);
    result.usedFallbackHeader = true;
  } else {
    header = stripUnknownContentType(modelHeader);
  }
  // The reply is outside text: never let invalid UTF-8 into the block.
  result.text = assembleBlock(capture, text::sanitizeUtf8(header), text::sanitizeUtf8(rest),
                              capped.value_or(""), userName);
  return result;
}

}  // namespace tarvo
