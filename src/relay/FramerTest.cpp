/*
 * Runs Framer against a scripted transport and a scripted session, so no network or stored account
 * is needed. A fixture test queues answers, calls frame with a text or a screenshot capture, and
 * compares the recorded requests or the outcome. Answers are served in the order they were queued,
 * so a test that goes through a token refresh must queue one for each attempt. The tests at the
 * end call the static text helpers directly.
 */
#include "relay/Framer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "relay/FakeRelayTransport.h"
#include "support/Base64.h"

namespace tarvo {
namespace {

// Runs the operation like the session actor: one refresh and one retry after unauthorized.
class ScriptedSession final : public FramingSession {
 public:
  // When false, the refresh itself ends in unauthorized. refreshUnavailable is looked at first and
  // wins over it.
  bool refreshSucceeds = true;
  bool refreshUnavailable = false;
  // When false, the operation is not run at all.
  bool hasSession = true;
  // Decides which of two errors Framer reports for an unauthorized result.
  bool storeUnreadable = false;
  int refreshes = 0;
  // One entry for each attempt, in order.
  std::vector<std::string> tokensUsed;

  RelaySendResult withAccessToken(const Operation& op) override {
    if (!hasSession) return std::unexpected(RelayTransportError{RelayError::unauthorized()});
    tokensUsed.push_back("token-1");
    auto first = op("token-1");
    // Stays null for a success and for a URL loading error, and both are returned without a
    // refresh.
    auto* err = first ? nullptr : std::get_if<RelayError>(&first.error());
    if (!err || err->kind != RelayError::Kind::unauthorized) return first;
    ++refreshes;
    if (refreshUnavailable) return std::unexpected(RelayTransportError{RelayError::unavailable()});
    if (!refreshSucceeds) return std::unexpected(RelayTransportError{RelayError::unauthorized()});
    tokensUsed.push_back("token-2");
    // The second result is returned as it is, so a second 401 reaches Framer as unauthorized and
    // no third attempt follows.
    return op("token-2");
  }
  bool isStoreUnreadable() override { return storeUnreadable; }
};

// Writes a relay reply with a single choice. The JSON library reads a brace list as an object when
// each element is a pair that starts with a string, and as an array otherwise; the extra braces
// around the choice therefore make "choices" an array of one object.
std::string reply(std::string_view content, std::string_view finish = "stop") {
  return nlohmann::json{{"choices", {{{"message", {{"content", content}}}, {"finish_reason", finish}}}}}
      .dump();
}

struct FramerFixture : ::testing::Test {
  std::shared_ptr<FakeRelayTransport> transport = std::make_shared<FakeRelayTransport>();
  std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
  Framer framer;
  Capture text;
  Capture shot;

  // Two tests also call this by hand to restore the callbacks and captures. It does not replace
  // the transport or the session, so queued answers, recorded requests and session flags survive
  // such a call.
  void SetUp() override {
    framer.relayTransport = transport;
    framer.session = session;
    framer.relayFrameURL = [] { return Url::parse("https://relay.example/v1/frame"); };
    // This small template shows which sections were kept: the text capture renders as "T hello
    // ana|Mail|no" and the screenshot as "S ana|Mail|no".
    framer.promptLoader = [] {
      return std::expected<std::string, PromptLoaderError>(
          "{{#if screenshot}}S {{/if}}{{#if text}}T {{text}} "
          "{{/if}}{{userName}}|{{appName}}|{{selectionYesNo}}");
    };
    // Lower case on purpose for the checks: the prompt and the selection line show "ana", while
    // the fallback header must begin with "Ana".
    framer.userNameProvider = [] { return std::optional<std::string>("ana"); };
    text.appName = "Mail";
    text.windowTitle = "Inbox";
    text.text = "hello";
    // Copied from the text capture, so both share application and window title and differ in path,
    // text and image.
    shot = text;
    shot.path = CapturePath::screenshot;
    shot.text.reset();
    // Three bytes fill exactly four Base64 characters, "/9j/", so the expected data URL needs no
    // padding.
    shot.imageJPEG = Bytes{0xff, 0xd8, 0xff};
  }
};

TEST_F(FramerFixture, RequestBodiesParseBackToTheExpectedJSON) {
  transport->enqueue(200, reply("Header"));
  ASSERT_TRUE(framer.frame(text));
  transport->enqueue(200, reply("Header\n\nBody"));
  ASSERT_TRUE(framer.frame(shot));
  auto requests = transport->requests();
  ASSERT_EQ(requests.size(), 2u);

  // Parsed before comparing, so the order of keys in the written body does not matter.
  auto textBody = nlohmann::json::parse(requests[0].body);
  EXPECT_EQ(textBody,
            (nlohmann::json{
                {"model", "gpt-4.1-mini"},
                {"max_completion_tokens", 200},
                {"temperature", 0},
                {"messages",
                 {{{"role", "user"}, {"content", {{{"type", "text"}, {"text", "T hello ana|Mail|no"}}}}}}}}));
  EXPECT_EQ(requests[0].timeout.count(), 15);
  EXPECT_EQ(requests[0].method, "POST");

  auto shotBody = nlohmann::json::parse(requests[1].body);
  EXPECT_EQ(shotBody["max_completion_tokens"], 4000);
  EXPECT_EQ(shotBody["messages"][0]["content"][0]["text"], "S ana|Mail|no");
  EXPECT_EQ(shotBody["messages"][0]["content"][1],
            (nlohmann::json{{"type", "image_url"},
                            {"image_url", {{"url", "data:image/jpeg;base64,/9j/"}, {"detail", "high"}}}}));
  EXPECT_EQ(requests[1].timeout.count(), 30);
}

TEST_F(FramerFixture, BlockFormsAndHeaderRules) {
  // The two lengths on either side of the header limit: 400 characters are still used, 401 bring
  // in the fallback header.
  std::string h400(400, 'h'), h401(401, 'h');
  // One reply and the block it must lead to. The two "length" cases form a pair: the same finish
  // reason replaces the header of a text capture but leaves a screenshot's header alone, and both
  // set truncated. In the "leading line feed" case the header before the first line feed is empty,
  // so the fallback is used although text follows.
  struct Case {
    const char* name;
    bool screenshot;
    bool selection;
    std::string content;
    const char* finish;
    std::string expected;
    bool fallback;
    bool truncated;
  } cases[] = {
      {"text", false, false, "A header\nignored rest", "stop", "A header\nFull text below.\n---\nhello",
       false, false},
      {"selection", false, true, "A header", "stop",
       "A header\nSelected text below (a portion of the view, chosen by ana).\n---\nhello", false, false},
      {"screenshot", true, false, "A header\n\nTranscript", "stop",
       "A header\nFull text below (transcribed from a screenshot; may contain small "
       "errors).\n---\nTranscript",
       false, false},
      {"screenshot without line feed", true, false, "A header", "stop",
       "A header\nFull text below (transcribed from a screenshot; may contain small errors).\n---\n", false,
       false},
      {"400 characters used", false, false, h400, "stop", h400 + "\nFull text below.\n---\nhello", false,
       false},
      {"401 characters replaced", false, false, h401, "stop",
       "Ana is looking at Mail, window \"Inbox\".\nFull text below.\n---\nhello", true, false},
      {"leading line feed", false, false, "\nheader", "stop",
       "Ana is looking at Mail, window \"Inbox\".\nFull text below.\n---\nhello", true, false},
      {"length on text", false, false, "A header", "length",
       "Ana is looking at Mail, window \"Inbox\".\nFull text below.\n---\nhello", true, true},
      {"length on screenshot", true, false, "A header\nPart", "length",
       "A header\nFull text below (transcribed from a screenshot; may contain small errors).\n---\nPart",
       false, true},
      {"unknown content type removed", false, false, "A page (maybe). Unknown content type.", "stop",
       "A page (maybe).\nFull text below.\n---\nhello", false, false},
  };
  for (const auto& c : cases) {
    // A copy, so that the selection flag of one case does not reach the next.
    Capture capture = c.screenshot ? shot : text;
    capture.selectionOnly = c.selection;
    // Each case queues one answer and uses it up, which keeps the shared queue in step with the
    // table.
    transport->enqueue(200, reply(c.content, c.finish));
    auto result = framer.frame(capture);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->text, c.expected) << c.name;
    EXPECT_EQ(result->usedFallbackHeader, c.fallback) << c.name;
    EXPECT_EQ(result->truncated, c.truncated) << c.name;
  }
}

TEST_F(FramerFixture, FailuresMapToFramingErrors) {
  using K = FramingError::Kind;
  struct Case {
    const char* name;
    // A function and not a ready answer: the whole table is built before the first case runs, and
    // queueing at that point would mix the answers of all cases.
    std::function<void()> arrange;
    bool screenshot;
    FramingError expected;
  } cases[] = {
      {"empty choices", [&] { transport->enqueue(200, R"({"choices":[]})"); }, false,
       FramingError::of(K::shape)},
      {"empty content", [&] { transport->enqueue(200, reply("")); }, false, FramingError::of(K::shape)},
      {"not JSON", [&] { transport->enqueue(200, "<html>"); }, false, FramingError::of(K::shape)},
      {"daily quota", [&] { transport->enqueue(429, R"({"reason":"daily-quota"})"); }, false,
       FramingError::relayRefused(429, "daily-quota")},
      {"reason with a space", [&] { transport->enqueue(429, R"({"reason":"daily quota"})"); }, false,
       FramingError::http(429)},
      {"reason of 41",
       [&] {
         // One character over the limit of 40, so the reason is dropped and just the status
         // remains.
         transport->enqueue(429, nlohmann::json{{"reason", std::string(41, 'a')}}.dump());
       },
       false, FramingError::http(429)},
      {"second 401, readable store",
       [&] {
         // Two answers are needed: the first 401 sets off the refresh, the second is met by the
         // retry and ends the call.
         transport->enqueue(401);
         transport->enqueue(401);
       },
       false, FramingError::of(K::missingAPIKey)},
      {"second 401, locked store",
       [&] {
         // The same two refusals as in the case before; the flag alone turns the missing key into
         // an unreadable keychain.
         session->storeUnreadable = true;
         transport->enqueue(401);
         transport->enqueue(401);
       },
       false, FramingError::of(K::keychainUnreadable)},
      {"refresh unavailable",
       [&] {
         session->refreshUnavailable = true;
         // One answer is enough here, because the failed refresh ends the call before a retry. The
         // 503 expected below is made by Framer and not sent by the transport.
         transport->enqueue(401);
       },
       false, FramingError::http(503)},
      {"offline", [&] { transport->enqueueURLError(urlError::notConnectedToInternet); }, false,
       FramingError::of(K::offline)},
      {"screenshot time-out", [&] { transport->enqueueURLError(urlError::timedOut); }, true,
       FramingError::timeout(30)},
      {"host off the relay", [&] { transport->enqueueError(RelayError::notConfigured()); }, false,
       FramingError::networkError(-1002)},
      {"other URL error", [&] { transport->enqueueURLError(-1200); }, false,
       FramingError::networkError(-1200)},
  };
  for (const auto& c : cases) {
    // SetUp leaves the session's flags alone, so the two that cases change are put back by hand;
    // otherwise a locked store would carry over into later cases.
    SetUp();
    session->storeUnreadable = false;
    session->refreshUnavailable = false;
    c.arrange();
    auto result = framer.frame(c.screenshot ? shot : text);
    ASSERT_FALSE(result) << c.name;
    // Checked first, because std::get throws when the variant holds another type.
    ASSERT_TRUE(std::holds_alternative<FramingError>(result.error())) << c.name;
    EXPECT_EQ(std::get<FramingError>(result.error()), c.expected)
        << c.name << " got " << std::get<FramingError>(result.error()).statusCode();
  }
}

// The 401 is used up by the first attempt and the 200 by the retry, so both requests are recorded
// and their tokens can be compared.
TEST_F(FramerFixture, OneRefreshThenSuccessUsesTheNewToken) {
  transport->enqueue(401);
  transport->enqueue(200, reply("Header"));
  ASSERT_TRUE(framer.frame(text));
  auto requests = transport->requests();
  ASSERT_EQ(requests.size(), 2u);
  auto auth = [](const RelayRequest& r) {
    for (auto& [k, v] : r.headers)
      if (k == "Authorization") return v;
    // An empty string means the header was absent, which fails the comparisons below.
    return std::string();
  };
  EXPECT_EQ(auth(requests[0]), "Bearer token-1");
  EXPECT_EQ(auth(requests[1]), "Bearer token-2");
  EXPECT_EQ(session->refreshes, 1);
}

TEST_F(FramerFixture, NothingIsSentWithoutATemplateOrAFrameURL) {
  // The template is loaded before the frame URL is asked for, so this failure shows up as a loader
  // error and not as a FramingError.
  framer.promptLoader = [] {
    return std::expected<std::string, PromptLoaderError>(std::unexpected(PromptLoaderError::resourceMissing));
  };
  auto missing = framer.frame(text);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<PromptLoaderError>(missing.error()));

  // Restores the prompt loader; without it the missing template would fail the second call too,
  // and the URL would not be reached.
  SetUp();
  framer.relayFrameURL = [] { return std::optional<Url>(); };
  auto noURL = framer.frame(text);
  ASSERT_FALSE(noURL);
  EXPECT_EQ(std::get<FramingError>(noURL.error()).statusCode(), "network-1002");
  // Covers both calls, since the same transport is kept throughout.
  EXPECT_TRUE(transport->requests().empty());
}

TEST(FramerText, CapTextAtTheUTF16Limit) {
  std::string s14999(14999, 'a'), s15000(15000, 'a'), s15001(15001, 'a');
  const std::string marker = "\n[\u2026truncated by Tarvo AI]";
  EXPECT_EQ(Framer::capText(s14999), s14999);
  // Nothing is cut at exactly 15000 units, yet the marker is added.
  EXPECT_EQ(Framer::capText(s15000), s15000 + marker);
  // Only the last character is lost here, which gives the same result as the line above.
  EXPECT_EQ(Framer::capText(s15001), s15000 + marker);
  // A pair at units 14999-15000 is not split: the cut falls before it.
  std::string pair = std::string(14999, 'a') + "\U0001F600" + "bb";
  EXPECT_EQ(Framer::capText(pair), std::string(14999, 'a') + marker);
  EXPECT_EQ(Framer::capText(std::nullopt), "");
}

TEST(FramerText, FallbackHeaderAndStrip) {
  EXPECT_EQ(Framer::fallbackHeader("Mail", "Inbox", std::nullopt), "Looking at Mail, window \"Inbox\".");
  // A blank name is treated like no name, and empty application and window names leave their
  // places empty.
  EXPECT_EQ(Framer::fallbackHeader("", "", std::optional<std::string>("  ")), "Looking at , window \"\".");
  // Only the first word of the name is used, and its first letter is capitalized even outside
  // ASCII.
  EXPECT_EQ(Framer::fallbackHeader("Mail", "Inbox", std::optional<std::string>("élise b")),
            "Élise is looking at Mail, window \"Inbox\".");
  // The phrase is the whole header, so it is kept.
  EXPECT_EQ(Framer::stripUnknownContentType("Unknown content type."), "Unknown content type.");
  // The closing bracket before the space lets the phrase count as a separate remark, and case does
  // not matter.
  EXPECT_EQ(Framer::stripUnknownContentType("A chart (PNG) CONTENT-TYPE UNKNOWN"), "A chart (PNG)");
  // Here the phrase belongs to the sentence, since no sentence end, quote or bracket comes before
  // it.
  EXPECT_EQ(Framer::stripUnknownContentType("A note about unknown content type"),
            "A note about unknown content type");
  EXPECT_EQ(Framer::splitHeader("h\n\n\nrest\n"), (std::pair<std::string, std::string>{"h", "rest\n"}));
}

}  // namespace
}  // namespace tarvo
