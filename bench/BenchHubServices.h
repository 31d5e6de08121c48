#pragma once
// The Hub pages' services for the benchmarks: the application's own sources under the bench's HOME
// and its preferences file, the real clock and background threads, with no relay refresh and fakes
// for what the page timed does not use.
#include <functional>
#include <memory>

#include "app/LiveWindowServices.h"
#include "platform/executor/linux/QtMainExecutor.h"
#include "platform/executor/linux/QtScheduler.h"
#include "platform/prefs/Preferences.h"
#include "support/Clock.h"
#include "ui/testing/FakeHubServices.h"

namespace tarvo::bench {

// The GUI thread's executor and scheduler, shared while the bench runs, as the application has them.
struct GuiThread {
  QtMainExecutor executor;
  QtScheduler scheduler{executor};
  GuiThread() {
    MainExecutor::setShared(&executor);
    Scheduler::setShared(&scheduler);
  }
  ~GuiThread() { MainExecutor::setShared(nullptr); }
  GuiThread(const GuiThread&) = delete;
  GuiThread& operator=(const GuiThread&) = delete;
};

// The application's preferences file, as a named domain: the bench moves nothing from a former
// product, so it passes no migration guard.
struct BenchPreferences {
  std::shared_ptr<PreferenceDomain> domain = Preferences::domain(kAppDomain);
};

struct BenchHomeSources final : private BenchPreferences, LiveHomeSources {
  BenchHomeSources() : LiveHomeSources(*domain, nullptr) {}
  PreferenceDomain& preferences() { return *domain; }
  void launchRefresh() override {}  // no relay here
  SessionLoad sessionLoad() override { return session ? session() : LiveHomeSources::sessionLoad(); }
  std::function<SessionLoad()> session;  // none: the keyring's
};

inline HubServices benchServices(testing::FakeHubServices& fakes, Scheduler& scheduler, MainExecutor& main,
                                 BenchHomeSources& home, FileEvents* events = nullptr,
                                 SettingsSources* settings = nullptr) {
  return HubServices{.scheduler = scheduler,
                     .main = main,
                     .clock = Clock::system(),
                     .preferences = home.preferences(),
                     .notifications = NotificationCenter::defaultCenter(),
                     .hubWindow = fakes.hubWindow,
                     .pasteboard = fakes.pasteboard,
                     .fileEvents = events ? *events : fakes.fileEvents,
                     .updater = fakes.updater,
                     .shortcuts = fakes.shortcuts,
                     .loginItem = fakes.loginItem,
                     .signIn = fakes.signIn,
                     .background = fakes.background,
                     .permissions = fakes.permissions,
                     .cards = fakes.cards,
                     .home = home,
                     .settings = settings ? *settings : fakes.settings,
                     .help = fakes.help};
}

}  // namespace tarvo::bench
