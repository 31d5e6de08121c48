/*
 * Builds the runner that signs in through the default browser, and the check that ties its start
 * page to the relay's host.
 */
#include "app/LiveWebAuth.h"

#include "platform/webauth/linux/BrowserWebAuth.h"
#include "platform/webauth/linux/XdgBrowserLauncher.h"
#include "relay/RelayTransport.h"
#include "support/MainExecutor.h"
#include "support/Scheduler.h"
#include "support/Url.h"

namespace tarvo {

bool startPageAllowed(const std::string& startUrl) {
  const std::optional<Url> url = Url::parse(startUrl);
  const std::optional<Url> base = relayBaseURL();
  // A start URL that does not parse, or no relay base to compare it with, refuses the page.
  if (!url || !base) return false;
  return relayURLAllowed(*url, base->host());
}

std::unique_ptr<WebAuthRunning> makeLiveWebAuth() {
  BrowserWebAuth::Checks checks{[] { return appURLScheme(); }, startPageAllowed};
  return std::make_unique<BrowserWebAuth>(std::move(checks), std::make_shared<XdgBrowserLauncher>(),
                                          MainExecutor::shared(), Scheduler::shared());
}

}  // namespace tarvo
