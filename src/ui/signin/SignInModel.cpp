/*
 * Moves each sign-in action from the GUI thread to a SessionManager call and back, then publishes
 * the result through setters that emit changed() only when a value differs. A load shows the
 * stored account, races its confirmation against a deadline and, if time runs out, still takes the
 * answer later through a shared box. Pasted links, browser returns and confirmations that succeed
 * all end in completeSignIn. Two flags keep actions from overlapping: isWorking_ for the email and
 * link calls, waitingFor_ for the browser. Callbacks test the alive guard before they touch the
 * model, because they hold it as a plain pointer.
 */
#include "ui/signin/SignInModel.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

#include "account/BrowserReturn.h"
#include "account/SessionManager.h"
#include "account/SignInMessages.h"
#include "platform/webauth/WebAuthRunning.h"
#include "support/Log.h"
#include "support/MainExecutor.h"
#include "support/PlatformTexts.h"
#include "support/Scheduler.h"
#include "support/Text.h"
#include "ui/signin/Deadline.h"

namespace tarvo {
namespace {

constexpr std::string_view kPasteTheLink = "Paste the link from the email.";
constexpr std::string_view kCheckingAccount = "Checking your account…";
// Counts Unicode scalars, not bytes: forty precomposed "é" take 80 bytes in UTF-8 and still fit.
constexpr std::size_t kMaxNameScalars = 40;

// One such character rejects the whole name. Besides control characters and line breaks these are
// angle brackets and the bidirectional marks, embeddings, overrides and isolates, which could
// reorder the text shown around the name. A zero-width joiner is not among them, so joined emoji
// pass.
bool isForbiddenInName(char32_t c) {
  const auto category = u_charType(static_cast<UChar32>(c));
  if (category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR || category == U_CONTROL_CHAR)
    return true;
  return c == U'<' || c == U'>' || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// One visible character is enough for a name, so this only has to spot those that draw nothing on
// their own. Control characters outside the white space set would count as visible here;
// cleanedName has rejected them before it asks.
bool isVisibleInName(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_SPACE_SEPARATOR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
      return false;
    default:
      return true;
  }
}

}  // namespace

// The account confirmation's outcome, shared by the in-time race and the late confirmation. The
// relay call runs to its end whoever still waits for it. GUI thread only.
class SignInModel::ConfirmationBox {
 public:
  // The outcome is stored and the list moved out before any waiter runs. A waiter that calls await
  // again is then answered at once and cannot change the list being walked.
  void settle(Confirmation outcome) {
    outcome_ = std::move(outcome);
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& waiter : waiters) waiter(*outcome_);
  }
  // May run the waiter before returning, when the outcome is already in. Otherwise the waiter is
  // kept for settle, which runs it once and drops it.
  void await(std::function<void(const Confirmation&)> waiter) {
    if (outcome_) {
      waiter(*outcome_);
    } else {
      waiters_.push_back(std::move(waiter));
    }
  }

 private:
  std::optional<Confirmation> outcome_;
  std::vector<std::function<void(const Confirmation&)>> waiters_;
};

// The initializers read deps_, not the parameter, which has been moved from by then. This relies
// on deps_ being declared before the references bound from it.
SignInModel::SignInModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      main_(deps_.runtime.main),
      scheduler_(deps_.runtime.scheduler),
      notifications_(deps_.runtime.notifications),
      mode_(deps_.mode) {
  std::weak_ptr<int> alive = alive_;
  returns_ = notifications_.addObserver(kSignInReturnedNotification, [this, alive](const std::any& object) {
    if (alive.lock()) receiveReturn(object);
  });
  // The destructor does not unset this handler. Since webSignIn is shared and may live on, the
  // expired guard is what turns a later call into nothing.
  if (deps_.webSignIn)
    deps_.webSignIn->setOnRefusedReturn([this, alive](RefusedReturn cause) {
      if (alive.lock()) refuseReturn(cause);
    });
}

// alive_ is released after this body, along with the other members, and that expires the weak
// copies held by pending callbacks.
SignInModel::~SignInModel() {
  if (returns_) notifications_.removeObserver(*returns_);
}

// The background half holds its own share of the session manager, so a call in flight can finish
// after the model is gone. It uses the executor without asking the guard, so the executor has to
// exist for as long as background work can still end.
template <class R>
void SignInModel::callSessions(std::function<R(SessionManager&)> work,
                               std::function<void(SignInModel&, R)> then) {
  std::weak_ptr<int> alive = alive_;
  MainExecutor* main = &main_;
  deps_.runtime.background.run([sessions = deps_.sessions, work = std::move(work), then = std::move(then),
                                alive, main, self = this]() mutable {
    // Runs off the GUI thread, so work must carry all it needs by value and not read the model's
    // fields.
    R result = work(*sessions);
    main->post([result = std::move(result), then = std::move(then), alive, self]() mutable {
      // The guard is tested here rather than before posting: the model lives on this same thread,
      // so it cannot vanish between the test and the call.
      if (alive.lock()) then(*self, std::move(result));
    });
  });
}

void SignInModel::later(std::function<void(SignInModel&)> fn) {
  std::weak_ptr<int> alive = alive_;
  main_.post([fn = std::move(fn), alive, self = this] {
    if (alive.lock()) fn(*self);
  });
}

// ---- Published fields ----

void SignInModel::setPhase(Phase phase) {
  // Cleared even when the phase turns out equal: completing a sign-in with the very account on
  // screen still ends the stored copy's claim, and a late confirmation must then find a mismatch.
  // Steps start at 1, so zero matches none of them.
  storedShownBy_ = 0;
  if (phase_ == phase) return;
  phase_ = std::move(phase);
  emit changed();
}

void SignInModel::setError(std::optional<std::string> message) {
  if (errorMessage_ == message) return;
  errorMessage_ = std::move(message);
  emit changed();
}

void SignInModel::setNote(std::optional<std::string> note) {
  if (unconfirmedNote_ == note) return;
  unconfirmedNote_ = std::move(note);
  emit changed();
}

void SignInModel::setWorking(bool working) {
  if (isWorking_ == working) return;
  isWorking_ = working;
  emit changed();
}

void SignInModel::setWaitingFor(std::optional<SignInMethod> method) {
  if (waitingFor_ == method) return;
  waitingFor_ = method;
  emit changed();
}

// methods_ starts out empty as an optional, which differs from an empty list. A first answer with
// no methods therefore still emits changed(), and a view can tell "not answered yet" from "none
// offered".
void SignInModel::setMethods(std::vector<SignInMethod> methods) {
  if (methods_ == methods) return;
  methods_ = std::move(methods);
  emit changed();
}

void SignInModel::setReturnRefused(bool refused) {
  if (returnRefused_ == refused) return;
  returnRefused_ = refused;
  emit changed();
}

// The equality test also ends the loop that would arise if a view wrote back the text it had just
// read on changed().
void SignInModel::setEmailField(std::string text) {
  if (emailField_ == text) return;
  emailField_ = std::move(text);
  emit changed();
}

void SignInModel::setNameField(std::string text) {
  if (nameField_ == text) return;
  nameField_ = std::move(text);
  emit changed();
}

void SignInModel::setLinkField(std::string text) {
  if (linkField_ == text) return;
  linkField_ = std::move(text);
  emit changed();
}

// ---- Loading ----

void SignInModel::load(Done done) {
  loadSession([this, done = std::move(done)]() mutable { offerMethodsIfSignedOut(std::move(done)); });
}

// Every path that finds the model alive ends in one call of finish, which stops the slow timer and
// then runs done. The stages are: read the stored session, show it if configured so, ask the
// relay, and apply whichever comes first, the answer or the deadline.
void SignInModel::loadSession(Done done) {
  std::weak_ptr<int> alive = alive_;
  std::shared_ptr<TimerHandle> slow = scheduler_.schedule(Seconds(deps_.slowAfter), [alive, self = this] {
    if (!alive.lock() || self->phase_.kind != Phase::Kind::checking || self->checkingIsSlow_) return;
    // Stays set from here on. That does no harm to later displays, because no code path returns
    // the phase to checking.
    self->checkingIsSlow_ = true;
    emit self->changed();
  });
  auto finish = [slow, done = std::move(done)] {
    slow->cancel();
    if (done) done();
  };
  callSessions<SessionLoad>(
      [](SessionManager& s) { return s.load(); },
      [finish](SignInModel& self, SessionLoad loaded) {
        // Tested before the signed-out case so that a store that cannot be read is not passed off
        // as an empty one: both show the form, but this one says why.
        if (loaded.isUnreadable()) {
          self.setPhase(Phase::signedOut());
          self.setError(std::string(platformtexts::kKeychainUnreadable));
          finish();
          return;
        }
        if (!loaded.isSignedIn()) {
          self.setPhase(Phase::signedOut());
          finish();
          return;
        }
        // Numbers the loads that found a session. If load 1 times out and load 2 then shows its
        // account, storedShownBy_ is 2, and the late answer to load 1 no longer matches.
        const std::uint64_t step = ++self.sessionSteps_;
        if (self.deps_.showsStoredSessionFirst) {
          const Session& session = loaded.session();
          self.setPhase(Phase::signedIn({session.displayName, session.email.value_or("")}));
          // Must follow setPhase, which resets this field to zero.
          self.storedShownBy_ = step;
        }
        // The confirmation runs to its end even when the race gives up on it.
        auto box = std::make_shared<ConfirmationBox>();
        self.callSessions<Confirmation>(
            [](SessionManager& s) { return s.fetchMe(); },
            [box](SignInModel&, Confirmation outcome) { box->settle(std::move(outcome)); });
        std::weak_ptr<int> alive = self.alive_;
        Deadline::race<Confirmation>(
            self.scheduler_, self.deps_.loadDeadline,
            [box](std::function<void(Confirmation)> settle) {
              box->await([settle](const Confirmation& outcome) { settle(outcome); });
            },
            [alive, self = &self, box, step, finish](std::optional<Confirmation> outcome) {
              if (!alive.lock()) return;
              const bool storedFirst = self->deps_.showsStoredSessionFirst;
              // The user may have signed out during the wait, and applying a success then would
              // bring the account back. With the stored session not shown first, the outcome is
              // applied whatever the phase.
              if (storedFirst && self->phase_.kind != Phase::Kind::signedIn) {
                // The user moved on meanwhile.
              } else if (!outcome) {
                // A timeout is handled as an unreachable relay. For an account on screen that only
                // sets the note and leaves the phase alone, so storedShownBy_ still equals step
                // and the late confirmation set up next can take effect.
                self->applyConfirmation(std::unexpected(RelayError::unreachable()));
                if (storedFirst) self->startLateConfirmation(box, step);
              } else {
                self->applyConfirmation(*outcome);
              }
              // Also reached when the outcome was discarded, so that the timer is cancelled and
              // the caller's done still runs.
              finish();
            });
      });
}

// Only an unauthorized answer takes a shown account away. Other errors keep it and put the message
// in the note; when no account is shown, the same message becomes the form's error.
void SignInModel::applyConfirmation(const Confirmation& outcome) {
  if (outcome) {
    // Passes false because a confirmation does not come from the form, so a name being typed there
    // must not be consumed.
    completeSignIn(*outcome, false);
    return;
  }
  const RelayError& error = outcome.error();
  if (error.kind == RelayError::Kind::unauthorized) {
    setNote(std::nullopt);
    setPhase(Phase::signedOut());
    return;
  }
  if (phase_.kind == Phase::Kind::signedIn) {
    setNote(signInErrorMessage(error));
  } else {
    setPhase(Phase::signedOut());
    setError(signInErrorMessage(error));
  }
}

// Waits on the call already running instead of starting a second one. The waiter does not capture
// the box: the box stores the waiter, and the two would keep each other alive.
void SignInModel::startLateConfirmation(const std::shared_ptr<ConfirmationBox>& box, std::uint64_t step) {
  std::weak_ptr<int> alive = alive_;
  box->await([alive, self = this, step](const Confirmation& outcome) {
    if (!alive.lock() || self->storedShownBy_ != step) return;
    if (!outcome && outcome.error().kind != RelayError::Kind::unauthorized) return;  // the note stays
    self->applyConfirmation(outcome);
    // Matters after an unauthorized answer. The load's own offer ran while the account was still
    // shown and so skipped the provider fetch.
    self->offerMethodsIfSignedOut({});
  });
}

void SignInModel::offerMethodsIfSignedOut(Done done) {
  if (phase_.kind == Phase::Kind::signedOut) {
    fetchProviders(std::move(done));
  } else if (done) {
    done();
  }
}

void SignInModel::fetchProviders(Done done) {
  std::weak_ptr<int> alive = alive_;
  // Despite its name this is a plain pointer; alive decides whether it may be used.
  auto weakSelf = this;
  Deadline::race<std::vector<SignInMethod>>(
      scheduler_, deps_.loadDeadline,
      [alive, weakSelf](std::function<void(std::vector<SignInMethod>)> settle) {
        if (!alive.lock()) return;
        weakSelf->callSessions<std::vector<SignInMethod>>(
            [](SessionManager& s) { return s.providers(); },
            [settle](SignInModel&, std::vector<SignInMethod> methods) { settle(std::move(methods)); });
      },
      [alive, weakSelf, done = std::move(done)](std::optional<std::vector<SignInMethod>> methods) {
        if (!alive.lock()) return;
        // When the deadline passes, the earlier list stays and no error is shown; done runs either
        // way.
        if (methods) weakSelf->setMethods(std::move(*methods));
        if (done) done();
      });
}

std::optional<CheckingDisplay> SignInModel::checkingDisplay() const {
  if (phase_.kind != Phase::Kind::checking) return std::nullopt;
  if (checkingIsSlow_) return CheckingDisplay{CheckingDisplay::Kind::text, std::string(kCheckingAccount)};
  return CheckingDisplay{CheckingDisplay::Kind::spinner, {}};
}

// ---- Signing in ----

void SignInModel::completeSignIn(const RelayMe& me, bool patchName) {
  // Leaves isWorking_ and waitingFor_ to the callers, which clear them once their own steps are
  // over.
  setPhase(Phase::signedIn({me.displayName, me.email}));
  setError(std::nullopt);
  setNote(std::nullopt);
  if (deps_.refreshAccountMirror) deps_.refreshAccountMirror();
  if (patchName) patchNameIfNeeded(me.displayName);
}

void SignInModel::patchNameIfNeeded(const std::optional<std::string>& serverName, Done done) {
  // The typed name is taken out of the field first, whatever happens to it afterwards, so it
  // cannot be applied to a later sign-in.
  std::string taken = nameField_;
  setNameField({});
  std::optional<std::string> name = cleanedName(taken);
  // A name the relay already has wins. With "Anna" on the server a typed "Ann" is dropped; with
  // only spaces there, "Ann" is sent.
  if (!name || (serverName && !text::trimWhitespaceAndNewlines(*serverName).empty())) {
    if (done) done();
    return;
  }
  using Patched = std::expected<RelayMe, RelayError>;
  callSessions<Patched>([name = *name](SessionManager& s) { return s.updateDisplayName(name); },
                        [done = std::move(done)](SignInModel& self, Patched patched) {
                          // A failed patch is dropped: the name field is already empty.
                          if (patched && self.phase_.kind == Phase::Kind::signedIn &&
                              self.phase_.account.email == patched->email) {
                            // Reached only while the same address is still signed in, since the
                            // user may have signed out or changed accounts during the call. Only
                            // the name is taken from the answer.
                            self.setPhase(Phase::signedIn({patched->displayName, self.phase_.account.email}));
                            if (self.deps_.refreshAccountMirror) self.deps_.refreshAccountMirror();
                          }
                          if (done) done();
                        });
}

void SignInModel::sendEmailLink(Done done) {
  std::string address = text::trimWhitespaceAndNewlines(emailField_);
  // The one check made here is for an "@"; an address without it ends the action with no message.
  // The second test stops a repeated press from sending another link.
  if (address.find('@') == std::string::npos || isWorking_) {
    if (done) done();
    return;
  }
  setWorking(true);
  setError(std::nullopt);
  using Sent = SessionManager::SignInResult<void>;
  callSessions<Sent>([address](SessionManager& s) { return s.requestEmailLink(address); },
                     [address, done = std::move(done)](SignInModel& self, Sent sent) {
                       if (sent) {
                         // Uses the captured address, as the field may have been edited while the
                         // call ran.
                         self.setPhase(Phase::linkSent(address));
                       } else {
                         self.setError(signInErrorMessage(sent.error()));
                       }
                       // Comes after the phase change, so no changed() shows the email form as
                       // idle when the link has already gone out.
                       self.setWorking(false);
                       if (done) done();
                     });
}

void SignInModel::openPastedLink(Done done) {
  // Return pressed again while the link is being opened: the first press is still at work.
  if (isWorking_) {
    if (done) done();
    return;
  }
  // Parsed before anything is marked as working, so text without a token costs no session call and
  // leaves the field as typed.
  std::optional<std::string> token = SignInCallback::token(linkField_);
  if (!token) {
    setError(std::string(kPasteTheLink));
    if (done) done();
    return;
  }
  setWorking(true);
  setError(std::nullopt);
  using Completed = SessionManager::SignInResult<RelayMe>;
  callSessions<Completed>([token = *token](SessionManager& s) { return s.completeEmailLink(token); },
                          [done = std::move(done)](SignInModel& self, Completed completed) mutable {
                            if (completed) {
                              self.completeSignIn(*completed, true);
                              self.setLinkField({});
                              self.setWorking(false);
                              if (done) done();
                              return;
                            }
                            self.setError(signInErrorMessage(completed.error()));
                            // A session already exists, so it is loaded and shown instead of
                            // leaving the user at the form. The message set above goes away if
                            // that load confirms the account.
                            const auto* session = std::get_if<SessionError>(&completed.error());
                            if (session && session->kind == SessionError::Kind::alreadySignedIn) {
                              // isWorking_ stays on until the load settles. Capturing self by
                              // reference is enough here because loadSession runs its done only
                              // behind its own guard.
                              self.loadSession([&self, done = std::move(done)] {
                                self.setWorking(false);
                                if (done) done();
                              });
                              return;
                            }
                            self.setWorking(false);
                            if (done) done();
                          });
}

void SignInModel::signInInBrowser(SignInMethod method, Done done) {
  // Email has no browser step, and only one sign-in may run at a time.
  if (method == SignInMethod::email || waitingFor_ || isWorking_) {
    if (done) done();
    return;
  }
  setWaitingFor(method);
  setError(std::nullopt);
  std::optional<Url> start = deps_.sessions->startURL(method);
  if (!start || !deps_.webSignIn) {
    setError(signInErrorMessage(RelayError::notConfigured()));
    setWaitingFor(std::nullopt);
    if (done) done();
    return;
  }
  // Set before run, so that if the result is reported at once, the callback's reset comes last and
  // the flag does not stick.
  browserRunning_ = true;
  std::weak_ptr<int> alive = alive_;
  deps_.webSignIn->run(start->string(),
                       [alive, self = this, done = std::move(done)](WebAuthResult result) mutable {
                         if (!alive.lock()) return;
                         // The browser part is over and cancelling has no further effect, but
                         // waitingFor_ stays set until the session manager has dealt with the
                         // returned URL.
                         self->browserRunning_ = false;
                         self->setReturnRefused(false);
                         if (!result) {
                           self->setError(signInErrorMessage(result.error()));
                           self->finishBrowserSignIn(std::move(done));
                           return;
                         }
                         // Read on the GUI thread and moved into the work, which keeps the
                         // background half away from deps_.
                         auto scheme = self->deps_.urlScheme ? self->deps_.urlScheme() : std::nullopt;
                         self->callSessions<SignInReturnResult>(
                             [url = std::move(*result), scheme = std::move(scheme)](SessionManager& s) {
                               return handleBrowserReturn(url, s, scheme);
                             },
                             [done = std::move(done)](SignInModel& me, SignInReturnResult returned) mutable {
                               // handleReturn is silent about an ignored return. That suits one
                               // posted by notification, but here the user is waiting for this
                               // very answer, so it is reported as malformed.
                               if (returned.kind == SignInReturnResult::Kind::ignored) {
                                 me.setError(signInErrorMessage(RelayError::malformed()));
                                 me.finishBrowserSignIn(std::move(done));
                                 return;
                               }
                               // Finishing is handed over as done because an already signed-in
                               // result starts a session load, and the wait should last until that
                               // ends.
                               me.handleReturn(returned, [&me, done = std::move(done)]() mutable {
                                 me.finishBrowserSignIn(std::move(done));
                               });
                             });
                       });
}

// Both flags are reset before done runs, so done may start another sign-in.
void SignInModel::finishBrowserSignIn(Done done) {
  setWaitingFor(std::nullopt);
  browserRunning_ = false;
  if (done) done();
}

void SignInModel::refuseReturn(RefusedReturn cause) {
  // A refusal outside a running browser sign-in is dropped. Otherwise it raises only the published
  // flag, which the result callback lowers again.
  if (!browserRunning_) return;
  // A relay page that drops the state ends every browser sign-in here.
  TARVO_LOG(account, "browser sign-in: refused a return with ",
            cause == RefusedReturn::noState ? "no state" : "a state not this sign-in's", "; still waiting");
  setReturnRefused(true);
}

void SignInModel::cancelBrowserSignIn() {
  // Does not reset any flag itself; that is left to the callback given to run.
  if (browserRunning_ && deps_.webSignIn) deps_.webSignIn->cancel();
}

void SignInModel::handleReturn(const SignInReturnResult& result, Done done) {
  switch (result.kind) {
    case SignInReturnResult::Kind::signedIn:
      // done does not wait for the name patch this may start.
      completeSignIn(result.me, true);
      break;
    case SignInReturnResult::Kind::alreadySignedIn:
      // Returns directly because done now belongs to the load; falling through would run the check
      // on a moved-from function.
      loadSession(std::move(done));
      return;
    case SignInReturnResult::Kind::failed:
      setError(result.sentence);
      break;
    case SignInReturnResult::Kind::ignored:
      break;
  }
  if (done) done();
}

void SignInModel::receiveReturn(const std::any& object) {
  const auto* result = NotificationCenter::object<SignInReturnResult>(object);
  if (!result) return;
  // The result is copied because the pointer leads into the posted object. The phase is tested
  // when the function runs, not when the return arrives: during checking, or with an account
  // shown, the return is dropped.
  later([result = *result](SignInModel& self) {
    const Phase::Kind kind = self.phase_.kind;
    if (kind == Phase::Kind::signedOut || kind == Phase::Kind::linkSent) self.handleReturn(result);
  });
}

// ---- Other actions ----

void SignInModel::toggleMode() {
  mode_ = mode_ == Mode::create ? Mode::signIn : Mode::create;
  emit changed();
  // Empties the name when leaving create mode; otherwise patchNameIfNeeded could send it for the
  // account signed in to next.
  if (mode_ == Mode::signIn) setNameField({});
}

void SignInModel::useDifferentEmail(Done done) {
  callSessions<bool>([](SessionManager& s) { return s.clearPendingSignIn(); },
                     [done = std::move(done)](SignInModel& self, bool cleared) {
                       // The form has long moved on when this arrives, so a failure is reported
                       // only if it is still idle and shows no other message. A newer action or
                       // error is not overwritten.
                       if (!cleared && self.phase_.kind == Phase::Kind::signedOut && !self.isWorking_ &&
                           !self.waitingFor_ && !self.errorMessage_) {
                         self.setError(std::string(platformtexts::kKeychainUnreadable));
                       }
                       if (done) done();
                     });
  // Does not wait for the pending sign-in to be cleared: the form switches at once.
  setPhase(Phase::signedOut());
  setLinkField({});
  setError(std::nullopt);
}

void SignInModel::signOut(Done done) {
  callSessions<bool>([](SessionManager& s) { return s.signOut(); },
                     [done = std::move(done)](SignInModel& self, bool signedOut) mutable {
                       // On failure the account stays on screen with the error, because the
                       // session may still be stored.
                       if (!signedOut) {
                         self.setError(std::string(platformtexts::kKeychainRemoveFailed));
                         if (done) done();
                         return;
                       }
                       // The menu first, so it never shows an account that is gone.
                       if (self.deps_.showSignedOutInAccountMirror) self.deps_.showSignedOutInAccountMirror();
                       // Also resets storedShownBy_, so a confirmation still in flight cannot sign
                       // the account back in.
                       self.setPhase(Phase::signedOut());
                       self.setEmailField({});
                       self.setNameField({});
                       self.setError(std::nullopt);
                       self.setNote(std::nullopt);
                       // A form first shown signed in never asked which methods the relay offers.
                       self.offerMethodsIfSignedOut(std::move(done));
                     });
}

// ---- Texts ----

std::optional<std::string> SignInModel::accountLine(const std::optional<std::string>& name,
                                                    std::string_view email) {
  std::string line;
  if (name && !name->empty()) line = *name;
  if (!email.empty()) {
    // The separator needs both parts: "Ann" with an empty address gives just "Ann".
    if (!line.empty()) line += " \u00B7 ";
    line += email;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

// Null stands for every kind of rejection. "  Ann " becomes "Ann" with 3 scalars; 41 letters are
// refused, not cut; "A", a tab, "B" fails the forbidden test; a lone zero-width joiner passes that
// test but fails the visible one.
std::optional<std::string> SignInModel::cleanedName(std::string_view text) {
  std::string trimmed = text::trimWhitespaceAndNewlines(text);
  const std::u32string scalars = text::toUtf32(trimmed);
  if (scalars.empty() || scalars.size() > kMaxNameScalars) return std::nullopt;
  if (std::any_of(scalars.begin(), scalars.end(), isForbiddenInName)) return std::nullopt;
  if (std::none_of(scalars.begin(), scalars.end(), isVisibleInName)) return std::nullopt;
  return trimmed;
}

}  // namespace tarvo
