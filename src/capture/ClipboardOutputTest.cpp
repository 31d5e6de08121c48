/*
 * Pins the exact bytes the footer rule produces, which stored values select the keep-only mode,
 * and the clear-then-set sequence on the clipboard. Fakes stand in for the preferences and the
 * pasteboard, so no test touches the user's own.
 */
#include "capture/ClipboardOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/pasteboard/FakePasteboard.h"
#include "platform/prefs/FakePreferences.h"

namespace tarvo {
namespace {

const std::string kTail = "\n\nFrom Tarvo AI.";

TEST(OutputText, FooterRule) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Line breaks are stripped but spaces and tabs stay. "abc\r\n\n" loses the last line feed, then
  // CR LF as a pair. A footer followed by a line feed no longer ends the text, so that case gets a
  // second footer.
  const std::vector<Case> cases = {
      {"", kTail},
      {"\n\r\n\v\f\r", kTail},
      {"abc\r\n\n", "abc" + kTail},
      {"abc  \n", "abc  " + kTail},
      {"abc\t", "abc\t" + kTail},
      {"abc\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", "abc" + kTail},
      {"a\n\nb\n", "a\n\nb" + kTail},
      {"x" + kTail, "x" + kTail},
      {"From Tarvo AI.", "From Tarvo AI."},
      {"x" + kTail + "\n", "x" + kTail + kTail},
      {"caf\xC3\xA9\n", "caf\xC3\xA9" + kTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(OutputText::appendingFooter(c.in), c.out);
    // Each result ends with the footer, so applying the rule again must change nothing.
    EXPECT_EQ(OutputText::appendingFooter(OutputText::appendingFooter(c.in)), c.out);
  }
}

TEST(OutputMode, OnlyExactKeepOnlySelectsIt) {
  FakePreferenceDomain prefs;
  EXPECT_FALSE(isKeepOnly(prefs));
  // The stored value can be any JSON type; the match is case-sensitive, and a boolean or a number
  // counts as not keepOnly.
  for (const auto& [stored, keepOnly] : std::vector<std::pair<nlohmann::json, bool>>{{"keepOnly", true},
                                                                                     {"KeepOnly", false},
                                                                                     {"keep", false},
                                                                                     {"clipboard", false},
                                                                                     {true, false},
                                                                                     {1, false}}) {
    SCOPED_TRACE(stored.dump());
    prefs.set(kOutputModeKey, stored);
    EXPECT_EQ(isKeepOnly(prefs), keepOnly);
  }
  EXPECT_EQ(outputModeFromRawValue("keepOnly"), OutputMode::keepOnly);
  EXPECT_EQ(outputModeFromRawValue("clipboard"), OutputMode::clipboard);
  EXPECT_EQ(outputModeFromRawValue("Clipboard"), std::nullopt);
  for (auto mode : kAllOutputModes) EXPECT_EQ(outputModeFromRawValue(rawValue(mode)), mode);
}

TEST(OutputMode, PreferencesAreReadAfresh) {
  FakePreferenceDomain prefs;
  EXPECT_FALSE(isKeepOnly(prefs));
  prefs.set(kOutputModeKey, "keepOnly");
  EXPECT_TRUE(isKeepOnly(prefs));
}

TEST(ClipboardTarget, PasteboardTargetClearsThenSets) {
  pasteboard::FakePasteboard board;
  PasteboardClipboardTarget target(board);
  target.clearContents();
  EXPECT_TRUE(target.setString("block", pasteboard::kPlainText));
  EXPECT_EQ(board.string(), "block");
  EXPECT_EQ(board.calls(), (std::vector<std::string>{"clear", "setString text/plain;charset=utf-8"}));
  // A refused write has to come back as false through the target.
  board.setFailWrites(true);
  EXPECT_FALSE(target.setString("again", pasteboard::kPlainText));
}

}  // namespace
}  // namespace tarvo
