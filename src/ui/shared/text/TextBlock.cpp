/*
 * Breaks text into lines, measures them and paints them, both for the widget and for callers that
 * only have a painter. Measuring, wrapping and painting all go through layoutLines(), so a height
 * measured for a width fits the lines painted at that width. The widget keeps its recent
 * measurements, because layouts ask for the same widths repeatedly. A change of text, font or line
 * limit must drop them before it announces the new geometry; colour and alignment leave the sizes
 * alone and only repaint.
 */
#include "ui/shared/text/TextBlock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// The outcome of one layout: the lines as they are drawn, and the metrics needed to place them.
struct Lines {
  std::vector<QString> texts;
  double lineSpacing = 0;
  double ascent = 0;
  double widest = 0;
};

// Option names ("--remote-debugging-port=9222") stay whole: a break at one of their hyphens would
// read as two options.
QString optionsKeptWhole(const QString& paragraph) {
  // Matches two hyphens at the start of a word and everything up to the next white space, so
  // "well--known" is left alone.
  static const QRegularExpression option(QStringLiteral("(?<!\\S)--\\S+"));
  QString out;
  qsizetype from = 0;
  for (auto it = option.globalMatch(paragraph); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += paragraph.mid(from, m.capturedStart() - from) + TextBlock::keptWhole(m.captured());
    from = m.capturedEnd();
  }
  return out + paragraph.mid(from);
}

// Lays out each paragraph by itself and gathers all lines in one list, then applies the limit. A
// limit of 0 means no limit. Empty text still gives one empty line, so it has the height of a line
// and no width.
Lines layoutLines(const QString& text, const QFont& font, std::optional<double> width, int lineLimit) {
  const QFontMetricsF metrics(font);
  Lines out;
  out.lineSpacing = metrics.lineSpacing();
  out.ascent = metrics.ascent();
  // Without a width the limit is so large that only newlines end a line; a width of 0 or less
  // counts as 1.
  const double limit = width ? std::max(1.0, *width) : std::numeric_limits<double>::max() / 4;
  QTextOption option;
  // Breaks between words where it can, and inside a word only when the word alone is wider than
  // the line.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  struct Line {
    QString text;
    int paragraph;
    int start;
  };
  std::vector<Line> all;
  QStringList paragraphs = text.split(QLatin1Char('\n'));
  // Done before the layout, so that the start positions kept for each line refer to the altered
  // text, which the ellipsis step cuts from again.
  for (QString& paragraph : paragraphs) paragraph = optionsKeptWhole(paragraph);
  for (int p = 0; p < paragraphs.size(); ++p) {
    QTextLayout layout(paragraphs[p], font);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(limit);
      // Trimming drops the space at which the line was broken, which would otherwise count in the
      // width and shift centred text.
      all.push_back(
          {paragraphs[p].mid(line.textStart(), line.textLength()).trimmed(), int(p), line.textStart()});
      any = true;
    }
    layout.endLayout();
    // A paragraph without a line of its own still takes up one, so blank lines keep their height.
    if (!any) all.push_back({QString(), int(p), 0});
  }
  if (lineLimit > 0 && int(all.size()) > lineLimit) {
    // The last line shown carries the rest of the text, cut with an ellipsis.
    const Line& last = all[std::size_t(lineLimit - 1)];
    QString rest = paragraphs[last.paragraph].mid(last.start);
    // Later paragraphs are joined with spaces. With limit 2 and the text "a\nb\nc", the rest is "b
    // c", and it is painted as "b c…".
    for (int p = last.paragraph + 1; p < paragraphs.size(); ++p) rest += QLatin1Char(' ') + paragraphs[p];
    QString cut = metrics.elidedText(rest, Qt::ElideRight, limit);
    // Text is left out of the line's own width here, so the ellipsis is put after the line's text
    // to show that something follows.
    if (cut == rest) cut = last.text + QChar(0x2026);  // it fitted only because a line break ended it
    all.resize(std::size_t(lineLimit));
    all.back().text = cut;
  }
  for (const Line& line : all) {
    out.texts.push_back(line.text);
    // A last glyph that reaches past its advance ("f") needs that room too, or the line breaks
    // again when laid out at exactly the measured width.
    const double overhang = line.text.isEmpty() ? 0 : std::max(0.0, -metrics.rightBearing(line.text.back()));
    out.widest = std::max(out.widest, metrics.horizontalAdvance(line.text) + overhang);
  }
  return out;
}

}  // namespace

TextBlock::TextBlock(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setAccessibleName(text);
  setAccessibleRole(this, QAccessible::StaticText);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  followAppearance(this);
}

// The same text returns early, which spares the layout a needless pass.
void TextBlock::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  forgetMeasures();
  setAccessibleName(text);
  updateGeometry();
  update();
}

void TextBlock::setColour(std::optional<AppearanceColor> colour) {
  colour_ = colour;
  update();
}

void TextBlock::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void TextBlock::setLineLimit(int lines) {
  if (std::max(0, lines) == lineLimit_) return;
  // Negative limits are stored as 0, meaning no limit, and compared in that form above.
  lineLimit_ = std::max(0, lines);
  forgetMeasures();
  updateGeometry();
  update();
}

void TextBlock::setHeading(bool heading) {
  heading_ = heading;
  setAccessibleRole(this, heading ? QAccessible::Heading : QAccessible::StaticText);
}

QString TextBlock::keptWhole(const QString& text) {
  // The no-break space replaces a space, while the word joiner is an added character without width
  // that forbids a break after a hyphen or slash. "--port" grows from 6 characters to 8, so the
  // result is for display and not for comparing or copying.
  constexpr QChar kNoBreakSpace(0x00A0), kWordJoiner(0x2060);
  QString out;
  out.reserve(text.size() * 2);
  for (const QChar c : text) {
    out += c == u' ' ? kNoBreakSpace : c;
    if (c == u'-' || c == u'/') out += kWordJoiner;
  }
  return out;
}

QSizeF TextBlock::measure(const QString& text, const QFont& font, std::optional<double> width,
                          int lineLimit) {
  const Lines lines = layoutLines(text, font, width, lineLimit);
  // The height counts whole line spacings: three lines of 14 give 42.
  return {lines.widest, double(lines.texts.size()) * lines.lineSpacing};
}

std::vector<QString> TextBlock::wrappedLines(const QString& text, const QFont& font, double width) {
  return layoutLines(text, font, width, 0).texts;
}

void TextBlock::paint(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                      Qt::Alignment alignment, int lineLimit) {
  const Lines lines = layoutLines(text, font, rect.width(), lineLimit);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  // drawText() with a point places the baseline, so the first line starts one ascent below the
  // top.
  double baseline = rect.top() + lines.ascent;
  for (const QString& line : lines.texts) {
    // Each line is aligned by its own width; with neither flag set it stays at the left.
    const double w = metrics.horizontalAdvance(line);
    double x = rect.left();
    if (alignment & Qt::AlignHCenter) x += (rect.width() - w) / 2;
    if (alignment & Qt::AlignRight) x += rect.width() - w;
    painter.drawText(QPointF(x, baseline), line);
    baseline += lines.lineSpacing;
  }
}

// Looks the width up among the kept sizes and measures only when it is new. A negative width
// stands for no width limit.
QSizeF TextBlock::measured(int width) const {
  for (const auto& [w, size] : measures_)
    if (w == width) return size;
  const QSizeF size = measure(text_, font(), width < 0 ? std::nullopt : std::optional<double>(width), lineLimit_);
  // At most four sizes are kept; a fifth width pushes out the one that was added first.
  if (measures_.size() >= 4) measures_.erase(measures_.begin());
  measures_.emplace_back(width, size);
  return size;
}

void TextBlock::forgetMeasures() {
  measures_.clear();
  widestWord_.reset();
}

QSize TextBlock::sizeHint() const {
  const QSizeF size = measured(-1);
  return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize TextBlock::minimumSizeHint() const {
  // Narrow enough to wrap at every word; never wider than the text itself.
  if (!widestWord_) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QFontMetricsF metrics(font());
    widestWord_ = 0;
    // Words are measured one by one as split at white space, so a long word sets the narrowest
    // width asked for.
    for (const QString& word : text_.split(space, Qt::SkipEmptyParts))
      widestWord_ = std::max(*widestWord_, metrics.horizontalAdvance(word));
  }
  const QSize hint = sizeHint();
  return {int(std::ceil(std::min(*widestWord_, double(hint.width())))), hint.height()};  // narrower, the layout asks heightForWidth
}

int TextBlock::heightForWidth(int width) const {
  // Clamping to 0 keeps a negative width from being taken for the unlimited measurement.
  return int(std::ceil(measured(std::max(0, width)).height()));
}

void TextBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(resolve(colour_.value_or(Theme::system::label), currentAppearance()));
  paint(painter, QRectF(rect()), text_, font(), alignment_, lineLimit_);
}

void TextBlock::changeEvent(QEvent* event) {
  // The kept sizes belong to the old font, including one inherited from a parent, so they go
  // before the layout asks again.
  if (event->type() == QEvent::FontChange) {
    forgetMeasures();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

}  // namespace tarvo
