/*
 * Checks the help guide's markdown in two stages: paragraphs split into blocks, and inline text
 * parsed into styled spans. The first two tests compare parser results with tables of inputs and
 * expected values. The last two load the generated HTML into a QTextDocument and inspect the text,
 * formats and line breaks that Qt makes of it, so they also cover escaping and wrapping, which the
 * span tables cannot show.
 */
#include <algorithm>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "ui/help/HelpMarkdownBlock.h"
#include "ui/help/InlineMarkdown.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using Block = HelpMarkdownBlock;
using Kind = HelpMarkdownBlock::Kind;

TEST(HelpMarkdownTest, Paragraphs) {
  struct Case {
    const char* text;
    std::vector<Block> blocks;
  };
  // Edge cases of the splitter. "A", four LFs, "B" is cut at index 1 and again at index 3; the
  // empty piece between is dropped, leaving two blocks. CR LF CR LF holds no two adjacent LFs, so
  // that text stays one paragraph. Seven "#" still make a heading, as the level has no upper
  // limit, and a tab after "#" does not count as the space a heading needs.
  const Case cases[] = {
      {"", {}},
      {"\n\n \n\n", {}},
      {"#", {{Kind::body(), "#"}}},
      {"##", {{Kind::body(), "##"}}},
      {"#Tag line", {{Kind::body(), "#Tag line"}}},
      {"#\tTab", {{Kind::body(), "#\tTab"}}},
      {"# One", {{Kind::heading(1), "One"}}},
      {"### Three", {{Kind::heading(3), "Three"}}},
      {"####### Seven", {{Kind::heading(7), "Seven"}}},
      {"#   Spaced \t", {{Kind::heading(1), "Spaced"}}},
      {"## Two\nlines", {{Kind::heading(2), "Two\nlines"}}},
      {"Text\n# not a heading", {{Kind::body(), "Text\n# not a heading"}}},
      {"A\n\n\n\nB", {{Kind::body(), "A"}, {Kind::body(), "B"}}},
      {"\n\n  First\nsecond  \n\n# Next\n", {{Kind::body(), "First\nsecond"}, {Kind::heading(1), "Next"}}},
      {"a\r\n\r\nb", {{Kind::body(), "a\r\n\r\nb"}}},
      {"- item\n- item", {{Kind::body(), "- item\n- item"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Block::parse(c.text), c.blocks) << c.text;
}

TEST(HelpMarkdownTest, InlineSpans) {
  using S = InlineSpan;
  struct Case {
    QString text;
    std::vector<InlineSpan> spans;
  };
  const QString url = QStringLiteral("https://tarvo.example/help");
  // Delimiters without a partner, and "*" or "_" between spaces or inside a word, stay literal. A
  // single "~" strikes text out just as "~~" does, and a double backtick lets the code hold a
  // backtick. Block markers, indentation, line breaks and HTML tags must come through as ordinary
  // text.
  const Case cases[] = {
      {"plain", {{"plain"}}},
      {"a **bold** b", {{"a "}, {"bold", S::strong}, {" b"}}},
      {"*em* and _em_", {{"em", S::emphasis}, {" and "}, {"em", S::emphasis}}},
      {"***both***", {{"both", S::emphasis | S::strong}}},
      {"~~gone~~ ~one~", {{"gone", S::strikethrough}, {" "}, {"one", S::strikethrough}}},
      {"`code *x*` and `` a`b ``", {{"code *x*", S::code}, {" and "}, {"a`b", S::code}}},
      {"[the guide](" + url + ")", {{"the guide", 0, url}}},
      {"[**strong** link](" + url + " \"title\")", {{"strong", S::strong, url}, {" link", 0, url}}},
      {"<" + url + ">", {{url, 0, url}}},
      {"[broken](link", {{"[broken](link"}}},
      {"[broken] (link)", {{"[broken] (link)"}}},
      {"**unclosed and `tick", {{"**unclosed and `tick"}}},
      {"2 * 3 * 4 and snake_case_name", {{"2 * 3 * 4 and snake_case_name"}}},
      {"\\*not\\* \\[x]", {{"*not* [x]"}}},
      {"- item\n1. two\n> quote\n    indented", {{"- item\n1. two\n> quote\n    indented"}}},
      {"line one\nline  two", {{"line one\nline  two"}}},
      {"<b>tag</b> & co", {{"<b>tag</b> & co"}}},
  };
  for (const Case& c : cases) {
    const auto spans = InlineMarkdown::parse(c.text);
    // Stops the test here when parsing fails, since the next line dereferences the result.
    ASSERT_TRUE(spans) << c.text.toStdString();
    EXPECT_EQ(*spans, c.spans) << c.text.toStdString();
  }
  // One character over the limit: the parser must answer none rather than work through a long run
  // of delimiters.
  EXPECT_FALSE(InlineMarkdown::parse(QString(InlineMarkdown::kMaxLength + 1, u'*')));
}

TEST(HelpMarkdownTest, RichTextKeepsBreaksSpacesAndStyles) {
  testing::guiTestApp();
  const auto spans = InlineMarkdown::parse(QStringLiteral("a **b**\nc  <d> & [e](https://x.example)"));
  ASSERT_TRUE(spans);
  QTextDocument doc;
  doc.setHtml(InlineMarkdown::html(*spans));
  // HTML normally folds a line break and repeated spaces into one space and reads "<d>" as a tag,
  // so equal text proves that html() preserves the former and escapes the latter.
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("a b\nc  <d> & e"));
  auto formatAt = [&](int position) {
    QTextCursor cursor(&doc);
    // charFormat() describes the character before the cursor, hence the extra step. In "a b\nc
    // <d> & e" the "b" is at 2 and the linked "e" at 13.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
  };
  EXPECT_EQ(formatAt(2).fontWeight(), QFont::Bold);
  EXPECT_NE(formatAt(0).fontWeight(), QFont::Bold);
  EXPECT_EQ(formatAt(13).anchorHref(), QStringLiteral("https://x.example"));
  EXPECT_EQ(InlineMarkdown::plainText(*spans), QStringLiteral("a b\nc  <d> & e"));
}

// A path in code and an option name in a text block stay on one line at any width that holds them.
TEST(HelpMarkdownTest, PathsAndOptionNamesNeverBreak) {
  testing::guiTestApp();
  const QString path = QStringLiteral("~/Library/Application Support/Tarvo/captures");
  const auto spans =
      InlineMarkdown::parse(QStringLiteral("- `") + path + QStringLiteral("`: the captures themselves"));
  ASSERT_TRUE(spans);
  const QString option = QStringLiteral("--remote-debugging-port=9222.");
  const QString sentence =
      QStringLiteral("For Gmail and LinkedIn, Chrome needs one start option on: ") + option;
  const QFont font = uiFont(13);
  const double optionWidth = QFontMetricsF(font).horizontalAdvance(option);
  // Steps through 69 widths, 120 to 596, so that the possible break points fall at many different
  // places.
  for (int width = 120; width <= 600; width += 7) {
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setHtml(InlineMarkdown::html(*spans));
    doc.setTextWidth(width);
    doc.size();  // lays the text out
    const QTextLayout* layout = doc.firstBlock().layout();
    // Code is drawn in the fixed-pitch face, a little wider.
    const double pathWidth = 1.2 * std::max(QFontMetricsF(font).horizontalAdvance(path),
                                            QFontMetricsF(monoFont(13)).horizontalAdvance(path));
    bool whole = false;
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      const QString shown = doc.firstBlock().text().mid(line.textStart(), line.textLength());
      // The match is against the keptWhole() form, which the laid-out text must contain too. It is
      // tested line by line, so a path spread over two lines never matches.
      whole = whole || shown.contains(TextBlock::keptWhole(path));
    }
    // A path wider than the line has to break somewhere, so only widths with more than 10 to spare
    // are judged. QTextDocument's default margin alone takes 4 on each side.
    if (pathWidth < width - 10) {
      EXPECT_TRUE(whole) << "path split at width " << width;
    }

    // The same limit for the option, without a margin, as wrappedLines() is given the width
    // directly.
    if (optionWidth >= width) continue;
    const auto lines = TextBlock::wrappedLines(sentence, font, width);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const QString& l) { return l.contains(TextBlock::keptWhole(option)); }))
        << "option split at width " << width << ": " << lines.back().toStdString();
  }
}

}  // namespace
}  // namespace tarvo
