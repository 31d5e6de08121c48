/*
 * Runs one browser sign-in at a time and ends it with a single posted result, unless the runner is
 * destroyed first. run checks the request, puts a random state into the start page's address,
 * registers with WaitingWebSignIns, sets the time bound and only then opens the browser. A
 * matching return, cancel, the bound and a failed launch all meet in finish, which clears the run
 * before it posts the outcome. A set ticket is what marks a run as waiting.
 */
#include "platform/webauth/linux/BrowserWebAuth.h"

#include <utility>

#include "platform/webauth/WaitingWebSignIns.h"
#include "support/Base64.h"
#include "support/Crypto.h"
#include "support/Text.h"

namespace tarvo {
namespace {

// The query item the relay hands back unchanged.
constexpr std::string_view kStateItem = "state";

}  // namespace

// Owned by the runner alone, so a weak_ptr that no longer locks tells a late timer or launcher
// callback that its captured `this` is gone.
struct BrowserWebAuth::State {
  std::uint64_t runId = 0;
  std::optional<std::uint64_t> ticket;  // set while a run waits
  std::string scheme;
  std::string expected;  // the waiting run's state
  std::shared_ptr<TimerHandle> bound;
  std::function<void(WebAuthResult)> done;
};

BrowserWebAuth::BrowserWebAuth(Checks checks, std::shared_ptr<BrowserLauncher> launcher, MainExecutor& main,
                               Scheduler& scheduler)
    : checks_(std::move(checks)),
      launcher_(std::move(launcher)),
      main_(main),
      scheduler_(scheduler),
      state_(std::make_shared<State>()) {}

BrowserWebAuth::~BrowserWebAuth() {
  if (state_->ticket) WaitingWebSignIns::remove(*state_->ticket);
  if (state_->bound) state_->bound->cancel();
}

bool BrowserWebAuth::isWaiting() const {
  return state_->ticket.has_value();
}

void BrowserWebAuth::run(const std::string& startUrl, std::function<void(WebAuthResult)> done) {
  // Moves `done` out of run's parameter, so it may be called once and only before `done` is stored
  // below. The refusals all come before state_ is changed, which leaves a waiting run intact.
  auto fail = [this, &done] {
    main_.post([done = std::move(done)] { done(std::unexpected(WebSignInError::failed)); });
  };
  const std::optional<std::string> scheme = checks_.urlScheme ? checks_.urlScheme() : std::nullopt;
  if (!scheme || scheme->empty()) return fail();
  if (!checks_.startURLAllowed || !checks_.startURLAllowed(startUrl)) return fail();
  // One sign-in at a time per runner; the one waiting goes on.
  if (isWaiting()) return fail();
  const std::optional<Url> start = Url::parse(startUrl);
  const std::optional<Bytes> random = crypto::randomBytes(32);
  if (!start || !random) return fail();
  std::vector<QueryItem> items = start->queryItems();
  // A state already in the address would come first and be the one read on return. For example,
  // ?state=planted&x=1 becomes ?x=1&state= with the random value.
  std::erase_if(items, [](const QueryItem& item) { return item.name == kStateItem; });
  const std::string expected = base64::encodeUrl(*random);
  items.push_back(QueryItem{std::string(kStateItem), expected});

  // Tells this run's callbacks from an earlier run's: if run 1 was cancelled and run 2 waits, a
  // late failed launch of run 1 still carries 1 and is ignored.
  const std::uint64_t runId = ++state_->runId;
  state_->scheme = *scheme;
  state_->expected = expected;
  state_->done = std::move(done);
  // Waiting from now on: a fast browser may come back before its opener has even ended.
  state_->ticket = WaitingWebSignIns::add([this](const std::string& url) { return deliverCallback(url); },
                                          [this](const std::string& url) { refuseUntaken(url); });
  std::weak_ptr<State> weak = state_;
  state_->bound = scheduler_.schedule(kWaitBound, [this, weak, runId] {
    auto state = weak.lock();
    if (state && state->ticket && state->runId == runId) finish(std::unexpected(WebSignInError::cancelled));
  });
  launcher_->open(start->withQueryItems(items).string(), [this, weak, runId](bool launched) {
    auto state = weak.lock();
    if (!state || launched || !state->ticket || state->runId != runId) return;
    finish(std::unexpected(WebSignInError::failed));
  });
}

void BrowserWebAuth::cancel() {
  if (isWaiting()) finish(std::unexpected(WebSignInError::cancelled));
}

void BrowserWebAuth::setOnRefusedReturn(std::function<void(RefusedReturn)> handler) {
  onRefused_ = std::move(handler);
}

bool BrowserWebAuth::isReturn(const Url& url) const {
  // Only the URL's side is lower-cased, so the scheme from Checks must already be lower-case to
  // match.
  return url.scheme() && url.host() && text::asciiLower(*url.scheme()) == state_->scheme &&
         text::asciiLower(*url.host()) == "auth";
}

bool BrowserWebAuth::deliverCallback(const std::string& url) {
  if (!isWaiting()) return false;
  const std::optional<Url> parsed = Url::parse(url);
  if (!parsed || !isReturn(*parsed)) return false;
  const std::optional<std::string> state = parsed->queryValue(kStateItem);
  if (!state || !crypto::constantTimeEqual(*state, state_->expected)) return false;
  finish(url);
  return true;
}

void BrowserWebAuth::refuseUntaken(const std::string& url) {
  if (!isWaiting() || !onRefused_) return;
  const std::optional<Url> parsed = Url::parse(url);
  if (!parsed || !isReturn(*parsed)) return;
  const std::optional<std::string> state = parsed->queryValue(kStateItem);
  const RefusedReturn cause = state && !state->empty() ? RefusedReturn::otherState : RefusedReturn::noState;
  // The handler is copied into the task, so replacing it later does not affect a report already
  // posted.
  main_.post([handler = onRefused_, cause] { handler(cause); });
}

void BrowserWebAuth::finish(WebAuthResult result) {
  if (state_->ticket) WaitingWebSignIns::remove(*state_->ticket);
  state_->ticket.reset();
  state_->expected.clear();
  if (auto bound = std::exchange(state_->bound, nullptr)) bound->cancel();
  // `done` is taken out and the ticket is already reset, so a callback that starts a new run finds
  // nothing waiting.
  auto done = std::move(state_->done);
  state_->done = nullptr;
  if (done) main_.post([done = std::move(done), result = std::move(result)] { done(result); });
}

}  // namespace tarvo
