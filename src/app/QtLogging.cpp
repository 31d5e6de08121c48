/*
 * Routes the log categories through Qt: a selection becomes filter rules, Qt decides which
 * categories are on, and that answer is read back into the mask given to the log front end.
 * Messages then reach a sink that prints each under its matching QLoggingCategory. The category
 * array is indexed by the numeric value of log::Category.
 */
#include "app/QtLogging.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QString>
#include <array>

namespace tarvo {
namespace {

using Categories = std::array<const QLoggingCategory*, log::kCategoryCount>;

const Categories& qtCategories() {
  // Made once and kept for the life of the process: messages may come from any thread until the end.
  static const Categories* categories = [] {
    auto* made = new Categories{};
    // QLoggingCategory keeps this pointer without copying the text, so the name must be
    // null-terminated and stay valid for the whole run.
    for (std::size_t i = 0; i < log::kCategoryCount; ++i)
      (*made)[i] = new QLoggingCategory(log::nameOf(static_cast<log::Category>(i)).data(), QtDebugMsg);
    return made;
  }();
  return *categories;
}

}  // namespace

std::string loggingRulesFor(log::Mask selection) {
  std::string rules = "tarvo.*=false\n";
  for (std::size_t i = 0; i < log::kCategoryCount; ++i) {
    const auto c = static_cast<log::Category>(i);
    if (selection & log::bit(c)) rules += std::string(log::nameOf(c)) + ".debug=true\n";
  }
  return rules;
}

void installQtLogging(const char* tarvoLog) {
  const log::Mask selection = log::parseSelection(tarvoLog != nullptr ? tarvoLog : "");
  QLoggingCategory::setFilterRules(QString::fromStdString(loggingRulesFor(selection)));
  const Categories& categories = qtCategories();
  log::Mask enabled = 0;
  for (std::size_t i = 0; i < log::kCategoryCount; ++i) {
    // Asks Qt rather than reusing the selection, so categories turned on by Qt's own rules count
    // too.
    if (categories[i]->isDebugEnabled()) enabled |= log::bit(static_cast<log::Category>(i));
  }
  log::setSink([&categories](log::Category c, std::string_view message) {
    QMessageLogger(nullptr, 0, nullptr).debug(*categories[static_cast<std::size_t>(c)]).noquote()
        << QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  });
  // Comes after the sink is set, so newly enabled messages have somewhere to go.
  log::setEnabledCategories(enabled);
}

}  // namespace tarvo
