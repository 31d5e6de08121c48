/*
 * Tests the bridge's building blocks inside the test process, without starting tarvo-mcp. The two
 * choices run on tables of cases with a map as the environment, and stamping runs on literal
 * lines. Line reading and writing run over real pipes and socket pairs, where closing the write
 * end gives the reader its end of input. Input larger than a pipe is written from a second thread,
 * and the interruption tests run the blocking call through InterruptedCall and join it before they
 * look at the result. HomeFolderTest changes the environment of the whole process and puts HOME
 * back afterwards.
 */
#include "bridge/Bridge.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "bridge/MCPLineReader.h"
#include "support/Fd.h"
#include "support/testing/Interrupt.h"

namespace tarvo::bridge {
namespace {

using Env = std::map<std::string, std::string>;

// Holds `env` by reference and returns pointers into its strings, so the map must outlive the
// lookup and stay unchanged.
EnvironmentLookup lookupIn(const Env& env) {
  return [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

struct TokenCase {
  const char* name;
  Env env;
  std::string token;
};

class ChooseTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ChooseTokenTest, FollowsTheVariableOrder) {
  const auto& c = GetParam();
  EXPECT_EQ(chooseToken(lookupIn(c.env)), c.token);
}

// An empty current variable gives way to the former one, while blanks and tabs count as content
// and are kept.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChooseTokenTest,
    ::testing::Values(TokenCase{"currentWins", {{"TARVO_TOKEN", "t"}, {"VESK_TOKEN", "v"}}, "t"},
                      TokenCase{"emptyCurrentFallsBack", {{"TARVO_TOKEN", ""}, {"VESK_TOKEN", "v"}}, "v"},
                      TokenCase{"formerOnly", {{"VESK_TOKEN", "v"}}, "v"},
                      TokenCase{"emptyFormerIsEmpty", {{"VESK_TOKEN", ""}}, ""},
                      TokenCase{"emptyCurrentNoFormer", {{"TARVO_TOKEN", ""}}, ""},
                      TokenCase{"neither", {}, ""},
                      TokenCase{"noTrimming", {{"TARVO_TOKEN", " a b\t"}}, " a b\t"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
  const char* name;
  Env env;
  std::vector<std::string> existing;
  std::string expected;
  // False where a variable settles the path: the home folder must then not be looked up at all.
  bool asksHome;
};

class ChooseSocketPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ChooseSocketPathTest, FollowsTheRules) {
  const auto& c = GetParam();
  int homeCalls = 0;
  const auto path = chooseSocketPath(
      lookupIn(c.env),
      [&] {
        ++homeCalls;
        return std::string("/home/u");
      },
      [&](const std::string& p) {
        // Existence is decided by the case's list alone, so the files of the machine play no part.
        return std::find(c.existing.begin(), c.existing.end(), p) != c.existing.end();
      });
  EXPECT_EQ(path, c.expected);
  EXPECT_EQ(homeCalls > 0, c.asksHome);
}

const std::string kCurrent = "/home/u/Library/Application Support/Tarvo/mcp.sock";
const std::string kFormer = "/home/u/Library/Application Support/Vesk/mcp.sock";

// "~/x/../s" comes back as it is: neither the tilde nor the dots are resolved. With no file at
// either place the current path is returned, not the former one.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChooseSocketPathTest,
    ::testing::Values(
        PathCase{
            "currentVariable", {{"TARVO_SOCKET_PATH", "/a"}, {"VESK_SOCKET_PATH", "/b"}}, {}, "/a", false},
        PathCase{"emptyCurrentVariableIgnored",
                 {{"TARVO_SOCKET_PATH", ""}, {"VESK_SOCKET_PATH", "/b"}},
                 {},
                 "/b",
                 false},
        PathCase{"usedUnchanged", {{"TARVO_SOCKET_PATH", "~/x/../s"}}, {}, "~/x/../s", false},
        PathCase{
            "bothVariablesEmpty", {{"TARVO_SOCKET_PATH", ""}, {"VESK_SOCKET_PATH", ""}}, {}, kCurrent, true},
        PathCase{"currentFileExists", {}, {kCurrent, kFormer}, kCurrent, true},
        PathCase{"onlyFormerFileExists", {}, {kFormer}, kFormer, true},
        PathCase{"neitherFileExists", {}, {}, kCurrent, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HomeFolderTest, HomeVariableElseThePasswordDatabase) {
  const char* saved = std::getenv("HOME");
  // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
  const std::string previous = saved ? saved : "";
  ::setenv("HOME", "/some/home", 1);
  EXPECT_EQ(homeFolder(), "/some/home");
  ::setenv("HOME", "", 1);
  const std::string fromDatabase = homeFolder();
  ::unsetenv("HOME");
  // An empty and a missing HOME must lead to the same answer, whatever the database holds on this
  // machine.
  EXPECT_EQ(homeFolder(), fromDatabase);
  EXPECT_FALSE(fromDatabase.empty());
  EXPECT_NE(fromDatabase, "/some/home");
  // If HOME was not set at the start, the unsetenv above has already restored that state.
  if (saved) ::setenv("HOME", previous.c_str(), 1);
}

TEST(JoinHomeTest, OneSlashBetween) {
  EXPECT_EQ(joinHome("/h", "a/b"), "/h/a/b");
  EXPECT_EQ(joinHome("/h/", "a/b"), "/h/a/b");
  // The root is itself a slash, so none is added.
  EXPECT_EQ(joinHome("/", "a"), "/a");
}

TEST(StampTokenTest, ReplacesTheClientsTokenAndKeepsEverythingElse) {
  const auto out = stampToken(R"({"id":7, "method":"tools/call", "veskToken":"mine",
                                  "params":{"name":"x","arguments":{"n":[1,2.5,null,true]}}})",
                              "real");
  ASSERT_TRUE(out.has_value());
  const auto expected = nlohmann::json::parse(
      R"({"id":7,"method":"tools/call","veskToken":"real","params":{"name":"x","arguments":{"n":[1,2.5,null,true]}}})");
  EXPECT_EQ(nlohmann::json::parse(*out), expected);
  // The input has blanks and a line break between members, so equal bytes show that the output was
  // written anew without them.
  EXPECT_EQ(*out, expected.dump()) << "compact JSON";
}

TEST(StampTokenTest, LeavesTheIdExactlyAsItArrived) {
  for (const std::string id :
       {"18446744073709551616", "-9223372036854775809", "123456789012345678901234567890", "1.0", "1e2",
        "9223372036854775807", "-3", R"("\u0041")", R"(["x",1e2])"}) {
    const auto out = stampToken(R"({"method":"ping", "id":)" + id + R"(, "veskToken":"mine"})", "t");
    ASSERT_TRUE(out.has_value()) << id;
    // The comma belongs to the check: keys come out sorted, so "method" follows the id, and a
    // longer or altered id would not match.
    EXPECT_NE(out->find("\"id\":" + id + ","), std::string::npos) << id << " -> " << *out;
    EXPECT_EQ(nlohmann::json::parse(*out)["veskToken"], "t");
  }
}

TEST(StampTokenTest, SetsAnEmptyTokenToo) {
  EXPECT_EQ(stampToken(R"({"id":1})", ""), R"({"id":1,"veskToken":""})");
}

TEST(StampTokenTest, TrailingCarriageReturnDoesNotReachTheOutput) {
  EXPECT_EQ(stampToken("{\"id\":1}\r", "t"), R"({"id":1,"veskToken":"t"})");
}

TEST(StampTokenTest, DropsLinesThatAreNotObjects) {
  // Covers blank lines, other JSON values, an object cut short and an object with text after it.
  for (const char* line : {"", "\r", "plain words", "[1,2]", "[{\"id\":1}]", "5", "\"s\"", "null",
                           "{\"id\":", "{\"a\":1} trailing"}) {
    EXPECT_FALSE(stampToken(line, "t").has_value()) << line;
  }
}

TEST(StampTokenTest, DropsATokenThatIsNotUtf8) {
  // The byte 0xff occurs nowhere in UTF-8, so the strict dump throws and the line is dropped
  // instead of sent with a changed token.
  EXPECT_FALSE(stampToken(R"({"id":1})", "\xff\xfe").has_value());
}

TEST(StampTokenTest, CapsNestingDepth) {
  auto nested = [](int depth) {
    // The object counts as one level and the arrays give the other depth - 1, so 512 means 511
    // brackets.
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(stampToken(nested(kMaxNestingDepth), "t").has_value());
  EXPECT_FALSE(stampToken(nested(kMaxNestingDepth + 1), "t").has_value());
  // Deep enough to strain the stack if the line were parsed before its depth was checked.
  EXPECT_FALSE(stampToken(nested(200000), "t").has_value());
}

struct Pipe {
  fd::UniqueFd r, w;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      r.reset(fds[0]);
      w.reset(fds[1]);
    }
  }
  // Without this the reader would wait for more input instead of seeing the end.
  void closeWrite() { w.reset(); }
};

TEST(MCPLineReaderTest, SplitsAtLineFeedsOnly) {
  Pipe p;
  const std::string input = "a\r\n\nb\rc\nrest";
  // Small enough for the pipe to take whole, so no second thread is needed.
  ASSERT_EQ(::write(p.w.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
  p.closeWrite();
  MCPLineReader reader(p.r.get());
  // The reader splits but does not trim: a CR stays in the line, and an empty line is an empty
  // string, not the end.
  EXPECT_EQ(reader.readLine(), "a\r");
  EXPECT_EQ(reader.readLine(), "");
  EXPECT_EQ(reader.readLine(), "b\rc");
  EXPECT_EQ(reader.readLine(), "rest");
  EXPECT_EQ(reader.readLine(), std::nullopt);
  // Asked twice, because the end must be reported again on later calls.
  EXPECT_EQ(reader.readLine(), std::nullopt);
}

TEST(MCPLineReaderTest, JoinsALineLongerThanOneRead) {
  Pipe p;
  const std::string longLine(300000, 'x');
  std::thread writer([&] {
    const std::string all = longLine + "\nnext\n";
    std::size_t off = 0;
    while (off < all.size()) {
      // A write may take only part of the bytes, so the loop goes on from the offset reached.
      const ssize_t n = ::write(p.w.get(), all.data() + off, all.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    p.closeWrite();
  });
  MCPLineReader reader(p.r.get());
  EXPECT_EQ(reader.readLine(), longLine);
  EXPECT_EQ(reader.readLine(), "next");
  EXPECT_EQ(reader.readLine(), std::nullopt);
  writer.join();
}

TEST(MCPLineReaderTest, CutsALineLongerThanTheCapAndDropsItsRest) {
  Pipe p;
  const std::string input = "abcdefgh\nxy\nlonger rest";
  ASSERT_EQ(::write(p.w.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
  p.closeWrite();
  // With a cap of 4, "abcdefgh" gives "abcd", and "efgh" is skipped up to the LF, so "xy" is the
  // next line. The unfinished last line is cut in the same way.
  MCPLineReader reader(p.r.get(), 4);
  EXPECT_EQ(reader.readLine(), "abcd");
  EXPECT_EQ(reader.readLine(), "xy");
  EXPECT_EQ(reader.readLine(), "long");
  EXPECT_EQ(reader.readLine(), std::nullopt);
}

TEST(WriteLineTest, AppendsOneLineFeed) {
  Pipe p;
  writeLine(p.w.get(), "abc", false);
  writeLine(p.w.get(), "", false);
  p.closeWrite();
  char buf[16] = {};
  // Three letters and an LF, then the lone LF of the empty line.
  EXPECT_EQ(::read(p.r.get(), buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "abc\n\n");
}

TEST(WriteLineTest, VanishedSocketPeerRaisesNoSignal) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const fd::UniqueFd near(fds[0]);
  ::close(fds[1]);
  writeLine(near.get(), "lost", true);  // would end the test process with SIGPIPE otherwise
  SUCCEED();
}

// A signal that lands while a line waits for room: the whole line still goes out.
TEST(WriteLineTest, AnInterruptedWriteGoesOn) {
  // Runs both ways of writing: plain write on the pipe, and the send without a signal on the
  // socket.
  for (const bool socket : {false, true}) {
    int fds[2];
    ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : ::pipe(fds), 0);
    const fd::UniqueFd r(fds[0]);
    fd::UniqueFd w(fds[1]);
    // With no room left, writeLine has to block; the count says how many filler bytes to take out
    // later.
    const std::size_t queued = testing::fillUntilFull(w.get());
    testing::InterruptedCall call([&] { writeLine(w.get(), "tail", socket); });
    call.interrupt();
    std::string filler(queued, '\0');
    std::size_t n = 0;
    // Takes exactly the filler, so whatever is read afterwards came from writeLine.
    ASSERT_TRUE(fd::readFully(r.get(), filler.data(), filler.size(), n));  // makes room
    call.join();
    // readAll ends only when the last write end is closed.
    w.reset();
    EXPECT_EQ(fd::readAll(r.get()), "tail\n") << (socket ? "socket" : "pipe");
  }
}

TEST(MCPLineReaderTest, AnInterruptedReadGoesOn) {
  Pipe p;
  MCPLineReader reader(p.r.get());
  std::optional<std::string> line;
  // The pipe is still empty, so readLine has to wait; the signal comes before any byte does.
  testing::InterruptedCall call([&] { line = reader.readLine(); });
  call.interrupt();
  ASSERT_TRUE(fd::writeAll(p.w.get(), "late\n"));
  call.join();
  EXPECT_EQ(line, "late");
}

TEST(ConnectTest, RefusesPathsLongerThan103Bytes) {
  const std::string path = "/tmp/" + std::string(99, 'p');  // 104 bytes
  // The length is checked before connecting, so it does not matter whether the file exists.
  auto r = connectToApplication(path);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ConnectFailure::pathTooLong);
  EXPECT_EQ(failureMessage(r.error()), "tarvo-mcp: socket path is too long");
}

TEST(ConnectTest, MissingSocketMeansNotRunning) {
  // Any failed connect gives notRunning, here because the folder is missing.
  auto r = connectToApplication("/nonexistent-folder-for-tarvo-tests/mcp.sock");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ConnectFailure::notRunning);
  EXPECT_EQ(failureMessage(r.error()), "tarvo-mcp: Tarvo does not appear to be running");
  EXPECT_EQ(failureMessage(ConnectFailure::socketCreateFailed), "tarvo-mcp: could not create a socket");
}

}  // namespace
}  // namespace tarvo::bridge
