/*
 * Pins the text rules of the prompt helpers: cutting a condition block, replacing placeholders,
 * taking a first name and title-casing a first letter. Results are compared as whole strings, so a
 * single line feed kept or lost by mistake fails its row. The condition and first-name tests loop
 * over tables, while the other two compare single calls.
 */
#include "relay/PromptTemplate.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(PromptCondition, KeepsOrDropsTheFirstBlockWithItsLineFeeds) {
  struct Case {
    const char* name;
    std::string templ;
    const char* condition;
    bool keep;
    std::string expected;
  } cases[] = {
      {"tag lines vanish when kept", "A\n{{#if screenshot}}\nshot\n{{/if}}\nB", "screenshot", true,
       "A\nshot\nB"},
      {"whole block vanishes when dropped", "A\n{{#if screenshot}}\nshot\n{{/if}}\nB", "screenshot", false,
       "A\nB"},
      {"closing tag last, dropped", "keep {{#if text}}x{{/if}}", "text", false, "keep "},
      {"only the first of two blocks", "{{#if text}}1{{/if}}{{#if text}}2{{/if}}", "text", true,
       "1{{#if text}}2{{/if}}"},
      {"no closing tag: unchanged", "a {{#if text}} b", "text", false, "a {{#if text}} b"},
      {"other condition untouched", "{{#if text}}t{{/if}}", "screenshot", false, "{{#if text}}t{{/if}}"},
      {"empty block kept loses two line feeds", "{{#if text}}{{/if}}\n\nX", "text", true, "X"},
      {"CR LF after a tag is not a line feed", "{{#if text}}\r\nx{{/if}}\r\n", "text", true, "\r\nx\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(applyPromptCondition(c.templ, c.condition, c.keep), c.expected) << c.name;
}

TEST(PromptRender, ReplacesKnownPlaceholdersOnceAndNeverRescans) {
  PromptValues values = {
      {"{{appName}}", "{{windowTitle}}"}, {"{{windowTitle}}", "Inbox"}, {"{{userName}}", "Ana"}};
  EXPECT_EQ(renderPromptTemplate("{{appName}}", values), "{{windowTitle}}");
  // The lower-case n makes the first key a mismatch, so it is copied out brace by brace, and a
  // lone brace at the end of the text must not be read past.
  EXPECT_EQ(renderPromptTemplate("{{username}} {{userName}} {", values), "{{username}} Ana {");
  EXPECT_EQ(renderPromptTemplate("", values), "");
  // In "{{windowTitle}}}" the key matches at the first brace and takes two of the three closing
  // ones, which leaves "Inbox}".
  EXPECT_EQ(renderPromptTemplate("{ {{windowTitle}}} é{{windowTitle}}", values), "{ Inbox} éInbox");
}

TEST(PromptFirstName, FirstWordOfAtMostFortyCharacters) {
  // Forty letters is the longest word accepted, and one more gives the fallback instead of a
  // shortened name.
  std::string forty(40, 'a');
  struct Case {
    std::optional<std::string> in;
    std::string expected;
  } cases[] = {
      {std::nullopt, "the user"},   {"  Ana  Lima  ", "Ana"},
      {" \n\t\u2028 ", "the user"}, {forty, forty},
      {forty + "a", "the user"},    {"e\u0301milie x", "e\u0301milie"},
  };
  for (const auto& c : cases) EXPECT_EQ(promptFirstName(c.in), c.expected);
}

TEST(CapitalizeFirstLetter, UsesTheFullTitleCaseMapping) {
  EXPECT_EQ(capitalizeFirstLetter("élodie"), "Élodie");
  EXPECT_EQ(capitalizeFirstLetter("the user"), "The user");
  EXPECT_EQ(capitalizeFirstLetter(""), "");
  EXPECT_EQ(capitalizeFirstLetter("ßa"), "Ssa");
  EXPECT_EQ(capitalizeFirstLetter("1abc"), "1abc");
}

}  // namespace
}  // namespace tarvo
