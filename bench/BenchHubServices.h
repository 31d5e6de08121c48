#pragma once
// The home page's services for the benchmarks: the application's own sources under the bench's
// HOME and the real preferences, clock and background threads, with no relay refresh and fakes
// for what the home page does not time.
#include <functional>

#include "app/LiveWindowServices.h"
#include "platform/prefs/Preferences.h"
#include "support/Clock.h"
#include "ui/testing/FakeHubServices.h"

namespace tarvo::bench {

struct BenchHomeSources final : LiveHomeSources {
  BenchHomeSources() : LiveHomeSources(Preferences::standard()) {}
  void launchRefresh() override {}  // no relay here
  SessionLoad sessionLoad() override { return session ? session() : LiveHomeSources::sessionLoad(); }
  std::function<SessionLoad()> session;  // none: the keyring's
};

inline HubServices benchServices(testing::FakeHubServices& fakes, Scheduler& scheduler, MainExecutor& main,
                                 HomeSources& home, FileEvents* events = nullptr) {
  return HubServices{.scheduler = scheduler,
                     .main = main,
                     .clock = Clock::system(),
                     .preferences = Preferences::standard(),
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
                     .settings = fakes.settings,
                     .help = fakes.help};
}

}  // namespace tarvo::bench
