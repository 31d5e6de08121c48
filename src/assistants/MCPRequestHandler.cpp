/*
 * Answers one request line from an assistant with one reply line, or with nothing when the request
 * has no id. handle parses the line, looks up the token and checks the master switch; a request
 * that fails there goes to refuse, the others are dispatched by method, and tool calls go on
 * through callTool to the function of the tool. Everything outside is reached through
 * MCPRequestContext, so the handler keeps no state between requests. Most outcomes also flash and
 * append a timing row whose status names the assistant; MCPRefusalBurstGate keeps the recent
 * refusal times behind its own lock.
 */
#include "assistants/MCPRequestHandler.h"

#include <chrono>

#include "assistants/MCPRecent.h"
#include "core/Capture.h"
#include "core/TimingRow.h"
#include "history/CaptureStatusText.h"
#include "support/Base64.h"
#include "support/Text.h"

namespace tarvo {

namespace {

// Joins the outcome and the assistant's name in a row's status: an assistant named Editor that
// initializes gives "ok;source=mcp:Editor;tool=initialize".
constexpr std::string_view kSource = ";source=mcp:";

// A row with every number zero and no path, stamped now.
TimingRow assistantRow(const MCPRequestContext& context, std::string app, std::string status) {
  TimingRow row;
  row.ts = context.now();
  row.app = std::move(app);
  row.status = std::move(status);
  return row;
}

// Calling an empty std::function throws, so without an appendRow the row is dropped and the
// request still gets its reply.
void append(const MCPRequestContext& context, const TimingRow& row) {
  if (context.appendRow) context.appendRow(row);
}

std::string okStatus(const AssistantGrant& grant, std::string_view tool) {
  return "ok" + std::string(kSource) + grant.name + ";tool=" + std::string(tool);
}

std::string toolStatus(std::string_view word, const AssistantGrant& grant, std::string_view tool) {
  return std::string(word) + std::string(kSource) + grant.name + ";tool=" + std::string(tool);
}

std::optional<std::string> invalid(const MCPRequestLine& line, std::string_view message) {
  return MCPReply::error(line.id, MCPErrorKind::invalidRequest, message);
}

// The caller always receives the same notApproved reply; the reason is kept only in the row.
// approved must be true only for a matched lookup, since grant() reads an optional that is empty
// otherwise. A refusal that completes a burst flashes the warning and is logged as "refused:burst"
// in place of its own reason.
std::optional<std::string> refuse(const MCPRequestLine& line, const TokenLookupResult& lookup, bool approved,
                                  std::string_view reason, const MCPRequestContext& context) {
  const std::string name = approved ? lookup.grant().name : std::string("unknown");
  const Date at = context.now();
  const bool burst = context.recordRefusalAndCheckBurst(at);
  std::string word = "refused:" + std::string(reason);
  if (burst) {
    context.onFlashWarning();
    word = "refused:burst";
  }
  append(context,
         assistantRow(context, std::string(mcp_text::kUnapprovedApp), word + std::string(kSource) + name));
  return MCPReply::error(line.id, MCPErrorKind::notApproved, mcp_text::kNotApproved);
}

std::optional<std::string> captureTool(const MCPRequestLine& line, const Json& arguments,
                                       const AssistantGrant& grant, const MCPRequestContext& context) {
  // A missing or non-boolean "copy" counts as false and does not fail the call.
  bool copy = false;
  if (const auto it = arguments.find("copy"); it != arguments.end() && it->is_boolean())
    copy = it->get<bool>();
  const auto history = context.activationHistory();
  const auto frontmost = context.currentFrontmostBundleID();
  const MCPCaptureResult result = context.runVeskCapture(history, frontmost, context.veskBundleID, copy);
  const std::string_view tool = MCPProtocol::kCaptureTool;

  // No app was captured here, so the row's app is the assistant's name; the success row below
  // carries the captured app instead.
  if (!result) {
    context.onFlashWarning();
    append(context,
           assistantRow(context, grant.name,
                        toolStatus(MCPRequestHandler::captureStatusWord(result.error()), grant, tool)));
    return invalid(line, MCPRequestHandler::captureMessage(result.error()));
  }

  const MCPCaptureBlock& block = *result;
  context.onFlashSuccess();
  TimingRow row = assistantRow(context, block.appName, okStatus(grant, tool));
  row.path = capturePathFromRawValue(block.path);
  row.totalMs = block.totalMs;
  // Counted in grapheme clusters, not bytes, so an accented letter adds one.
  row.textChars = static_cast<std::int64_t>(text::graphemeCount(block.text));
  append(context, row);

  // With empty text the header stands alone, without a trailing line feed.
  std::string shown = block.header;
  if (!block.text.empty()) shown += "\n" + block.text;
  Json body{{"content", Json::array({Json{{"type", "text"}, {"text", std::move(shown)}}})},
            {"header", block.header},
            {"text", block.text},
            {"app", block.appName},
            {"path", block.path},
            {"totalMs", block.totalMs}};
  return MCPReply::result(line.id, body);
}

std::optional<std::string> recentTool(const MCPRequestLine& line, const Json& arguments,
                                      const AssistantGrant& grant, const MCPRequestContext& context) {
  // Used when "limit" is missing or not an integer: 2.5 or "3" also ask for kMaxItems. Zero and
  // negative integers are passed on as they are.
  std::int64_t limit = MCPRecent::kMaxItems;
  if (const auto it = arguments.find("limit"); it != arguments.end() && it->is_number_integer()) {
    // Unsigned values beyond the signed range are far above the cap anyway.
    limit = it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                ? INT64_MAX
                : it->get<std::int64_t>();
  }
  const auto items = context.listRecentCaptures(limit);
  context.onFlashSuccess();
  append(context, assistantRow(context, grant.name, okStatus(grant, MCPProtocol::kRecentTool)));
  // Read once per call, so the content items and the structured captures of one reply agree on
  // whether ids appear.
  const bool includeID = context.isWindowPictureEnabled();

  Json content = Json::array();
  Json captures = Json::array();
  for (const auto& item : items) {
    content.push_back(MCPRecent::contentItem(item, includeID));
    Json capture{{"header", item.header}, {"text", item.text}, {"app", item.app}};
    if (includeID && !item.id.empty()) capture["capture_id"] = item.id;
    captures.push_back(std::move(capture));
  }
  return MCPReply::result(line.id, Json{{"content", std::move(content)}, {"captures", std::move(captures)}});
}

std::optional<std::string> statusTool(const MCPRequestLine& line, const AssistantGrant& grant,
                                      const MCPRequestContext& context) {
  // A platform query that was not supplied is reported as false rather than called, which would
  // throw.
  const bool accessibility = context.accessibilityTrusted ? context.accessibilityTrusted() : false;
  const bool screenRecording = context.screenRecordingGranted ? context.screenRecordingGranted() : false;
  const std::string hotkey = context.hotkeyDescription();
  const bool saving = context.savingEnabled ? context.savingEnabled() : false;
  context.onFlashSuccess();
  append(context, assistantRow(context, grant.name, okStatus(grant, MCPProtocol::kStatusTool)));
  Json body{{"content", Json::array({Json{{"type", "text"}, {"text", "Tarvo status"}}})},
            {"accessibilityGranted", accessibility},
            {"screenRecordingGranted", screenRecording},
            {"hotkey", hotkey},
            {"savingEnabled", saving},
            {"model", mcp_text::kFramingModel}};
  return MCPReply::result(line.id, body);
}

}  // namespace

// Returns true for the refusal that finds kThreshold earlier ones still in the window, then
// forgets them all. Were the threshold 3, the fourth refusal would report a burst and the fifth
// would start again from an empty list. Entries whose age has reached the window exactly are
// already dropped. The lock spans the whole check, because dropping, counting and adding must be
// one step when several threads refuse at once.
bool MCPRefusalBurstGate::recordAndCheck(Date now) {
  std::lock_guard guard(lock_);
  const auto window =
      std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(kWindowSeconds));
  // A date later than now (the clock went back) gives a negative age and stays.
  std::erase_if(timestamps_, [&](Date t) { return now - t >= window; });
  // Taken before the present refusal is added, so that one does not count towards the threshold.
  const std::size_t before = timestamps_.size();
  timestamps_.push_back(now);
  if (before >= kThreshold) {
    timestamps_.clear();
    return true;
  }
  return false;
}

// A hold that ran out and a framing timeout share one status word, so rows do not tell them apart,
// though captureMessage gives each its own text. Kinds that leave the switch end as "error:mcp".
std::string_view MCPRequestHandler::captureStatusWord(const MCPCaptureError& error) {
  switch (error.kind) {
    case MCPCaptureError::Kind::holdTimedOut:
      return "error:timeout";
    case MCPCaptureError::Kind::busy:
      return "busy";
    case MCPCaptureError::Kind::framing:
      return error.framingError.kind == FramingError::Kind::timeout ? "error:timeout" : "error:mcp";
    case MCPCaptureError::Kind::captureUnavailable:
    case MCPCaptureError::Kind::noTarget:
      break;
  }
  return "error:mcp";
}

// Every framing failure gets the same message, a timeout included; what kind it was shows only in
// the status word.
std::string_view MCPRequestHandler::captureMessage(const MCPCaptureError& error) {
  switch (error.kind) {
    case MCPCaptureError::Kind::holdTimedOut:
      return mcp_text::kCaptureTimedOut;
    case MCPCaptureError::Kind::busy:
      return mcp_text::kBusy;
    case MCPCaptureError::Kind::captureUnavailable:
      return mcp_text::kCouldNotCapture;
    case MCPCaptureError::Kind::noTarget:
      return mcp_text::kNothingToCapture;
    case MCPCaptureError::Kind::framing:
      break;
  }
  return mcp_text::kCouldNotDescribe;
}

// Returns an owned string, unlike captureMessage, because unreadableHintText supplies one of the
// texts while the others are constants.
std::string MCPRequestHandler::windowPictureMessage(WindowPictureError error) {
  switch (error) {
    case WindowPictureError::screenReadingOff:
      return unreadableHintText();
    case WindowPictureError::noScreenRecording:
      return std::string(mcp_text::kNoScreenRecording);
    case WindowPictureError::noTarget:
      return std::string(mcp_text::kNothingToCapture);
    case WindowPictureError::captureNotFrontmost:
      return std::string(mcp_text::kCaptureNotFrontmost);
    case WindowPictureError::unknownCapture:
      return std::string(mcp_text::kUnknownCapture);
    case WindowPictureError::unavailable:
      break;
  }
  return std::string(mcp_text::kCouldNotCapture);
}

// The order of the checks matters: the id decides whether there is any reply, the token is looked
// up next so that a refusal can name the assistant, and the master switch comes before the
// approval result. With the switch off, even an approved assistant is refused as "disabled", under
// its own name.
std::optional<std::string> MCPRequestHandler::handle(std::string_view bytes,
                                                     const MCPRequestContext& context) {
  const auto parsed = MCPRequestLine::parse(bytes);
  if (!parsed) return MCPReply::error(std::nullopt, MCPErrorKind::parseError, mcp_text::kInvalidRequest);
  const MCPRequestLine& line = *parsed;
  // Without an id there is nothing to answer to; leaving here also means no lookup, no flash and
  // no row.
  if (!line.id) return std::nullopt;

  // An absent or empty token is settled as noMatch here, because context.grant may be called only
  // with a non-empty one.
  const TokenLookupResult lookup = line.veskToken && !line.veskToken->empty() ? context.grant(*line.veskToken)
                                                                              : TokenLookupResult::noMatch();
  // A revoked grant still matches its token but counts as unapproved, and its row then says
  // "unknown" instead of its name.
  const bool approved = lookup.which() == TokenLookupResult::Case::matched && !lookup.grant().revoked;
  const bool switchOn = context.isMasterSwitchEnabled();

  if (!switchOn) return refuse(line, lookup, approved, "disabled", context);
  if (!approved) {
    const bool unavailable = lookup.which() == TokenLookupResult::Case::keychainUnavailable;
    return refuse(line, lookup, false, unavailable ? "keychain-unavailable" : "unapproved", context);
  }

  // Valid because approved implies a matched lookup; the reference points into lookup, which lives
  // until handle returns.
  const AssistantGrant& grant = lookup.grant();
  // Done before dispatch, so pings, unknown methods and failing tool calls are recorded as calls
  // too.
  context.recordCall(grant.id, context.now());

  if (line.method == "initialize") {
    context.onFlashSuccess();
    append(context, assistantRow(context, grant.name, okStatus(grant, "initialize")));
    return MCPReply::result(line.id, MCPProtocol::initializeResult());
  }
  if (line.method == "tools/list") {
    context.onFlashSuccess();
    append(context, assistantRow(context, grant.name, okStatus(grant, "tools/list")));
    return MCPReply::result(line.id, MCPProtocol::toolsListResult(context.isWindowPictureEnabled()));
  }
  // Answered without a flash or a row.
  if (line.method == "ping") return MCPReply::result(line.id, Json::object());
  if (line.method == "tools/call") return callTool(line, grant, context);
  return MCPReply::error(line.id, MCPErrorKind::methodNotFound, mcp_text::kUnknownMethod);
}

std::optional<std::string> MCPRequestHandler::callTool(const MCPRequestLine& line,
                                                       const AssistantGrant& grant,
                                                       const MCPRequestContext& context) {
  // 4 stands for no known tool and stays in place when "name" is missing or not a string.
  int index = 4;
  if (const auto name = line.params.find("name"); name != line.params.end() && name->is_string()) {
    index = MCPProtocol::toolIndex(name->get_ref<const std::string&>());
  }
  // Missing or non-object arguments become an empty object, so the tools can search it without
  // checking its type first.
  Json arguments = Json::object();
  if (const auto it = line.params.find("arguments"); it != line.params.end() && it->is_object())
    arguments = *it;

  // With window pictures turned off, the picture tool is answered exactly like an unknown name;
  // tools/list is given the same setting.
  if (index == 4 || (index == 3 && !context.isWindowPictureEnabled())) {
    context.onFlashWarning();
    append(context, assistantRow(context, grant.name, toolStatus("error:mcp", grant, "tools/call")));
    return invalid(line, mcp_text::kUnknownTool);
  }
  switch (index) {
    case 0:
      return captureTool(line, arguments, grant, context);
    case 1:
      return recentTool(line, arguments, grant, context);
    case 2:
      return statusTool(line, grant, context);
    default:
      return windowImageTool(line, arguments, grant, context);
  }
}

// Every way to fail goes through the fail lambda, which flashes the warning, writes one
// "error:mcp" row and picks the message, so the reason reaches the assistant but not the row.
// Success flashes and logs only once there is a picture with bytes in it.
std::optional<std::string> MCPRequestHandler::windowImageTool(const MCPRequestLine& line,
                                                              const Json& arguments,
                                                              const AssistantGrant& grant,
                                                              const MCPRequestContext& context) {
  const std::string_view tool = MCPProtocol::kWindowImageTool;
  const auto fail = [&](WindowPictureError error) {
    context.onFlashWarning();
    append(context, assistantRow(context, grant.name, toolStatus("error:mcp", grant, tool)));
    return invalid(line, windowPictureMessage(error));
  };

  // Readiness comes first, so a missing permission is reported even when the capture_id is wrong
  // as well.
  if (const auto notReady = context.windowPictureReadiness()) return fail(*notReady);

  std::optional<std::string> expectedApp;
  // A null capture_id means the same as none and leaves expectedApp empty. Any other non-string
  // value fails as unknownCapture, just like an id that is not found.
  if (const auto id = arguments.find("capture_id"); id != arguments.end() && !id->is_null()) {
    if (!id->is_string()) return fail(WindowPictureError::unknownCapture);
    const auto item = context.recentCaptureForID(id->get_ref<const std::string&>());
    if (!item) return fail(WindowPictureError::unknownCapture);
    // Only the app name of the saved capture is passed on; its header and text play no part in
    // taking the picture.
    expectedApp = item->app;
  }

  const auto history = context.activationHistory();
  const auto frontmost = context.currentFrontmostBundleID();
  const WindowPictureOutcome picture = context.windowPicture(expectedApp, history, frontmost);
  if (!picture) return fail(picture.error());
  // Keeps an empty image out of the reply: a result without bytes becomes an ordinary failure.
  if (picture->png.empty()) return fail(WindowPictureError::unavailable);

  context.onFlashSuccess();
  append(context, assistantRow(context, picture->appName, okStatus(grant, tool)));
  Json image{{"type", "image"}, {"data", base64::encode(picture->png)}, {"mimeType", "image/png"}};
  return MCPReply::result(line.id, Json{{"content", Json::array({std::move(image)})}});
}

}  // namespace tarvo
