/*
 * Checks the text of the generated filter rules, then the whole path from the logging macro to
 * Qt's message handler. A replacement handler collects each message with its category in a shared
 * vector, which is compared at the end. The handler, sink, mask and environment variable are
 * process-wide, so the test that changes them puts them back.
 */
#include "app/QtLogging.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo {
namespace {

std::mutex gSeenMutex;
std::vector<std::string> gSeen;

void remember(QtMsgType, const QMessageLogContext& context, const QString& message) {
  std::lock_guard lock(gSeenMutex);
  gSeen.push_back(std::string(context.category ? context.category : "") + ": " + message.toStdString());
}

TEST(QtLogging, RulesTurnEveryTarvoCategoryOffThenTheChosenOnesOn) {
  EXPECT_EQ(loggingRulesFor(0), "tarvo.*=false\n");
  // The rules come out in the order of the category enum, whatever order the bits were combined
  // in.
  EXPECT_EQ(loggingRulesFor(log::bit(log::Category::relay) | log::bit(log::Category::platform_ax)),
            "tarvo.*=false\ntarvo.platform.ax.debug=true\ntarvo.relay.debug=true\n");
}

// Qt reads QT_LOGGING_RULES once, when the first application object starts: one test holds it all.
TEST(QtLogging, OffUnlessTarvoLogOrQtRulesTurnCategoriesOn) {
  ::setenv("QT_LOGGING_RULES", "tarvo.history.debug=true", 1);
  // QCoreApplication keeps references to argc and argv, so both must outlive it.
  int argc = 1;
  char name[] = "app_logging_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const QtMessageHandler previous = qInstallMessageHandler(&remember);

  installQtLogging(nullptr);
  // No selection was given, so history is on through the environment rule alone.
  EXPECT_EQ(log::enabledCategories(), log::bit(log::Category::history));
  installQtLogging("relay, platform.ax");
  EXPECT_EQ(log::enabledCategories(), log::bit(log::Category::relay) | log::bit(log::Category::platform_ax) |
                                          log::bit(log::Category::history));
  TARVO_LOG(relay, "curl code ", 7);
  TARVO_LOG(capture, "off");
  TARVO_LOG(history, "read failed");

  qInstallMessageHandler(previous);
  log::setSink({});
  log::setEnabledCategories(0);
  ::unsetenv("QT_LOGGING_RULES");
  std::lock_guard lock(gSeenMutex);
  // The capture message is absent because neither the selection nor the environment enabled it.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"tarvo.relay: curl code 7", "tarvo.history: read failed"}));
}

}  // namespace
}  // namespace tarvo
