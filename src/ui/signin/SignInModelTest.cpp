/*
 * Drives a sign-in model through whole sign-in stories on fakes, so that the test decides when
 * each background job, each second and each browser return happens. The fixture wires a
 * SessionManager to a fake keyring and a fake relay that answers by path, and the model runs on
 * top of both. A test usually sets routes and a stored session, builds a model, calls load and
 * then lets queued jobs run while reading the phase, the messages and the recorded events. Table
 * tests call rebuild before each case, so a stored session has to be written after that call. The
 * last tests check text rules and the deadline race without the fixture.
 */
#include "ui/signin/SignInModel.h"

#include <map>
#include <type_traits>

#include <gtest/gtest.h>

#include "account/SessionManager.h"
#include "account/SignInMessages.h"
#include "platform/secrets/FakeSecretStore.h"
#include "relay/FakeRelayTransport.h"
#include "support/ManualExecutor.h"
#include "support/PlatformTexts.h"
#include "support/Scheduler.h"
#include "support/testing/LogCapture.h"
#include "ui/signin/Deadline.h"
#include "ui/signin/SignInFormState.h"
#include "ui/testing/BackgroundQueue.h"
#include "ui/testing/HeldWebSignIn.h"

namespace tarvo {
namespace {

// What the model runs on is never defaulted: a model handed none of it does not compile.
static_assert(!std::is_default_constructible_v<SignInModel::Dependencies>);

using Phase = SignInModel::Phase;
using Route = std::function<RelaySendResult(const RelayRequest&)>;

// The stores in rebuild and the direct write in storeSession both use this account name, so a
// session put there is the one the model reads.
const std::string kUser = "user";

// Builds a relay answer that did arrive, whatever its status, so a 500 here is still an answer.
// Silence is staged differently, by leaving the request's job queued.
RelaySendResult answer(int status, std::string_view body = {}) {
  RelayAnswer a;
  a.body.assign(body.begin(), body.end());
  a.response.statusCode = status;
  return a;
}

// The closing quote and brace end whichever value came last: the e-mail alone gives
// {"email":"a@b"}, and with a name {"email":"a@b","displayName":"Ann"}. Nothing is escaped, so
// arguments must hold no quotes or backslashes.
std::string meBody(const std::string& email, std::optional<std::string> name = std::nullopt) {
  return R"({"email":")" + email + (name ? R"(","displayName":")" + *name : "") + R"("})";
}

class SignInModelTest : public ::testing::Test {
 protected:
  // Declared before the queue that is bound to it. Models hold references to these members, and
  // since each test keeps its model in a local variable, the model is gone before the fixture is.
  ManualExecutor main;
  ManualScheduler scheduler;
  NotificationCenter center;
  testing::BackgroundQueue background{main};
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  std::shared_ptr<FakeRelayTransport> transport = std::make_shared<FakeRelayTransport>();
  // Not replaced by rebuild, so its list of starts grows across the cases of a table.
  std::shared_ptr<testing::HeldWebSignIn> web = std::make_shared<testing::HeldWebSignIn>();
  // Looked up when a request arrives, not when the transport is made, so a test may add or replace
  // a route at any point before the request runs. A path with no route gets 404.
  std::map<std::string, Route> routes;  // by path
  std::vector<std::string> events;      // account mirror calls and phase changes, in order
  std::shared_ptr<SessionManager> sessions;

  void SetUp() override { rebuild(); }

  // A new keyring and relay connection, for the next case of a table.
  void rebuild() {
    // The stores built below take this pointer, so the new keyring has to exist before them.
    // Routes and events are left as they were: a route set before a loop serves every case, while
    // a stored session is lost with the old keyring.
    secrets = std::make_shared<FakeSecretStore>();
    transport = std::make_shared<FakeRelayTransport>();
    transport->setHandler([this](const RelayRequest& r) -> RelaySendResult {
      auto it = routes.find(r.url->path());
      return it == routes.end() ? answer(404) : it->second(r);
    });
    SessionManager::Dependencies d;
    d.store = std::make_shared<KeychainSessionStore>(KeychainStore(keychain_items::session, kUser, secrets));
    d.pending = std::make_shared<KeychainPendingSignInStore>(
        KeychainStore(keychain_items::signInPending, kUser, secrets));
    d.client.emplace(*Url::parse("https://relay.example.com/"), transport);
    sessions = std::make_shared<SessionManager>(std::move(d));
    // Filled in only when absent, so a list of methods that a test has set survives later
    // rebuilds.
    if (!routes.count("/v1/auth/providers"))
      routes["/v1/auth/providers"] = [](const RelayRequest&) {
        return answer(200, R"({"methods":["email","google"]})");
      };
  }

  std::unique_ptr<SignInModel> makeModel(SignInModel::Mode mode = SignInModel::Mode::signIn,
                                         bool showsStoredSessionFirst = true) {
    // The 15 second load deadline is what the advances in the tests are measured against, for
    // example 14.9 and then 0.1.
    auto model = std::make_unique<SignInModel>(SignInModel::Dependencies{
        .runtime = {main, scheduler, center, background},
        .sessions = sessions,
        .webSignIn = web,
        .mode = mode,
        .loadDeadline = 15,
        .showsStoredSessionFirst = showsStoredSessionFirst,
        .urlScheme = [] { return std::optional<std::string>("tarvo"); },
        .refreshAccountMirror = [this] { events.push_back("mirror refresh"); },
        .showSignedOutInAccountMirror = [this] { events.push_back("mirror signed out"); },
    });
    // Records a phase only when its kind differs from the last one, starting from checking. A
    // signal for some other field adds no entry, nor does a new name within signedIn. The raw
    // pointer is sound because the connection ends with the model that emits the signal.
    QObject::connect(model.get(), &SignInModel::changed,
                     [this, m = model.get(), last = Phase::Kind::checking]() mutable {
                       if (m->phase().kind != last) events.push_back(phaseName(last = m->phase().kind));
                     });
    return model;
  }

  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when a kind is added.
  static std::string phaseName(Phase::Kind kind) {
    switch (kind) {
      case Phase::Kind::checking:
        return "checking";
      case Phase::Kind::signedOut:
        return "signedOut";
      case Phase::Kind::linkSent:
        return "linkSent";
      case Phase::Kind::signedIn:
        return "signedIn";
    }
    return {};
  }

  // Tests that need to stop halfway use runNextJob instead, typically after the session read and
  // before the relay is asked to confirm it.
  void settle() { background.settle(); }
  void runNextJob() { background.runNext(); }

  // Writes the item straight into the current keyring, as if an earlier run had left it there. It
  // has to come after rebuild and before load.
  void storeSession(std::optional<std::string> name, std::string email) {
    Session s{"r0", "a0", "d0", std::move(name), std::move(email)};
    secrets->put(keychain_items::session, kUser, *s.toJSON());
  }
  // The route answers 200 to any method on this path, a PATCH included, so a test that cares
  // whether a name was sent has to count requests or install its own route.
  void signInOnRelay(const std::string& email, std::optional<std::string> name = std::nullopt) {
    routes["/v1/me"] = [body = meBody(email, std::move(name))](const RelayRequest&) {
      return answer(200, body);
    };
  }
  // Sees requests made since the last rebuild, because each rebuild starts a new transport.
  std::size_t count(std::string_view method, std::string_view path) const {
    std::size_t n = 0;
    for (const RelayRequest& r : transport->requests()) n += r.method == method && r.url->path() == path;
    return n;
  }
  void postReturn(SignInReturnResult result) { center.post(kSignInReturnedNotification, result); }
};

// ---- The session step ----

struct LateAnswer {
  // One way the relay may answer /v1/me after the deadline has passed, with the phase and note
  // expected afterwards and whether the provider list has been fetched by then.
  const char* name;
  Route me;
  Phase phase;
  std::optional<std::string> note;
  bool fetchesProviders;
};

// The stored account is shown before the relay confirms it, so the deadline adds a note instead of
// taking the account away. A late answer still counts: success replaces the name and clears the
// note, a refusal signs out, and another failure changes nothing.
TEST_F(SignInModelTest, StoredAccountShowsAtOnceAndASilentRelayLeavesANoteThatOnlyALateAnswerMayChange) {
  const std::string unreachable = signInErrorMessage(RelayError::unreachable());
  const Phase stored = Phase::signedIn({"Ann", "ann@example.com"});
  const std::vector<LateAnswer> cases = {
      {"success", [](const RelayRequest&) { return answer(200, meBody("ann@example.com", "Bob")); },
       Phase::signedIn({"Bob", "ann@example.com"}), std::nullopt, false},
      {"refusal", [](const RelayRequest&) { return answer(401); }, Phase::signedOut(), std::nullopt, true},
      {"other failure", [](const RelayRequest&) { return answer(500); }, stored, unreachable, false},
  };
  for (const LateAnswer& c : cases) {
    SCOPED_TRACE(c.name);
    rebuild();
    routes["/v1/me"] = c.me;
    // A 401 on /v1/me alone need not end the session, since the tokens could be refreshed.
    // Refusing the refresh too makes the refusal final.
    routes["/v1/auth/refresh"] = [](const RelayRequest&) { return answer(401); };
    storeSession("Ann", "ann@example.com");
    auto model = makeModel();
    bool loaded = false;
    model->load([&] { loaded = true; });
    runNextJob();  // the session read; the confirmation is now queued and stays unanswered
    EXPECT_EQ(model->phase(), stored);
    EXPECT_FALSE(loaded);

    // One step short of the deadline nothing may show yet; the next 0.1 brings the total to 15
    // seconds. No job runs in between, so the clock alone causes the note.
    scheduler.advance(Seconds(14.9));
    EXPECT_FALSE(model->unconfirmedNote());
    scheduler.advance(Seconds(0.1));
    EXPECT_EQ(model->phase(), stored);
    EXPECT_EQ(model->unconfirmedNote(), unreachable);
    // The load callback fires at the deadline, although the confirmation is still queued, so a
    // caller waiting on it is not held up by a silent relay.
    EXPECT_TRUE(loaded);

    settle();  // the relay answers late
    EXPECT_EQ(model->phase(), c.phase);
    EXPECT_EQ(model->unconfirmedNote(), c.note);
    EXPECT_FALSE(model->errorMessage());
    // The methods are fetched for the signed-out form, so only the refusal case has them.
    EXPECT_EQ(model->methods().has_value(), c.fetchesProviders);
  }
}

// With showsStoredSessionFirst false there is no account on screen to fall back on, so the
// deadline decides for signed out. Unlike in the test above, a late success must not change that,
// or the form would vanish under someone already using it.
TEST_F(SignInModelTest, WithoutTheStoredAccountShownFirstASilentRelaySignsOutAfterTheDeadlineForGood) {
  storeSession("Ann", "ann@example.com");
  signInOnRelay("ann@example.com", "Ann");
  auto model = makeModel(SignInModel::Mode::create, false);
  model->load();
  // The session has been read by now, yet the phase must stay checking until the relay answers or
  // time runs out.
  runNextJob();
  EXPECT_EQ(model->phase(), Phase::checking());
  EXPECT_EQ(model->checkingDisplay(), (CheckingDisplay{CheckingDisplay::Kind::spinner, {}}));

  scheduler.advance(Seconds(1));
  EXPECT_EQ(model->checkingDisplay(),
            (CheckingDisplay{CheckingDisplay::Kind::text, "Checking your account…"}));

  // 1 second plus 14 reaches the 15 second deadline.
  scheduler.advance(Seconds(14));
  EXPECT_EQ(model->phase(), Phase::signedOut());
  EXPECT_EQ(model->errorMessage(), signInErrorMessage(RelayError::unreachable()));
  EXPECT_EQ(model->checkingDisplay(), std::nullopt);

  settle();  // the late success and the provider fetch
  EXPECT_EQ(model->phase(), Phase::signedOut());
  EXPECT_EQ(model->errorMessage(), signInErrorMessage(RelayError::unreachable()));
  EXPECT_EQ(model->methods(), (std::vector<SignInMethod>{SignInMethod::email, SignInMethod::google}));
}

// The stored session has no name, so the name in the final phase can only come from the relay's
// answer.
TEST_F(SignInModelTest, AnAnswerInTimeCancelsTheSlowTextAndTheDeadline) {
  storeSession(std::nullopt, "ann@example.com");
  signInOnRelay("ann@example.com", "Ann");
  auto model = makeModel(SignInModel::Mode::create, false);
  model->load();
  settle();
  EXPECT_EQ(model->phase(), Phase::signedIn({"Ann", "ann@example.com"}));
  // Well past both the slow text at 1 second and the deadline at 15. A timer left running would
  // show up here as slow text or a note.
  scheduler.advance(Seconds(30));
  EXPECT_FALSE(model->checkingIsSlow());
  EXPECT_FALSE(model->unconfirmedNote());
  EXPECT_EQ(events, (std::vector<std::string>{"signedIn", "mirror refresh"}));
  EXPECT_EQ(count("PATCH", "/v1/me"), 0u);  // confirming a stored session sends no name
}

// A keyring that cannot be read is not the same as an empty one: both end signed out, but this one
// has to say why.
TEST_F(SignInModelTest, AnUnreadableKeyringSignsOutWithItsMessage) {
  secrets->failWith(FakeSecretStore::Op::read, secret_status::interactionNotAllowed);
  auto model = makeModel();
  model->load();
  settle();
  EXPECT_EQ(model->phase(), Phase::signedOut());
  EXPECT_EQ(model->errorMessage(), std::string(platformtexts::kKeychainUnreadable));
}

// ---- Guards against a second request ----

TEST_F(SignInModelTest, TheEmailLinkGoesToTheTrimmedAddressOnceAndNeedsAnAt) {
  // Without a route the request would get 404 and the phase would not reach linkSent.
  routes["/v1/auth/email"] = [](const RelayRequest&) { return answer(202); };
  auto model = makeModel();
  model->setEmailField("ann.example.com");
  model->sendEmailLink();
  // An address without an @ is dropped before any work is queued, and silently: no busy state and
  // no message.
  EXPECT_TRUE(background.empty());
  EXPECT_FALSE(model->isWorking());
  EXPECT_FALSE(model->errorMessage());

  model->setEmailField("  ann@example.com \n");
  model->sendEmailLink();
  model->sendEmailLink();  // while the first is in flight
  EXPECT_TRUE(model->isWorking());
  settle();
  EXPECT_EQ(count("POST", "/v1/auth/email"), 1u);
  EXPECT_EQ(model->phase(), Phase::linkSent("ann@example.com"));
  // Trimming applies to the address that is sent and shown in the phase; the field keeps what was
  // typed, spaces and newline included.
  EXPECT_EQ(model->emailField(), "  ann@example.com \n");
  EXPECT_FALSE(model->isWorking());
}

// The first attempt fails on the text itself and leaves a message, which the next valid attempt
// has to clear. A repeat while that one is in progress must neither queue a second job nor raise
// an error.
TEST_F(SignInModelTest, ReturnInThePastedLinkFieldWhileItIsBeingOpenedDoesNothing) {
  auto model = makeModel();
  model->setLinkField("no link here");
  model->openPastedLink();
  EXPECT_EQ(model->errorMessage(), "Paste the link from the email.");

  model->setLinkField("https://relay.example.com/v1/auth/email/verify?token=abc");
  model->openPastedLink();
  EXPECT_TRUE(model->isWorking());
  EXPECT_FALSE(model->errorMessage());
  model->openPastedLink();
  EXPECT_FALSE(model->errorMessage());
  EXPECT_EQ(background.size(), 1u);
  settle();
  EXPECT_FALSE(model->isWorking());
}

// E-mail has no browser flow, so it starts nothing. The second request, for another method, is
// ignored while the first waits: one start is recorded and the wait stays with google.
TEST_F(SignInModelTest, OneBrowserSignInAtATimeAndNeverForEmail) {
  auto model = makeModel();
  model->signInInBrowser(SignInMethod::email);
  EXPECT_TRUE(web->starts.empty());
  model->signInInBrowser(SignInMethod::google);
  model->signInInBrowser(SignInMethod::apple);
  EXPECT_EQ(web->starts, std::vector<std::string>{"https://relay.example.com/v1/auth/google/start"});
  EXPECT_EQ(model->waitingFor(), SignInMethod::google);

  model->cancelBrowserSignIn();
  // Cancelling takes effect through queued work, so the wait and the message are checked after
  // this.
  settle();
  EXPECT_EQ(model->waitingFor(), std::nullopt);
  EXPECT_FALSE(model->hasBrowserSignIn());
  EXPECT_EQ(model->errorMessage(), "Sign-in was cancelled.");
}

// The return URL carries tokens but no e-mail, so the address in the signed-in phase comes from
// /v1/me. A return with neither tokens nor an error counts as malformed, and access_denied reads
// as a cancelled sign-in.
TEST_F(SignInModelTest, BrowserReturnsAreAdoptedOrExplained) {
  struct Case {
    const char* name;
    std::string url;
    Phase phase;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"tokens", "tarvo://auth?refreshToken=r1&accessToken=a1&deviceId=d1",
       Phase::signedIn({std::nullopt, "ann@example.com"}), std::nullopt},
      {"neither tokens nor error", "tarvo://auth?x=1", Phase::signedOut(),
       signInErrorMessage(RelayError::malformed())},
      {"relay error", "tarvo://auth?error=access_denied", Phase::signedOut(), "Sign-in was cancelled."},
  };
  signInOnRelay("ann@example.com");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rebuild();
    auto model = makeModel();
    // Loading with an empty keyring brings the model to signedOut, the screen the browser sign-in
    // starts from.
    model->load();
    settle();
    model->signInInBrowser(SignInMethod::apple);
    web->finish(c.url);
    EXPECT_EQ(model->waitingFor(), SignInMethod::apple);  // until the return is applied
    settle();
    EXPECT_EQ(model->phase(), c.phase);
    EXPECT_EQ(model->errorMessage(), c.error);
    EXPECT_EQ(model->waitingFor(), std::nullopt);
  }
}

// A refused return must not end the wait, because the right one may still come. The refusal
// therefore shows as a note on the waiting screen and not as an error message.
TEST_F(SignInModelTest, AReturnTheBrowserSignInRefusesIsSaidAndLoggedWhileItWaitsOn) {
  struct Case {
    RefusedReturn cause;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {RefusedReturn::noState,
       "tarvo.account: browser sign-in: refused a return with no state; still waiting"},
      {RefusedReturn::otherState,
       "tarvo.account: browser sign-in: refused a return with a state not this sign-in's; still waiting"},
  };
  signInOnRelay("ann@example.com");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    rebuild();
    // A new capture for each case, limited to the account category, so the line counts below start
    // from zero.
    testing::LogCapture log(log::bit(log::Category::account));
    auto model = makeModel();
    model->load();
    settle();
    web->refused(c.cause);  // no sign-in of this screen waits: nothing to say
    EXPECT_FALSE(model->returnRefused());

    model->signInInBrowser(SignInMethod::google);
    web->refuse(c.cause);
    EXPECT_TRUE(model->returnRefused());
    EXPECT_EQ(model->waitingFor(), SignInMethod::google);
    EXPECT_TRUE(model->hasBrowserSignIn());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    const SignInFormState shown = buildSignInFormState(SignInFormInputs::of(*model));
    EXPECT_EQ(shown.content, SignInFormState::Content::waiting);
    EXPECT_TRUE(shown.waitingNote);
    // Exactly one line, although two refusals were reported: the one before any sign-in was
    // waiting is not logged.
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.logged});

    // Cancelling ends the sentence with the wait; the next sign-in starts without it, and its own
    // return ends it too.
    model->cancelBrowserSignIn();
    settle();
    EXPECT_FALSE(model->returnRefused());
    model->signInInBrowser(SignInMethod::apple);
    EXPECT_FALSE(model->returnRefused());
    web->refuse(c.cause);
    EXPECT_TRUE(model->returnRefused());
    web->finish("tarvo://auth?refreshToken=r1&accessToken=a1&deviceId=d1");
    // The note goes as soon as the return arrives, before the queued work that signs in has run.
    EXPECT_FALSE(model->returnRefused());
    settle();
    EXPECT_EQ(model->phase().kind, Phase::Kind::signedIn);
    // One line for each of the two refusals during a wait; cancelling and the accepted return add
    // none.
    EXPECT_EQ(log.lines().size(), 2u);
  }
}

// ---- Returns, the name patch and signing out ----

TEST_F(SignInModelTest, AReturnNotificationSignsInOnlyFromTheSignedOutAndLinkSentScreens) {
  routes["/v1/auth/email"] = [](const RelayRequest&) { return answer(202); };
  const SignInReturnResult returned = SignInReturnResult::signedIn({"bob@example.com", "Bob"});
  const Phase bob = Phase::signedIn({"Bob", "bob@example.com"});
  struct Case {
    const char* name;
    // Takes a newly built model to the screen under test. The work is done here and not before the
    // loop, because rebuild would throw away a session stored earlier.
    std::function<void(SignInModel&)> reach;
    bool applies;
  };
  const std::vector<Case> cases = {
      {"checking", [](SignInModel&) {}, false},
      {"signed in",
       [this](SignInModel& m) {
         storeSession("Ann", "ann@example.com");
         signInOnRelay("ann@example.com", "Ann");
         m.load();
         settle();
       },
       false},
      {"signed out",
       [this](SignInModel& m) {
         m.load();
         settle();
       },
       true},
      {"link sent",
       [this](SignInModel& m) {
         m.load();
         settle();
         m.setEmailField("bob@example.com");
         m.sendEmailLink();
         settle();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rebuild();
    auto model = makeModel();
    c.reach(*model);
    // Read after reach, so a case that must ignore the return is compared with its own screen: the
    // signed-in case keeps Ann although the notification names Bob.
    const Phase before = model->phase();
    postReturn(returned);
    settle();
    EXPECT_EQ(model->phase(), c.applies ? bob : before);
  }
}

TEST_F(SignInModelTest, ATypedNameIsSentOnlyAfterASignInAndOnlyWhenTheAccountHasNone) {
  struct Case {
    const char* name;
    std::string typed;
    std::optional<std::string> serverName;
    bool patched;
  };
  // A blank server name counts as none. The typed name goes through the same kind of cleaning as
  // in the CleanedName test: "  Ann " is sent as "Ann", while "<Ann>" is dropped and nothing is
  // sent.
  const std::vector<Case> cases = {
      {"no server name", "  Ann ", std::nullopt, true},
      {"blank server name", "Ann", " \n", true},
      {"server has a name", "Ann", "Annie", false},
      {"invalid typed name", "<Ann>", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rebuild();
    std::string sent;
    // Holds a reference to this pass's string. The route outlives the pass in the map, but the
    // next pass replaces it before any request is made.
    routes["/v1/me"] = [&](const RelayRequest& r) {
      if (r.method == "PATCH") {
        sent.assign(r.body.begin(), r.body.end());
        return answer(204);
      }
      return answer(200, meBody("ann@example.com", "Ann"));
    };
    storeSession(std::nullopt, "ann@example.com");
    auto model = makeModel(SignInModel::Mode::create);
    model->load();
    // The return below thus arrives while an older confirmation is still pending, and that
    // confirmation must not get in the way of the name.
    runNextJob();  // the stored account is shown; its confirmation waits
    model->setNameField(c.typed);
    model->handleReturn(SignInReturnResult::signedIn({"ann@example.com", c.serverName}));
    // Emptied at once, before any request runs, and also when the name turns out not to be sent.
    EXPECT_EQ(model->nameField(), "");
    settle();
    EXPECT_EQ(count("PATCH", "/v1/me"), c.patched ? 1u : 0u);
    if (c.patched) {
      EXPECT_EQ(sent, R"({"displayName":"Ann"})");
      EXPECT_EQ(model->phase(), Phase::signedIn({"Ann", "ann@example.com"}));
    }
  }
}

// Signing out depends on removing the stored session. If that fails, the account, the phase and
// the mirror stay as they were, since the session would be found again at the next start.
TEST_F(SignInModelTest, SignOutTellsTheMenuBeforeTheScreenAndKeepsEverythingWhenTheKeyringRefuses) {
  routes["/v1/auth/logout"] = [](const RelayRequest&) { return answer(204); };
  storeSession("Ann", "ann@example.com");
  signInOnRelay("ann@example.com", "Ann");
  auto model = makeModel();
  model->load();
  settle();
  model->setEmailField("ann@example.com");

  secrets->failWith(FakeSecretStore::Op::remove, secret_status::interactionNotAllowed);
  // Drops the entries from loading, so what follows shows just the sign-out's own effects and
  // their order.
  events.clear();
  model->signOut();
  settle();
  EXPECT_EQ(model->errorMessage(), std::string(platformtexts::kKeychainRemoveFailed));
  EXPECT_EQ(model->phase().kind, Phase::Kind::signedIn);
  EXPECT_TRUE(events.empty());

  secrets->clearFailures();
  model->signOut();
  settle();
  EXPECT_EQ(events, (std::vector<std::string>{"mirror signed out", "signedOut"}));
  EXPECT_EQ(model->emailField(), "");
  EXPECT_FALSE(model->errorMessage());
}

// Being signed in, the model has fetched no methods, so signing out has to fetch them or the form
// would have nothing to offer. Apple is not in the fixture's default list, so seeing it proves
// that this route was asked.
TEST_F(SignInModelTest, AfterSignOutTheFormOffersEveryMethodTheRelayOffers) {
  routes["/v1/auth/logout"] = [](const RelayRequest&) { return answer(204); };
  routes["/v1/auth/providers"] = [](const RelayRequest&) {
    return answer(200, R"({"methods":["email","google","apple"]})");
  };
  storeSession("Ann", "ann@example.com");
  signInOnRelay("ann@example.com", "Ann");
  auto model = makeModel();
  model->load();  // signed in: nothing asks for the methods yet
  settle();
  ASSERT_EQ(model->phase().kind, Phase::Kind::signedIn);

  bool done = false;
  model->signOut([&] { done = true; });
  settle();
  EXPECT_TRUE(done);
  const SignInFormState form = buildSignInFormState(SignInFormInputs::of(*model));
  EXPECT_EQ(form.content, SignInFormState::Content::signedOut);
  EXPECT_TRUE(form.showsEmailBlock);
  EXPECT_TRUE(form.showsGoogle);
  EXPECT_TRUE(form.showsApple);
}

// The name is asked for when creating an account, so leaving that mode drops it. Going the other
// way keeps a name already set, and the e-mail survives both switches.
TEST_F(SignInModelTest, ModeSwitchEmptiesTheNameOnlyOnTheWayToSignIn) {
  auto model = makeModel(SignInModel::Mode::create);
  model->setNameField("Ann");
  model->setEmailField("ann@example.com");
  model->toggleMode();
  EXPECT_EQ(model->mode(), SignInModel::Mode::signIn);
  EXPECT_EQ(model->nameField(), "");
  model->setNameField("Ann");
  model->toggleMode();
  EXPECT_EQ(model->mode(), SignInModel::Mode::create);
  EXPECT_EQ(model->nameField(), "Ann");
  EXPECT_EQ(model->emailField(), "ann@example.com");
}

TEST_F(SignInModelTest, WorkInFlightWhenTheModelGoesAwayDoesNothing) {
  storeSession("Ann", "ann@example.com");
  signInOnRelay("ann@example.com", "Ann");
  auto model = makeModel();
  model->load();
  runNextJob();
  model->setEmailField("x@example.com");
  model->signInInBrowser(SignInMethod::google);
  // At this point a confirmation is queued, the deadline is running and a browser sign-in waits.
  // Each is then triggered in turn, along with a return notification, and none may reach the
  // destroyed model.
  model.reset();
  scheduler.advance(Seconds(60));
  postReturn(SignInReturnResult::failed("late"));
  web->finish(std::unexpected(WebSignInError::failed));
  settle();
  // The stored account's appearance is still the last event, so nothing was recorded after the
  // model went away.
  EXPECT_TRUE(events.back() == "signedIn");
}

// ---- Pure rules ----

TEST(SignInModelTexts, CleanedName) {
  const std::string forty(40, 'a');
  // The limit is 40 Unicode scalars after trimming: 40 letters pass and 41 fail, as does "e" with
  // a combining accent plus 39 letters, which looks like 40 characters but counts 41. A name also
  // needs something visible, so a zero-width space passes after "Ann" but not alone.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"  Ann \n", "Ann"},
      {forty, forty},
      {forty + "a", std::nullopt},
      {"e\u0301" + std::string(39, 'a'), std::nullopt},  // a combining mark counts as a scalar
      {"A<nn", std::nullopt},
      {"Ann\u202E", std::nullopt},
      {"An\tn", std::nullopt},
      {"\u0301\u0302", std::nullopt},
      {"\u200B", std::nullopt},
      {"Ann\u200B", "Ann\u200B"},
      {"", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SignInModel::cleanedName(in), out) << in;
}

TEST(SignInModelTexts, AccountLine) {
  EXPECT_EQ(SignInModel::accountLine(std::nullopt, "ann@example.com"), "ann@example.com");
  EXPECT_EQ(SignInModel::accountLine("Ann", "ann@example.com"), "Ann \u00B7 ann@example.com");
  EXPECT_EQ(SignInModel::accountLine("", ""), std::nullopt);
  // Only an empty part is left out; a blank name is kept as it is, because nothing is trimmed
  // here.
  EXPECT_EQ(SignInModel::accountLine(" ", ""), " ");
  EXPECT_EQ(SignInModel::accountLine("Ann", ""), "Ann");
}

TEST(DeadlineRace, TheFirstResultWinsAndTheLoserIsDropped) {
  ManualScheduler scheduler;
  std::vector<std::optional<int>> results;
  std::function<void(int)> answer;
  // Hands the completion callback out to the test, which can then finish the operation before or
  // after the deadline.
  auto operation = [&](std::function<void(int)> settle) { answer = std::move(settle); };
  auto record = [&](std::optional<int> v) { results.push_back(v); };

  Deadline::race<int>(scheduler, 2, operation, record);
  answer(7);
  scheduler.advance(Seconds(5));
  EXPECT_EQ(results, (std::vector<std::optional<int>>{7}));
  // The result at time zero must also cancel the 2 second timer, not merely ignore it when it
  // fires.
  EXPECT_EQ(scheduler.pending(), 0u);

  results.clear();
  Deadline::race<int>(scheduler, 2, operation, record);
  scheduler.advance(Seconds(1.9));
  EXPECT_TRUE(results.empty());
  scheduler.advance(Seconds(0.1));
  // Comes after the deadline has already delivered nullopt, so the 8 is dropped and one result
  // remains.
  answer(8);
  EXPECT_EQ(results, (std::vector<std::optional<int>>{std::nullopt}));
}

}  // namespace
}  // namespace tarvo
