/*
 * Turns one paragraph into runs of styled text in three steps. Parser scans the text from left to
 * right into a flat list of nodes, settling code spans, autolinks and bracket links on the way, so
 * these bind tighter than emphasis. processEmphasis then pairs the remaining delimiter runs and
 * nests what lies between them. flatten walks that tree and hands styles and link down to each
 * piece of text, and html and plainText build their output from the resulting spans.
 */
#include "ui/help/InlineMarkdown.h"

#include <iterator>

#include "ui/shared/text/TextBlock.h"

namespace tarvo::InlineMarkdown {
namespace {

// One piece of the paragraph while it is parsed. The code below builds nodes by position, type
// first and text second, so the order of these fields matters. Only links and the three emphasis
// types have children.
struct Node {
  enum class Type { text, delimiter, code, emphasis, strong, strike, link, bracket };
  Type type = Type::text;
  QString text;      // text, code, the link's destination, the delimiter's character
  int count = 0;     // delimiter: characters not used yet
  int original = 0;  // delimiter: the run's length as written
  bool canOpen = false;
  bool canClose = false;
  bool active = true;  // bracket: may still open a link
  std::vector<Node> children;
};

bool isAsciiPunctuation(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}
bool isPunctuation(QChar c) {
  return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

QString unescaped(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == u'\\' && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) ++i;
    out += s[i];
  }
  return out;
}

// Delimiters left over become the characters they stand for; brackets that opened no link too.
void literalize(std::vector<Node>& nodes) {
  for (Node& n : nodes) {
    if (n.type == Node::Type::delimiter) {
      // A run may be partly used: of "***a**" one star is left over, so `count` is repeated, not
      // `original`.
      n = Node{Node::Type::text, n.text.repeated(n.count)};
    } else if (n.type == Node::Type::bracket) {
      n = Node{Node::Type::text, QStringLiteral("[")};
    }
  }
}

// Pairs delimiter runs into emphasis, strong and strike-through, closers left to right, each with
// the nearest opener it may close.
void processEmphasis(std::vector<Node>& v) {
  std::size_t c = 0;
  while (c < v.size()) {
    const Node& closer = v[c];
    if (closer.type != Node::Type::delimiter || !closer.canClose || closer.count == 0) {
      ++c;
      continue;
    }
    const bool tilde = closer.text == u"~";
    std::optional<std::size_t> opener;
    for (std::size_t o = c; o-- > 0;) {
      const Node& n = v[o];
      if (n.type != Node::Type::delimiter || !n.canOpen || n.count == 0 || n.text != closer.text) continue;
      if (tilde) {
        // Tildes match only in equal runs of one or two, and are used up whole.
        if (n.count != closer.count || n.count > 2) continue;
      } else if ((n.canClose || closer.canOpen) && (n.original + closer.original) % 3 == 0 &&
                 !(n.original % 3 == 0 && closer.original % 3 == 0)) {
        // When either run could both open and close, the two must not pair if their lengths add up
        // to a multiple of three, unless both are multiples. In "*foo**bar*" the middle run (2) is
        // refused the first (1), so the outer stars pair and the middle ones stay text.
        continue;
      }
      opener = o;
      break;
    }
    if (!opener) {
      ++c;
      continue;
    }
    const std::size_t o = *opener;
    // "***a***" takes two from each side first, giving strong, then the remaining one, giving
    // emphasis around it.
    const int use = tilde ? closer.count : (v[o].count >= 2 && closer.count >= 2 ? 2 : 1);
    Node wrap;
    wrap.type = tilde ? Node::Type::strike : use == 2 ? Node::Type::strong : Node::Type::emphasis;
    wrap.children.assign(std::make_move_iterator(v.begin() + std::ptrdiff_t(o) + 1),
                         std::make_move_iterator(v.begin() + std::ptrdiff_t(c)));
    literalize(wrap.children);  // delimiters inside that found no partner
    v[o].count -= use;
    v[c].count -= use;
    // The moved-out nodes go and the wrap takes their place, so opener, wrap and closer stand at
    // o, o + 1 and o + 2. A closer with characters left is tried again from there.
    v.erase(v.begin() + std::ptrdiff_t(o) + 1, v.begin() + std::ptrdiff_t(c));
    v.insert(v.begin() + std::ptrdiff_t(o) + 1, std::move(wrap));
    c = o + 2;
    if (v[c].count == 0) v.erase(v.begin() + std::ptrdiff_t(c));
    if (v[o].count == 0) {
      v.erase(v.begin() + std::ptrdiff_t(o));
      // Erasing the opener moved everything after it down by one.
      --c;
    }
  }
  literalize(v);
}

// Scans one string into nodes. It keeps a reference to that string, which has to outlive it, and
// run() hands its nodes away, so a parser serves for one call.
class Parser {
 public:
  explicit Parser(const QString& s) : s_(s) {}

  std::vector<Node> run() {
    qsizetype i = 0;
    const qsizetype n = s_.size();
    while (i < n) {
      const QChar c = s_[i];
      // An escaped character goes in as text, so it can no longer start syntax. Before anything
      // but ASCII punctuation a backslash is ordinary.
      if (c == u'\\' && i + 1 < n && isAsciiPunctuation(s_[i + 1])) {
        addText(QString(s_[i + 1]));
        i += 2;
      } else if (c == u'`') {
        i = codeSpan(i);
      } else if (c == u'*' || c == u'_' || c == u'~') {
        i = delimiterRun(i);
      } else if (c == u'<') {
        i = autolink(i);
      } else if (c == u'[') {
        Node bracket{Node::Type::bracket};
        // An index, since a pointer into `nodes_` would not survive its growth.
        brackets_.push_back(nodes_.size());
        nodes_.push_back(std::move(bracket));
        ++i;
      } else if (c == u']') {
        i = closeBracket(i);
      } else {
        addText(QString(c));
        ++i;
      }
    }
    processEmphasis(nodes_);
    return std::move(nodes_);
  }

 private:
  void addText(const QString& t) {
    if (!nodes_.empty() && nodes_.back().type == Node::Type::text)
      nodes_.back().text += t;
    else
      nodes_.push_back(Node{Node::Type::text, t});
  }

  qsizetype runEnd(qsizetype i) const {
    qsizetype j = i;
    while (j < s_.size() && s_[j] == s_[i]) ++j;
    return j;
  }

  // Backticks close only against a run of the same length, so "``a`b``" is the code "a`b".
  // Backslashes mean nothing in here.
  qsizetype codeSpan(qsizetype i) {
    const qsizetype open = runEnd(i);
    const qsizetype length = open - i;
    for (qsizetype j = open; j < s_.size();) {
      if (s_[j] != u'`') {
        ++j;
        continue;
      }
      const qsizetype end = runEnd(j);
      if (end - j == length) {
        QString content = s_.mid(open, j - open);
        // One space is taken off each end, so that code may begin or end with a backtick: "`` `a`
        // ``" gives "`a`". Content of spaces alone is kept.
        const bool allSpaces = content.count(u' ') == content.size();
        if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' && !allSpaces)
          content = content.mid(1, content.size() - 2);
        nodes_.push_back(Node{Node::Type::code, content});
        return end;
      }
      j = end;
    }
    addText(s_.mid(i, length));  // no closing run: literal backticks
    return open;
  }

  qsizetype delimiterRun(qsizetype i) {
    const qsizetype end = runEnd(i);
    const QChar ch = s_[i];
    const QChar before = i > 0 ? s_[i - 1] : QChar(u' ');
    const QChar after = end < s_.size() ? s_[end] : QChar(u' ');
    // A run can open when it leans against the text after it and close when it leans against the
    // text before it. In "2 * 3" it does neither, so the star stays.
    const bool left =
        !after.isSpace() && (!isPunctuation(after) || before.isSpace() || isPunctuation(before));
    const bool right =
        !before.isSpace() && (!isPunctuation(before) || after.isSpace() || isPunctuation(after));
    Node d{Node::Type::delimiter, QString(ch)};
    d.count = d.original = int(std::min<qsizetype>(end - i, 1 << 20));
    if (ch == u'_') {
      // Underscores inside a word do nothing: in "snake_case" the run has letters on both sides,
      // so it is left and right at once and may neither open nor close. A star there may do both.
      d.canOpen = left && (!right || isPunctuation(before));
      d.canClose = right && (!left || isPunctuation(after));
    } else {
      d.canOpen = left;
      d.canClose = right;
    }
    nodes_.push_back(std::move(d));
    return end;
  }

  // <scheme:anything-without-spaces>
  qsizetype autolink(qsizetype i) {
    qsizetype j = i + 1;
    const qsizetype schemeStart = j;
    // At most 32 characters of scheme are read; a longer one then has no ":" at `j` and stays
    // text. "<a:b>" fails too, as one letter is not enough.
    while (j < s_.size() && j - schemeStart < 32 &&
           (s_[j].isLetterOrNumber() || s_[j] == u'+' || s_[j] == u'.' || s_[j] == u'-') &&
           s_[j].unicode() < 128)
      ++j;
    const qsizetype schemeLength = j - schemeStart;
    if (schemeLength >= 2 && s_[schemeStart].isLetter() && j < s_.size() && s_[j] == u':') {
      qsizetype k = j + 1;
      while (k < s_.size() && s_[k] != u'>' && s_[k] != u'<' && !s_[k].isSpace() && s_[k].unicode() >= 0x20)
        ++k;
      if (k < s_.size() && s_[k] == u'>') {
        Node link{Node::Type::link, s_.mid(i + 1, k - i - 1)};
        link.children.push_back(Node{Node::Type::text, link.text});
        nodes_.push_back(std::move(link));
        return k + 1;
      }
    }
    addText(QStringLiteral("<"));
    return i + 1;
  }

  qsizetype skipSpace(qsizetype q) const {
    while (q < s_.size() && (s_[q] == u' ' || s_[q] == u'\t' || s_[q] == u'\n')) ++q;
    return q;
  }

  // "(destination "title")" from `p`; the destination and the index after ")".
  std::optional<std::pair<QString, qsizetype>> destination(qsizetype p) const {
    const qsizetype n = s_.size();
    if (p >= n || s_[p] != u'(') return std::nullopt;
    qsizetype q = skipSpace(p + 1);
    QString dest;
    if (q < n && s_[q] == u'<') {
      qsizetype k = q + 1;
      while (k < n && s_[k] != u'>' && s_[k] != u'<' && s_[k] != u'\n')
        k += (s_[k] == u'\\' && k + 1 < n) ? 2 : 1;
      if (k >= n || s_[k] != u'>') return std::nullopt;
      dest = s_.mid(q + 1, k - q - 1);
      q = k + 1;
    } else {
      const qsizetype start = q;
      // Balanced parentheses belong to the destination: "(a_(b))" yields "a_(b)", as only a ")" at
      // depth 0 ends it.
      int depth = 0;
      while (q < n) {
        const QChar ch = s_[q];
        if (ch == u'\\' && q + 1 < n && isAsciiPunctuation(s_[q + 1])) {
          q += 2;
          continue;
        }
        if (ch.isSpace() || ch.unicode() < 0x20) break;
        if (ch == u'(') ++depth;
        if (ch == u')') {
          if (depth == 0) break;
          --depth;
        }
        ++q;
      }
      if (depth != 0) return std::nullopt;
      dest = s_.mid(start, q - start);
    }
    const qsizetype afterDest = q;
    q = skipSpace(q);
    // A title needs white space before it. It is checked for its closing mark and then dropped.
    if (q < n && q > afterDest && (s_[q] == u'"' || s_[q] == u'\'' || s_[q] == u'(')) {
      const QChar close = s_[q] == u'(' ? QChar(u')') : s_[q];
      qsizetype k = q + 1;
      while (k < n && s_[k] != close) k += (s_[k] == u'\\' && k + 1 < n) ? 2 : 1;
      if (k >= n) return std::nullopt;
      q = skipSpace(k + 1);
    }
    if (q >= n || s_[q] != u')') return std::nullopt;
    return std::pair{unescaped(dest), q + 1};
  }

  qsizetype closeBracket(qsizetype i) {
    if (brackets_.empty()) {
      addText(QStringLiteral("]"));
      return i + 1;
    }
    const std::size_t o = brackets_.back();
    brackets_.pop_back();
    const auto dest = nodes_[o].active ? destination(i + 1) : std::nullopt;
    if (!dest) {
      addText(QStringLiteral("]"));  // the "[" stays literal too
      return i + 1;
    }
    Node link{Node::Type::link, dest->first};
    link.children.assign(std::make_move_iterator(nodes_.begin() + std::ptrdiff_t(o) + 1),
                         std::make_move_iterator(nodes_.end()));
    // Paired on its own, so that a star inside the link cannot match one outside.
    processEmphasis(link.children);
    nodes_.erase(nodes_.begin() + std::ptrdiff_t(o), nodes_.end());
    nodes_.push_back(std::move(link));
    // The remaining indexes are all below `o`, so they are still valid after the erase. In "[a
    // [b](c) d](e)" this leaves "b" the only link.
    for (std::size_t b : brackets_) nodes_[b].active = false;  // no link inside a link
    return dest->second;
  }

  const QString& s_;
  std::vector<Node> nodes_;
  std::vector<std::size_t> brackets_;
};

// Text with the same styles and link as the last span joins it, so neighbouring spans always
// differ in one of them.
void append(std::vector<InlineSpan>& out, const QString& text, std::uint8_t styles, const QString& link) {
  if (text.isEmpty()) return;
  if (!out.empty() && out.back().styles == styles && out.back().link == link)
    out.back().text += text;
  else
    out.push_back({text, styles, link});
}

// Styles add up on the way down: code inside strong inside emphasis carries 1 + 2 + 4 = 7. A
// link's destination replaces the one handed in.
void flatten(const std::vector<Node>& nodes, std::uint8_t styles, const QString& link,
             std::vector<InlineSpan>& out) {
  for (const Node& n : nodes) {
    switch (n.type) {
      case Node::Type::text:
        append(out, n.text, styles, link);
        break;
      case Node::Type::code:
        append(out, n.text, styles | InlineSpan::code, link);
        break;
      case Node::Type::emphasis:
        flatten(n.children, styles | InlineSpan::emphasis, link, out);
        break;
      case Node::Type::strong:
        flatten(n.children, styles | InlineSpan::strong, link, out);
        break;
      case Node::Type::strike:
        flatten(n.children, styles | InlineSpan::strikethrough, link, out);
        break;
      case Node::Type::link:
        flatten(n.children, styles, n.text, out);
        break;
      case Node::Type::delimiter:
      case Node::Type::bracket:
        break;  // literalized before
    }
  }
}

}  // namespace

std::optional<std::vector<InlineSpan>> parse(const QString& paragraph) {
  if (paragraph.size() > kMaxLength) return std::nullopt;
  std::vector<InlineSpan> spans;
  flatten(Parser(paragraph).run(), 0, {}, spans);
  return spans;
}

QString html(const std::vector<InlineSpan>& spans) {
  QString out = QStringLiteral("<span style=\"white-space: pre-wrap\">");
  for (const InlineSpan& span : spans) {
    QString open;
    QString close;
    auto wrap = [&](QString tag, bool on, const QString& attributes = {}) {
      if (!on) return;
      // Opening tags are appended and closing tags prepended, so the last one opened is the first
      // one closed.
      open += u'<' + tag + attributes + u'>';
      close.prepend(QStringLiteral("</") + tag + u'>');
    };
    // Escaping covers double quotation marks, so one in a destination cannot end the attribute.
    wrap(QStringLiteral("a"), !span.link.isEmpty(),
         QStringLiteral(" href=\"") + span.link.toHtmlEscaped() + u'"');
    wrap(QStringLiteral("b"), span.styles & InlineSpan::strong);
    wrap(QStringLiteral("i"), span.styles & InlineSpan::emphasis);
    wrap(QStringLiteral("s"), span.styles & InlineSpan::strikethrough);
    wrap(QStringLiteral("code"), span.styles & InlineSpan::code);
    // Code (a path, a command) is shown whole, never broken across lines.
    QString text = (span.styles & InlineSpan::code ? TextBlock::keptWhole(span.text) : span.text).toHtmlEscaped();
    // Done after the escaping, which would otherwise turn the tag itself into visible text.
    text.replace(u'\n', QStringLiteral("<br>"));
    out += open + text + close;
  }
  return out + QStringLiteral("</span>");
}

QString plainText(const std::vector<InlineSpan>& spans) {
  QString out;
  for (const InlineSpan& span : spans) out += span.text;
  return out;
}

}  // namespace tarvo::InlineMarkdown
