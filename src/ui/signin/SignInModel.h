#pragma once
// The state behind every sign-in screen: what the form shows (checking, signed out, link sent,
// signed in) and the actions it offers, each run against the session manager off the GUI thread.
//
// Lives on the GUI thread. Every SessionManager call blocks, so it runs on the given background
// work and its result comes back through the given MainExecutor; timers come from its Scheduler.
// Work still in flight when the model is destroyed finds a dead guard and does nothing. The
// asynchronous actions take an optional `done`, run on the GUI thread once the action has settled
// (never when the model is gone by then).
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "core/RelayError.h"
#include "core/SignInCallback.h"
#include "support/NotificationCenter.h"
#include "ui/shared/indicators/CheckingDisplay.h"
#include "ui/state/BackgroundWork.h"

namespace tarvo {

class MainExecutor;
class Scheduler;
class SessionManager;
class TimerHandle;
class WebAuthRunning;
enum class RefusedReturn;

class SignInModel final : public QObject {
  Q_OBJECT

 public:
  enum class Mode { create, signIn };

  struct Account {
    std::optional<std::string> name;
    std::string email;
    friend bool operator==(const Account&, const Account&) = default;
  };

  struct Phase {
    enum class Kind { checking, signedOut, linkSent, signedIn };
    Kind kind = Kind::checking;
    std::string email;  // linkSent: the address the link went to
    Account account;    // signedIn

    static Phase checking() { return {}; }
    static Phase signedOut() { return {Kind::signedOut, {}, {}}; }
    static Phase linkSent(std::string email) { return {Kind::linkSent, std::move(email), {}}; }
    static Phase signedIn(Account account) { return {Kind::signedIn, {}, std::move(account)}; }
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  using Done = std::function<void()>;

  // What the model runs on; each outlives the model. References: a model handed none of them does
  // not compile, and nothing falls back to a process-wide one.
  struct Runtime {
    MainExecutor& main;
    Scheduler& scheduler;
    NotificationCenter& notifications;  // where browser sign-in returns are posted
    BackgroundWork& background;         // the blocking session calls
  };

  struct Dependencies {
    Runtime runtime;
    std::shared_ptr<SessionManager> sessions;
    std::shared_ptr<WebAuthRunning> webSignIn;
    Mode mode = Mode::signIn;
    double loadDeadline = 15;  // seconds; the account confirmation and the provider fetch
    bool showsStoredSessionFirst = true;
    double slowAfter = 1;  // seconds of checking before the text replaces the spinner
    // The scheme browser returns must carry; empty: none. Blocking-free.
    std::function<std::optional<std::string>()> urlScheme;
    // The status menu's account line: reload it, and show signed out at once (dropping a load
    // already in flight). Either may be empty.
    std::function<void()> refreshAccountMirror;
    std::function<void()> showSignedOutInAccountMirror;
  };

  explicit SignInModel(Dependencies dependencies, QObject* parent = nullptr);
  ~SignInModel() override;

  // Published state; every change emits changed().
  Mode mode() const { return mode_; }
  const Phase& phase() const { return phase_; }
  bool checkingIsSlow() const { return checkingIsSlow_; }
  const std::string& emailField() const { return emailField_; }
  const std::string& nameField() const { return nameField_; }
  const std::string& linkField() const { return linkField_; }
  bool isWorking() const { return isWorking_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const std::optional<std::string>& unconfirmedNote() const { return unconfirmedNote_; }
  const std::optional<std::vector<SignInMethod>>& methods() const { return methods_; }
  std::optional<SignInMethod> waitingFor() const { return waitingFor_; }
  bool hasBrowserSignIn() const { return browserRunning_; }
  // The waiting browser sign-in refused a return that did not come from it, and waits on.
  bool returnRefused() const { return returnRefused_; }

  void setEmailField(std::string text);
  void setNameField(std::string text);
  void setLinkField(std::string text);

  // When the form appears: the session step, then the provider fetch when signed out.
  void load(Done done = {});
  // Reads the stored session, shows it and confirms it with the relay within the deadline.
  void loadSession(Done done = {});
  void sendEmailLink(Done done = {});
  void openPastedLink(Done done = {});
  void signInInBrowser(SignInMethod method, Done done = {});
  // Ends the waiting browser sign-in as cancelled; nothing when none runs.
  void cancelBrowserSignIn();
  void handleReturn(const SignInReturnResult& result, Done done = {});
  void completeSignIn(const RelayMe& me, bool patchName);
  void patchNameIfNeeded(const std::optional<std::string>& serverName, Done done = {});
  void toggleMode();
  void useDifferentEmail(Done done = {});
  void signOut(Done done = {});

  std::optional<CheckingDisplay> checkingDisplay() const;

  // The model's own background work and GUI executor, for a view's one blocking lookup.
  BackgroundWork& background() const { return deps_.runtime.background; }
  MainExecutor& mainExecutor() const { return main_; }

  // "Ann · ann@example.com", the address alone, or none when both are empty (no trimming).
  static std::optional<std::string> accountLine(const std::optional<std::string>& name,
                                                std::string_view email);
  // The first-name rule: trimmed, 1 to 40 scalars, nothing invisible-only or direction-changing.
  static std::optional<std::string> cleanedName(std::string_view text);

 signals:
  void changed();

 private:
  using Confirmation = std::expected<RelayMe, RelayError>;
  class ConfirmationBox;

  // Runs `work` against the session manager off the GUI thread and `then` back on it, unless
  // the model is gone by then.
  template <class R>
  void callSessions(std::function<R(SessionManager&)> work, std::function<void(SignInModel&, R)> then);
  // Runs `fn` later on the GUI thread, unless the model is gone by then.
  void later(std::function<void(SignInModel&)> fn);

  void setPhase(Phase phase);
  void setError(std::optional<std::string> message);
  void setNote(std::optional<std::string> note);
  void setWorking(bool working);
  void setWaitingFor(std::optional<SignInMethod> method);
  void setMethods(std::vector<SignInMethod> methods);
  void setReturnRefused(bool refused);

  // Signed out, the form offers what the relay does: the provider fetch, then `done`.
  void offerMethodsIfSignedOut(Done done);
  void fetchProviders(Done done);
  void applyConfirmation(const Confirmation& outcome);
  void startLateConfirmation(const std::shared_ptr<ConfirmationBox>& box, std::uint64_t step);
  void receiveReturn(const std::any& object);
  void finishBrowserSignIn(Done done);
  void refuseReturn(RefusedReturn cause);

  Dependencies deps_;
  MainExecutor& main_;
  Scheduler& scheduler_;
  NotificationCenter& notifications_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  Mode mode_;
  Phase phase_;
  bool checkingIsSlow_ = false;
  std::string emailField_;
  std::string nameField_;
  std::string linkField_;
  bool isWorking_ = false;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> unconfirmedNote_;
  std::optional<std::vector<SignInMethod>> methods_;
  std::optional<SignInMethod> waitingFor_;
  bool browserRunning_ = false;
  bool returnRefused_ = false;

  // Which session step put the stored account on screen; zero once any other phase replaced it.
  std::uint64_t storedShownBy_ = 0;
  std::uint64_t sessionSteps_ = 0;
  std::optional<NotificationCenter::Token> returns_;
};

}  // namespace tarvo
