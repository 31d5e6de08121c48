/*
 * Sends raw JSON-RPC lines through MCPRequestHandler::handle and checks the reply together with
 * its side effects: timing rows, flashes, token lookups, call times and counted refusals. Recorder
 * holds canned answers in its fields and builds a context whose callbacks read those fields and
 * log into others. A test sets the fields, sends a line built by request or toolCall, and then
 * reads the logs and the parsed reply. The burst gate is also driven by itself with a manual
 * clock. The tables use a fresh Recorder per case, because its logs, counters and gate would
 * otherwise carry over.
 */
#include "assistants/MCPRequestHandler.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/TimingRow.h"
#include "support/Clock.h"

namespace tarvo {
namespace {

// The fake lookup matches only these two tokens; any other string is a miss or, with
// keychainBroken set, an unavailable store.
constexpr const char* kToken = "tok-approved";
constexpr const char* kRevokedToken = "tok-revoked";

// A context of fixed answers that records what the handler asked of it.
struct Recorder {
  // Time moves only when a test advances it, so rows and call times can be compared for exact
  // equality with clock.now().
  ManualClock clock;
  // The real gate, owned here and not by the context, so refusals add up over several send calls
  // on one Recorder.
  MCPRefusalBurstGate gate;
  // The last member marks revocation. Both grants match their token in the lookup, so refusing the
  // revoked one is left to the handler.
  AssistantGrant approved{"ID-1", "Claude", Date{}, std::nullopt, false};
  AssistantGrant revoked{"ID-2", "Old", Date{}, std::nullopt, true};
  // The defaults let a request through; a test changes just the condition it is about.
  bool switchOn = true;
  // Matters only for tokens that match neither grant: a known token is still found while this is
  // true.
  bool keychainBroken = false;
  bool windowPictures = true;

  // Shows whether a lookup took place at all, since a missing or empty token has to be refused
  // without one.
  std::vector<std::string> lookups;
  std::vector<std::pair<std::string, Date>> calls;
  std::vector<TimingRow> rows;
  int successFlashes = 0;
  int warningFlashes = 0;
  int refusalsSeen = 0;

  // The members are header, text, app, path and total milliseconds, in that order; a failure is
  // put here as std::unexpected.
  MCPCaptureResult captureResult = MCPCaptureBlock{"Header", "Body", "TextEdit", "ax", 42};
  // Stays empty until a capture runs, which keeps "not called" apart from "called with false".
  std::optional<bool> lastCopy;
  std::vector<MCPRecentItem> recent;
  // The limit as the handler passed it on, before a lister could bring it into range.
  std::optional<std::int64_t> lastLimit;
  // Empty means ready; an error here has to end the call before windowPicture is asked.
  std::optional<WindowPictureError> readiness;
  WindowPictureOutcome picture = WindowPictureResult{Bytes{1, 2, 3}, "Mousepad"};
  // The outer optional tells whether windowPicture was called, the inner one is the app name it
  // was given. An engaged outer with an empty inner therefore means "called without an app".
  std::optional<std::optional<std::string>> lastPictureApp;
  std::vector<std::string> idLookups;

  // The callbacks hold a pointer to this Recorder and read its fields when called. A field changed
  // after the context is built still counts, but the context must not outlive the Recorder.
  MCPRequestContext context() {
    MCPRequestContext c;
    c.veskBundleID = "com.tarvoai.mac";
    c.isMasterSwitchEnabled = [this] { return switchOn; };
    c.grant = [this](const std::string& token) {
      lookups.push_back(token);
      if (token == kToken) return TokenLookupResult::matched(approved);
      if (token == kRevokedToken) return TokenLookupResult::matched(revoked);
      return keychainBroken ? TokenLookupResult::keychainUnavailable() : TokenLookupResult::noMatch();
    };
    c.recordCall = [this](const std::string& id, Date at) { calls.emplace_back(id, at); };
    c.activationHistory = [] { return MCPRequestContext::History{{"org.gnome.TextEditor", 10, Date{}}}; };
    c.currentFrontmostBundleID = [] { return std::optional<std::string>("com.example.assistant"); };
    c.onFlashSuccess = [this] { ++successFlashes; };
    c.onFlashWarning = [this] { ++warningFlashes; };
    c.now = [this] { return clock.now(); };
    c.hotkeyDescription = [] { return std::string("not set"); };
    // Counted apart from the gate, whose answer is false for an ordinary refusal and so could not
    // show that it was asked.
    c.recordRefusalAndCheckBurst = [this](Date at) {
      ++refusalsSeen;
      return gate.recordAndCheck(at);
    };
    c.runVeskCapture = [this](const MCPRequestContext::History&, const std::optional<std::string>&,
                              const std::string& own, bool copy) {
      EXPECT_EQ(own, "com.tarvoai.mac");
      lastCopy = copy;
      return captureResult;
    };
    // Hands back the whole list whatever the limit, so a test of limits has to look at lastLimit
    // and not at the number of items.
    c.listRecentCaptures = [this](std::int64_t limit) {
      lastLimit = limit;
      return recent;
    };
    c.isWindowPictureEnabled = [this] { return windowPictures; };
    c.windowPictureReadiness = [this] { return readiness; };
    c.recentCaptureForID = [this](const std::string& id) -> std::optional<MCPRecentItem> {
      idLookups.push_back(id);
      for (const auto& item : recent) {
        // An empty id matches nothing, even when an item in the list has an empty id itself; the
        // controller's recentCaptureForID keeps the same rule.
        if (!id.empty() && item.id == id) return item;
      }
      return std::nullopt;
    };
    c.windowPicture = [this](const std::optional<std::string>& app, const MCPRequestContext::History&,
                             const std::optional<std::string>&) {
      lastPictureApp = app;
      return picture;
    };
    c.accessibilityTrusted = [] { return true; };
    c.screenRecordingGranted = [] { return false; };
    c.savingEnabled = [] { return true; };
    c.appendRow = [this](const TimingRow& row) { rows.push_back(row); };
    return c;
  }

  // Builds a new context for each line, so whatever lasts from one line to the next lies in the
  // Recorder.
  std::optional<std::string> send(const std::string& line) {
    return MCPRequestHandler::handle(line, context());
  }
};

// A missing reply fails the test and gives a null Json, so the caller's later checks fail too
// instead of reading an empty optional. A raw newline is a failure as well, because it would split
// one reply into two lines.
Json parsed(const std::optional<std::string>& reply) {
  EXPECT_TRUE(reply.has_value());
  if (!reply) return nullptr;
  EXPECT_EQ(reply->find('\n'), std::string::npos);
  return Json::parse(*reply);
}

// Null params are left out of the request, while an empty object is sent. No token leaves the key
// out, while an empty token is sent as an empty string; the authorisation table needs both. The
// golden replies rely on the default id of 1.
std::string request(const std::string& method, const std::optional<std::string>& token,
                    const Json& params = {}, const Json& id = 1) {
  Json r{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) r["params"] = params;
  if (token) r["veskToken"] = *token;
  return r.dump();
}

// Uses the approved token, so these tests get past authorisation, and sends an arguments object
// even when it is empty.
std::string toolCall(const std::string& name, const Json& arguments = Json::object()) {
  return request("tools/call", kToken, Json{{"name", name}, {"arguments", arguments}});
}

// The client gets this same reply whatever the cause of the refusal; the cause shows only in the
// status of the row.
const Json kRefusal = Json::parse(
    R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"Not approved. Open Tarvo AI \u25b8 Settings \u25b8 Assistants to approve this assistant."}})");

// lookedUp is true wherever the token is present and not empty, even with the master switch off,
// because the row still names an approved assistant then.
struct AuthCase {
  const char* label;
  std::optional<std::string> token;
  bool switchOn;
  bool keychainBroken;
  const char* status;
  bool lookedUp;
};

// Fixes which cause wins when several apply: the switch being off comes before an unavailable
// store and before an unapproved token. The source carries a name only for a matching grant that
// is not revoked, so with the switch off the approved token gives "mcp:Claude" and the revoked one
// "mcp:unknown".
TEST(MCPRequestHandlerTest, AuthorisationTable) {
  const AuthCase cases[] = {
      {"no token", std::nullopt, true, false, "refused:unapproved;source=mcp:unknown", false},
      {"empty token", "", true, false, "refused:unapproved;source=mcp:unknown", false},
      {"empty token, keychain broken", "", true, true, "refused:unapproved;source=mcp:unknown", false},
      {"unknown token", "nope", true, false, "refused:unapproved;source=mcp:unknown", true},
      {"revoked grant", kRevokedToken, true, false, "refused:unapproved;source=mcp:unknown", true},
      {"switch off, no token", std::nullopt, false, false, "refused:disabled;source=mcp:unknown", false},
      {"switch off, approved", kToken, false, false, "refused:disabled;source=mcp:Claude", true},
      {"switch off, revoked", kRevokedToken, false, false, "refused:disabled;source=mcp:unknown", true},
      {"secret service unavailable", "nope", true, true, "refused:keychain-unavailable;source=mcp:unknown",
       true},
      {"switch off beats unavailable", "nope", false, true, "refused:disabled;source=mcp:unknown", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Recorder r;
    r.switchOn = c.switchOn;
    r.keychainBroken = c.keychainBroken;
    EXPECT_EQ(parsed(r.send(request("tools/list", c.token))), kRefusal);
    ASSERT_EQ(r.rows.size(), 1u);
    // The whole row is compared, so a refusal that filled in another field, such as a path or a
    // duration, would fail here.
    TimingRow expected;
    expected.ts = r.clock.now();
    expected.app = "unapproved assistant";
    expected.status = c.status;
    EXPECT_EQ(r.rows[0], expected);
    EXPECT_EQ(r.lookups.size(), c.lookedUp ? 1u : 0u);
    EXPECT_TRUE(r.calls.empty()) << "a refused request records no call time";
    // One refusal is below the burst threshold, so it passes without a flash.
    EXPECT_EQ(r.successFlashes + r.warningFlashes, 0);
    EXPECT_EQ(r.refusalsSeen, 1);
  }
}

// The id is a string here, so a handler that answered refusals with a fixed or numeric id would be
// noticed.
TEST(MCPRequestHandlerTest, RefusalKeepsTheRequestsOwnId) {
  Recorder r;
  const Json reply = parsed(r.send(request("ping", std::nullopt, {}, "abc")));
  EXPECT_EQ(reply["id"], "abc");
  EXPECT_EQ(reply["error"]["code"], -32001);
}

// The reply is searched as text, because parsing it would hide the differences looked for.
// 18446744073709551616 is one more than 64 unsigned bits hold, and a parser that turned it into a
// double would write it back differently; 1.0 and 1e2 could likewise come back in another
// spelling.
TEST(MCPRequestHandlerTest, RepliesEchoTheIdExactlyAsItArrived) {
  // Numbers beyond 64 bits, spellings a writer would change, strings with escapes, other values.
  for (const std::string id :
       {"18446744073709551616", "-9223372036854775809", "123456789012345678901234567890", "1.0", "1e2", "-0",
        "9223372036854775807", "-3", "7", R"("abc")", R"("\u0041\"")", "null",
        "[12345678901234567890123, 1.50]"}) {
    // With the token the reply is a result, without it a refusal; both have to carry the id
    // unchanged.
    for (const auto& token : {std::optional<std::string>(kToken), std::optional<std::string>()}) {
      Recorder r;
      // The line is joined as text and not built with request, since a Json value would already
      // have rewritten the id.
      const auto reply = r.send(R"({"jsonrpc":"2.0","method":"ping","id":)" + id +
                                (token ? R"(,"veskToken":")" + *token + "\"" : std::string()) + "}");
      ASSERT_TRUE(reply.has_value()) << id;
      // The comma or brace after the id is part of the search, so an id with extra digits does not
      // pass: for 7, the text "id":70 matches neither form.
      EXPECT_TRUE(reply->find("\"id\":" + id + ",") != std::string::npos ||
                  reply->find("\"id\":" + id + "}") != std::string::npos)
          << id << " -> " << *reply;
      EXPECT_TRUE(Json::accept(*reply)) << *reply;
    }
  }
}

// Lines that are not requests get error -32700 with a null id, even the second one, whose id 4
// could be read. They are not refusals either: nothing is looked up, logged or counted towards a
// burst.
TEST(MCPRequestHandlerTest, UnparsableLinesAndNotificationsLeaveNoTrace) {
  for (const std::string line : {"not json", R"({"id":4,"method":7})", "[1]"}) {
    Recorder r;
    EXPECT_EQ(
        parsed(r.send(line)),
        Json::parse(
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON-RPC request"}})"))
        << line;
    EXPECT_TRUE(r.rows.empty());
    EXPECT_TRUE(r.lookups.empty());
    EXPECT_EQ(r.refusalsSeen, 0);
  }
  // A message without an id is a notification and gets no reply. It is dropped before
  // authorisation, so a wrong token is not counted, and a tools/call with the approved token runs
  // nothing and records no call.
  Recorder r;
  EXPECT_FALSE(r.send(R"({"jsonrpc":"2.0","method":"notifications/initialized","veskToken":"wrong"})"));
  EXPECT_FALSE(
      r.send(R"({"method":"tools/call","veskToken":"tok-approved","params":{"name":"tarvo_status"}})"));
  EXPECT_TRUE(r.rows.empty());
  EXPECT_TRUE(r.lookups.empty());
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.refusalsSeen, 0);
  EXPECT_EQ(r.successFlashes + r.warningFlashes, 0);
}

TEST(MCPRequestHandlerTest, ApprovedMethodsGoldenReplies) {
  Recorder r;
  // The version the client asks for is not echoed: 1999-01-01 is answered with 2024-11-05.
  EXPECT_EQ(parsed(r.send(request("initialize", kToken, Json{{"protocolVersion", "1999-01-01"}}))),
            Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2024-11-05",
              "capabilities":{"tools":{}},"serverInfo":{"name":"tarvo","version":"1"}}})"));
  EXPECT_EQ(parsed(r.send(request("ping", kToken, {}, 9))),
            Json::parse(R"({"jsonrpc":"2.0","id":9,"result":{}})"));
  // An unknown method from an approved assistant is a protocol error and not a refusal, so it
  // leaves no row and no flash.
  EXPECT_EQ(parsed(r.send(request("resources/list", kToken))),
            Json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Unknown method"}})"));
  EXPECT_EQ(parsed(r.send(request("Ping", kToken)))["error"]["code"], -32601) << "methods compare exactly";

  ASSERT_EQ(r.rows.size(), 1u) << "only initialize writes a row";
  EXPECT_EQ(r.rows[0].app, "Claude");
  EXPECT_EQ(r.rows[0].status, "ok;source=mcp:Claude;tool=initialize");
  EXPECT_EQ(r.successFlashes, 1);
  EXPECT_EQ(r.warningFlashes, 0);
  // Four requests were sent, two of them with unknown methods; the call time is recorded before
  // the method is judged.
  ASSERT_EQ(r.calls.size(), 4u) << "every approved request records its call time, ping included";
  EXPECT_EQ(r.calls[0], std::make_pair(std::string("ID-1"), r.clock.now()));
}

// With pictures off the list leaves out the window picture tool. The size is checked separately
// because comparing with toolsListResult alone would not pin the number of tools.
TEST(MCPRequestHandlerTest, ToolsListFollowsTheWindowPictureSwitch) {
  for (bool pictures : {false, true}) {
    Recorder r;
    r.windowPictures = pictures;
    const Json reply = parsed(r.send(request("tools/list", kToken)));
    EXPECT_EQ(reply["result"], MCPProtocol::toolsListResult(pictures));
    EXPECT_EQ(reply["result"]["tools"].size(), pictures ? 4u : 3u);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].status, "ok;source=mcp:Claude;tool=tools/list");
    EXPECT_EQ(r.successFlashes, 1);
  }
}

// The refusals come at 0 to 12 s, well inside one window. The sixth, at 5 s, trips and empties the
// count, so the next trip needs six more and comes at 11 s; a gate that kept its entries would
// trip again at 6 s.
TEST(MCPRefusalBurstGateTest, TripsOnTheSixthWithinAMinuteThenStartsAfresh) {
  ManualClock clock;
  MCPRefusalBurstGate gate;
  std::vector<bool> trips;
  for (int i = 0; i < 13; ++i) {
    trips.push_back(gate.recordAndCheck(clock.now()));
    clock.advance(Seconds(1));
  }
  EXPECT_EQ(trips, (std::vector<bool>{false, false, false, false, false, true, false, false, false, false,
                                      false, true, false}));
}

TEST(MCPRefusalBurstGateTest, RefusalsSixtySecondsApartNeverTrip) {
  ManualClock clock;
  MCPRefusalBurstGate gate;
  // Five refusals at one instant reach the threshold without passing it.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(gate.recordAndCheck(clock.now()));
  clock.advance(Seconds(60));  // exactly 60 s later the first five have left the window
  EXPECT_FALSE(gate.recordAndCheck(clock.now()));
  // The refusal made at 60 s is now 59.9 s old and still counts. Four more make five, and the one
  // after that is the sixth and trips.
  clock.advance(Seconds(59.9));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(gate.recordAndCheck(clock.now()));
  EXPECT_TRUE(gate.recordAndCheck(clock.now()));
}

// A date one hour ahead has an age of -3600 s, which is under 60 and so stays in the window. Five
// of them and one at the present time make six.
TEST(MCPRefusalBurstGateTest, DatesAheadOfNowStay) {
  ManualClock clock;
  MCPRefusalBurstGate gate;
  const Date later = clock.now() + std::chrono::hours(1);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(gate.recordAndCheck(later));
  EXPECT_TRUE(gate.recordAndCheck(clock.now())) << "the clock went back; the later dates still count";
}

// The burst status takes the place of the ordinary one, so seven refusals leave seven rows and not
// eight. The seventh is an ordinary refusal again, because the trip started the count afresh, and
// only the sixth flashes.
TEST(MCPRequestHandlerTest, SixthRefusalFlashesAndWritesABurstRow) {
  Recorder r;
  for (int i = 0; i < 7; ++i) r.send(request("tools/list", "wrong"));
  ASSERT_EQ(r.rows.size(), 7u);
  for (int i : {0, 1, 2, 3, 4, 6}) EXPECT_EQ(r.rows[i].status, "refused:unapproved;source=mcp:unknown") << i;
  EXPECT_EQ(r.rows[5].status, "refused:burst;source=mcp:unknown");
  EXPECT_EQ(r.warningFlashes, 1);
}

// ---- tools ----

TEST(MCPToolsTest, UnknownToolsAndTheSwitchedOffPicture) {
  struct Case {
    const char* label;
    Json params;
    bool pictures;
  };
  // The window picture tool, when switched off, is answered exactly like a name that does not
  // exist. Names compare with case, and a missing or non-string name counts as unknown.
  const Case cases[] = {
      {"unknown name", Json{{"name", "tarvo_nope"}}, true},
      {"capitals", Json{{"name", "TARVO_STATUS"}}, true},
      {"missing name", Json::object(), true},
      {"name not a string", Json{{"name", 3}}, true},
      {"picture switched off", Json{{"name", "tarvo_window_image"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Recorder r;
    r.windowPictures = c.pictures;
    EXPECT_EQ(parsed(r.send(request("tools/call", kToken, c.params))),
              Json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Unknown tool"}})"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].app, "Claude");
    // The row names the method, tools/call, and not the tool that was asked for; only known tools
    // appear there under their own name.
    EXPECT_EQ(r.rows[0].status, "error:mcp;source=mcp:Claude;tool=tools/call");
    EXPECT_EQ(r.warningFlashes, 1);
    // The call time is recorded before dispatch, so a failed tool call counts as a call too.
    EXPECT_EQ(r.calls.size(), 1u);
  }
}

// The reply carries the capture twice: as one content text, with header and text joined by a
// newline, and as separate members.
TEST(MCPToolsTest, CaptureSuccessGoldenReplyAndRow) {
  Recorder r;
  r.captureResult = MCPCaptureBlock{"# Mousepad \u2014 notes", "caf\u00e9 \U0001F44D\U0001F3FD", "Mousepad",
                                    "screenshot", 1234};
  EXPECT_EQ(parsed(r.send(toolCall("tarvo_capture", Json{{"copy", true}}))),
            Json::parse(R"({"jsonrpc":"2.0","id":1,
      "result":{"content":[{"type":"text","text":"# Mousepad \u2014 notes\ncaf\u00e9 \ud83d\udc4d\ud83c\udffd"}],
      "header":"# Mousepad \u2014 notes","text":"caf\u00e9 \ud83d\udc4d\ud83c\udffd","app":"Mousepad",
      "path":"screenshot","totalMs":1234}})"));
  EXPECT_EQ(r.lastCopy, true);
  ASSERT_EQ(r.rows.size(), 1u);
  TimingRow expected;
  expected.ts = r.clock.now();
  // On success the row names the captured app; on failure, where there is none, it names the
  // assistant, as the failure table checks.
  expected.app = "Mousepad";
  expected.path = CapturePath::screenshot;
  expected.totalMs = 1234;
  // The c, a, f, é, the space and the emoji make 6; counting code points would give 7.
  expected.textChars = 6;  // grapheme clusters: the thumbs-up with its skin tone is one
  expected.status = "ok;source=mcp:Claude;tool=tarvo_capture";
  EXPECT_EQ(r.rows[0], expected);
  EXPECT_EQ(r.successFlashes, 1);
}

// Only a JSON true asks for a copy. The string "true", the number 1 and null all count as false,
// so a loosely typed argument does not overwrite the user's pasteboard.
TEST(MCPToolsTest, CaptureCopyIsOnlyABoolean) {
  for (const Json& copy : {Json("true"), Json(1), Json(nullptr)}) {
    Recorder r;
    r.send(toolCall("tarvo_capture", Json{{"copy", copy}}));
    EXPECT_EQ(r.lastCopy, false) << copy.dump();
  }
  Recorder r;
  r.send(request("tools/call", kToken, Json{{"name", "tarvo_capture"}, {"arguments", "copy"}}));
  EXPECT_EQ(r.lastCopy, false) << "arguments that are not an object count as empty";
}

// With no text the newline after the header goes too, unlike tarvo_recent, which keeps it.
TEST(MCPToolsTest, CaptureWithEmptyTextShowsOnlyTheHeader) {
  Recorder r;
  r.captureResult = MCPCaptureBlock{"Header", "", "App", "weird", 5};
  const Json reply = parsed(r.send(toolCall("tarvo_capture")));
  EXPECT_EQ(reply["result"]["content"][0]["text"], "Header");
  EXPECT_EQ(reply["result"]["text"], "");
  EXPECT_EQ(r.rows.at(0).textChars, 0);
  EXPECT_FALSE(r.rows.at(0).path.has_value()) << "a path text that is not a capture path gives none";
}

TEST(MCPToolsTest, CaptureFailureTable) {
  struct Case {
    MCPCaptureError error;
    const char* word;
    const char* message;
  };
  using K = MCPCaptureError::Kind;
  // Word and message are chosen separately. A framing timeout shares its word, error:timeout, with
  // a capture that timed out, but its message with the other framing errors; a busy capture has a
  // word without the "error:" prefix.
  const Case cases[] = {
      {MCPCaptureError::of(K::holdTimedOut), "error:timeout",
       "Tarvo AI timed out reading this screen. Try again in a moment."},
      {MCPCaptureError::of(K::busy), "busy",
       "Tarvo is already handling another capture \u2014 try again in a moment"},
      {MCPCaptureError::of(K::captureUnavailable), "error:mcp", "Could not capture the screen"},
      {MCPCaptureError::of(K::noTarget), "error:mcp", "Nothing else to capture right now"},
      {MCPCaptureError::framing(FramingError::timeout(30)), "error:timeout",
       "Could not describe the capture"},
      {MCPCaptureError::framing(FramingError::http(503)), "error:mcp", "Could not describe the capture"},
      {MCPCaptureError::framing(FramingError::of(FramingError::Kind::offline)), "error:mcp",
       "Could not describe the capture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word + std::string(" ") + c.message);
    Recorder r;
    r.captureResult = std::unexpected(c.error);
    const Json reply = parsed(r.send(toolCall("tarvo_capture")));
    EXPECT_EQ(reply["error"], (Json{{"code", -32600}, {"message", c.message}}));
    ASSERT_EQ(r.rows.size(), 1u);
    // Path, duration and character count keep their defaults, since a failed capture has none to
    // report.
    TimingRow expected;
    expected.ts = r.clock.now();
    expected.app = "Claude";
    expected.status = std::string(c.word) + ";source=mcp:Claude;tool=tarvo_capture";
    EXPECT_EQ(r.rows[0], expected);
    EXPECT_EQ(r.warningFlashes, 1);
    EXPECT_EQ(r.successFlashes, 0);
  }
}

TEST(MCPToolsTest, RecentLimitCoercion) {
  struct Case {
    Json arguments;
    std::int64_t limit;
  };
  // An integer goes through as it is, even 0, -4 or 25, and anything else becomes 10, including
  // 3.0, which parses as a floating-point number. The last case is the largest unsigned 64-bit
  // value; it does not fit the signed limit and is held at INT64_MAX instead of wrapping to -1.
  const Case cases[] = {
      {Json::object(), 10},
      {Json{{"limit", 3}}, 3},
      {Json{{"limit", 0}}, 0},
      {Json{{"limit", -4}}, -4},
      {Json{{"limit", 25}}, 25},
      {Json{{"limit", 3.0}}, 10},
      {Json{{"limit", "3"}}, 10},
      {Json{{"limit", nullptr}}, 10},
      {Json::parse(R"({"limit":18446744073709551615})"), INT64_MAX},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.send(toolCall("tarvo_recent", c.arguments));
    EXPECT_EQ(r.lastLimit, c.limit) << c.arguments.dump();
  }
}

TEST(MCPToolsTest, RecentGoldenReplyWithAndWithoutCaptureIDs) {
  // The second item has neither text nor id: its content keeps the newline after the header, and
  // it gets no capture_id line and no capture_id member.
  const std::vector<MCPRecentItem> items = {
      {"# Header one", "text one", "Mousepad", Date{}, "2026-12-16T08:00:00Z-mousepad.txt"},
      {"# Header two", "", "Terminal", Date{}, ""},
  };
  {
    Recorder r;
    r.recent = items;
    EXPECT_EQ(parsed(r.send(toolCall("tarvo_recent"))), Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{
        "content":[{"type":"text","text":"# Header one\ntext one\ncapture_id: 2026-12-16T08:00:00Z-mousepad.txt"},
                   {"type":"text","text":"# Header two\n"}],
        "captures":[{"header":"# Header one","text":"text one","app":"Mousepad",
                     "capture_id":"2026-12-16T08:00:00Z-mousepad.txt"},
                    {"header":"# Header two","text":"","app":"Terminal"}]}})"));
    // One row covers the whole call however many items it returns, under the name of the
    // assistant.
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].status, "ok;source=mcp:Claude;tool=tarvo_recent");
    EXPECT_EQ(r.rows[0].app, "Claude");
    EXPECT_EQ(r.successFlashes, 1);
  }
  {
    Recorder r;
    r.recent = items;
    // With pictures off the ids disappear from both the text and the members, since
    // tarvo_window_image, the tool that takes them, is not offered.
    r.windowPictures = false;
    const Json result = parsed(r.send(toolCall("tarvo_recent")))["result"];
    EXPECT_EQ(result["content"][0]["text"], "# Header one\ntext one");
    EXPECT_FALSE(result["captures"][0].contains("capture_id"));
  }
  {
    Recorder r;
    EXPECT_EQ(parsed(r.send(toolCall("tarvo_recent", Json{{"limit", 0}})))["result"],
              Json::parse(R"({"content":[],"captures":[]})"));
    EXPECT_EQ(r.successFlashes, 1) << "an empty list is still a success";
    EXPECT_EQ(r.rows.size(), 1u);
  }
}

// The two permissions have different values in the Recorder, so a handler that swapped them would
// fail here.
TEST(MCPToolsTest, StatusGoldenReply) {
  Recorder r;
  EXPECT_EQ(parsed(r.send(toolCall("tarvo_status"))), Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{
      "content":[{"type":"text","text":"Tarvo status"}],"accessibilityGranted":true,
      "screenRecordingGranted":false,"hotkey":"not set","savingEnabled":true,"model":"gpt-4.1-mini"}})"));
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].status, "ok;source=mcp:Claude;tool=tarvo_status");
  EXPECT_EQ(r.successFlashes, 1);
}

TEST(MCPToolsTest, WindowImageGoldenReply) {
  Recorder r;
  // The first three bytes encode to UE5H and the leftover 0xff to /w==, so this one picture covers
  // both the padding and the slash of the standard base64 alphabet.
  r.picture = WindowPictureResult{Bytes{'P', 'N', 'G', 0xff}, "Mousepad"};
  EXPECT_EQ(parsed(r.send(toolCall("tarvo_window_image"))), Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{
      "content":[{"type":"image","data":"UE5H/w==","mimeType":"image/png"}]}})"));
  EXPECT_EQ(r.lastPictureApp, std::optional<std::optional<std::string>>(std::optional<std::string>()));
  ASSERT_EQ(r.rows.size(), 1u);
  // As with a text capture, the row names the app in the picture and not the assistant.
  EXPECT_EQ(r.rows[0].app, "Mousepad");
  EXPECT_EQ(r.rows[0].status, "ok;source=mcp:Claude;tool=tarvo_window_image");
  EXPECT_EQ(r.successFlashes, 1);
}

// The id itself does not reach windowPicture: the handler looks the capture up and passes on its
// app name.
TEST(MCPToolsTest, WindowImageCaptureIdResolvesToTheCapturesApp) {
  Recorder r;
  r.recent = {{"h", "t", "Mousepad", Date{}, "a.txt"}};
  r.send(toolCall("tarvo_window_image", Json{{"capture_id", "a.txt"}}));
  EXPECT_EQ(r.lastPictureApp, std::optional<std::optional<std::string>>(std::string("Mousepad")));
  Recorder n;
  n.send(toolCall("tarvo_window_image", Json{{"capture_id", nullptr}}));
  EXPECT_EQ(n.lastPictureApp, std::optional<std::optional<std::string>>(std::optional<std::string>()))
      << "null is as if absent";
  EXPECT_TRUE(n.idLookups.empty());
}

TEST(MCPToolsTest, WindowImageFailureTable) {
  struct Case {
    const char* label;
    Json arguments;
    std::optional<WindowPictureError> readiness;
    WindowPictureOutcome picture;
    const char* message;
  };
  // A picture that would succeed, used where the call has to fail earlier; a handler that skipped
  // the readiness or id check would answer with an image and be caught.
  const WindowPictureOutcome fine = WindowPictureResult{Bytes{1}, "Mousepad"};
  const Case cases[] = {
      {"screen reading off", Json::object(), WindowPictureError::screenReadingOff, fine,
       "Tarvo couldn't read this screen as text. You can turn on 'Read screens as images when needed' in "
       "Settings."},
      {"no screen recording", Json::object(), WindowPictureError::noScreenRecording, fine,
       "Couldn't take a picture of this window. Screen Recording is off."},
      {"number id", Json{{"capture_id", 7}}, std::nullopt, fine, "No recent capture has that capture_id"},
      {"empty id", Json{{"capture_id", ""}}, std::nullopt, fine, "No recent capture has that capture_id"},
      {"unknown id", Json{{"capture_id", std::string(5000, 'x')}}, std::nullopt, fine,
       "No recent capture has that capture_id"},
      {"no target", Json::object(), std::nullopt, std::unexpected(WindowPictureError::noTarget),
       "Nothing else to capture right now"},
      {"not frontmost", Json::object(), std::nullopt,
       std::unexpected(WindowPictureError::captureNotFrontmost),
       "That capture is not from the window the user was just in"},
      {"unavailable", Json::object(), std::nullopt, std::unexpected(WindowPictureError::unavailable),
       "Could not capture the screen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Recorder r;
    r.readiness = c.readiness;
    r.picture = c.picture;
    const Json reply = parsed(r.send(toolCall("tarvo_window_image", c.arguments)));
    EXPECT_EQ(reply["error"], (Json{{"code", -32600}, {"message", c.message}}));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].app, "Claude");
    EXPECT_EQ(r.rows[0].status, "error:mcp;source=mcp:Claude;tool=tarvo_window_image");
    EXPECT_EQ(r.warningFlashes, 1);
    EXPECT_EQ(r.successFlashes, 0);
    // With a readiness error set, windowPicture must not have been called at all, which the reply
    // alone could not show.
    if (c.readiness) {
      EXPECT_FALSE(r.lastPictureApp.has_value()) << "no picture is attempted";
    }
  }
}

}  // namespace
}  // namespace tarvo
