// The sign-in form in each of its states, reached through the model's own actions against a
// scripted relay and keyring.
#include <algorithm>
#include <memory>

#include <QVBoxLayout>

#include "Shots.h"
#include "support/ManualExecutor.h"
#include "support/NotificationCenter.h"
#include "support/Scheduler.h"
#include "ui/signin/SignInForm.h"
#include "ui/signin/SignInModel.h"
#include "ui/testing/FakeAccount.h"
#include "ui/testing/FakeBackgroundWork.h"
#include "ui/testing/HeldWebSignIn.h"

namespace tarvo::shots {
namespace {

// The order of the fields matters: kOnboarding and kSettings below fill them by position, and
// designated initialisers have to follow the order of declaration.
struct Setup {
  SignInModel::Mode mode = SignInModel::Mode::signIn;
  bool settingsHost = false;  // shows "Sign out", no mode switch, leading alignment
  // The JSON text the scripted relay gives for its sign-in methods. The shots also pass null and
  // an empty list, which are separate cases.
  std::string methods = R"(["email","google","apple"])";
  bool relayConfigured = true;
  bool mailApp = true;
  int meStatus = 200;     // the relay's answer to the account confirmation
  int emailStatus = 202;  // and to the e-mail link request
  bool storedSession = false;
  std::function<void(SignInModel&, ManualScheduler&)> act;  // brings the model to the state shown
  bool applyResults = true;   // false: the relay's answers stay unapplied (still checking)
  bool refuseReturn = false;  // the waiting browser sign-in then refuses a return without its state
};

// Owns everything the form's model needs, for as long as the shot lives.
class SignInShot final : public QWidget {
 public:
  // Everything happens here, in a fixed order: the account is scripted, the model and the form are
  // built on it, act runs, a refusal may follow, and the waiting results are applied last. The
  // setup is not needed after the constructor returns.
  explicit SignInShot(const Setup& setup) {
    setAutoFillBackground(true);
    account_.methods = setup.methods;
    account_.meStatus = setup.meStatus;
    account_.emailStatus = setup.emailStatus;
    // Stored before the model is built, so that its first load can find the session.
    if (setup.storedSession) account_.storeSession(std::string("Ann"), "ann@example.com");

    model_ = std::make_unique<SignInModel>(
        SignInModel::Dependencies{.runtime = {main_, scheduler_, center_, background_},
                                  .sessions = account_.sessions(),
                                  .webSignIn = web_,
                                  .mode = setup.mode,
                                  .showsStoredSessionFirst = setup.settingsHost});
    SignInModel* model = model_.get();

    SignInForm::Options options;
    options.showsSignOut = setup.settingsHost;
    // The settings host offers signing out and onboarding offers the mode switch, so one flag
    // drives both options in opposite directions.
    options.showsModeSwitch = !setup.settingsHost;
    options.relayConfigured = setup.relayConfigured;
    // Otherwise options.mailApp keeps its defaults, which is what the shot without a mail app
    // relies on.
    if (setup.mailApp) {
      options.mailApp.handlerURL = [] {
        return std::optional<MailApplication>(MailApplication{"", "Mail", ""});
      };
      options.mailApp.open = [](const MailApplication&) {};
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new SignInForm(*model, std::move(options)));
    // Runs once the form exists, so the form goes through the model's changes as it would in use.
    if (setup.act) setup.act(*model, scheduler_);
    // Has to follow act, since it is act that starts the browser sign-in being refused.
    if (setup.refuseReturn) web_->refuse(RefusedReturn::noState);
    // Background jobs run at once, but their results wait on main_ until this call. Skipping it
    // leaves the answers queued, and the form stays in its checking state.
    if (setup.applyResults) main_.drain();
  }

  // With a hint of 380 by 300 and wrapped text that needs 340 at that width, the result is 380 by
  // 340. A layout whose height does not depend on width reports -1, and the plain hint wins.
  QSize sizeHint() const override {
    // Tall enough for the wrapped lines at the width the layout asks for.
    const QSize hint = QWidget::sizeHint();
    return {hint.width(), std::max(hint.height(), layout()->heightForWidth(hint.width()))};
  }

 private:
  ManualExecutor main_;
  ManualScheduler scheduler_;
  NotificationCenter center_;
  testing::FakeBackgroundWork background_;  // runs each job at once
  testing::FakeAccount account_;
  // Shared because the model receives it as a dependency while the shot keeps it to deliver the
  // refusal.
  std::shared_ptr<testing::HeldWebSignIn> web_ = std::make_shared<testing::HeldWebSignIn>();
  // Goes before what it runs on; the form holds it weakly.
  std::unique_ptr<SignInModel> model_;
};

// Calling the lambda does not use up its copy of setup, so the light and dark runs start from the
// same values.
Shot shot(std::string name, Setup setup) {
  return {std::move(name), [setup] { return std::make_unique<SignInShot>(setup); }, QSize()};
}

// The act for shots that need only the first load. The unused scheduler is there to match the
// signature of Setup::act.
void loaded(SignInModel& m, ManualScheduler&) {
  m.load();
}

// Takes the setup by value and returns the changed copy, so the shared constants below can be
// reused by many shots.
Setup with(Setup s, std::function<void(SignInModel&, ManualScheduler&)> act) {
  s.act = std::move(act);
  return s;
}

// These two have to be defined above the registration, which reads them during static
// initialisation.
const Setup kOnboarding{SignInModel::Mode::create};
const Setup kSettings{SignInModel::Mode::signIn, true};

// Changes a copy in the same way as with(), so the two can be nested. The string is passed on as
// JSON text, not as a list of names.
Setup methods(Setup s, std::string m) {
  s.methods = std::move(m);
  return s;
}

// The spinner shot has no act, so its model is never asked to load and the form shows its starting
// state.
const Register shots({
    shot("signin-checking-spinner", kOnboarding),
    shot("signin-checking-text", with(Setup{.mode = SignInModel::Mode::create, .applyResults = false},
                                      [](SignInModel& m, ManualScheduler& s) {
                                        // The answer to this load is never applied, because
                                        // applyResults is false. The second of manual time that
                                        // follows is what sets this shot apart from the spinner.
                                        m.loadSession();
                                        s.advance(Seconds(1));
                                      })),
    shot("signin-signed-out-create-email-only", with(methods(kOnboarding, "null"), loaded)),
    shot("signin-signed-out-create-all-methods", with(kOnboarding, loaded)),
    shot("signin-signed-out-sign-in-all-methods", with(kSettings, loaded)),
    shot("signin-signed-out-sign-in-providers-only",
         with(methods(kSettings, R"(["apple","google"])"), loaded)),
    shot("signin-unavailable-right-now", with(methods(kOnboarding, "[]"), loaded)),
    shot("signin-unavailable-this-build",
         with(Setup{.mode = SignInModel::Mode::create, .relayConfigured = false}, loaded)),
    shot("signin-waiting-for-browser", with(kOnboarding,
                                            [](SignInModel& m, ManualScheduler&) {
                                              m.load();
                                              // Nothing completes the attempt afterwards, so the
                                              // form is left waiting for the browser.
                                              m.signInInBrowser(SignInMethod::google);
                                            })),
    shot("signin-waiting-after-a-refused-return",
         with(Setup{.mode = SignInModel::Mode::create, .refuseReturn = true},
              [](SignInModel& m, ManualScheduler&) {
                m.load();
                // The refusal is not part of this act: the constructor delivers it right after,
                // while the sign-in is still waiting.
                m.signInInBrowser(SignInMethod::google);
              })),
    shot("signin-link-sent-mail-app", with(kOnboarding,
                                           [](SignInModel& m, ManualScheduler&) {
                                             m.load();
                                             // sendEmailLink takes no address, so the field has to
                                             // be filled first.
                                             m.setEmailField("ann@example.com");
                                             m.sendEmailLink();
                                           })),
    shot("signin-link-sent-no-mail-app", with(Setup{.mode = SignInModel::Mode::create, .mailApp = false},
                                              [](SignInModel& m, ManualScheduler&) {
                                                // The same steps as in the shot above; only the
                                                // missing mail app in the setup makes the result
                                                // differ.
                                                m.load();
                                                m.setEmailField("ann@example.com");
                                                m.sendEmailLink();
                                              })),
    shot("signin-signed-in-settings", with(Setup{.settingsHost = true, .storedSession = true}, loaded)),
    shot("signin-signed-in-onboarding",
         with(Setup{.mode = SignInModel::Mode::create, .storedSession = true}, loaded)),
    shot("signin-signed-in-unconfirmed-note",
         with(Setup{.settingsHost = true, .meStatus = 503, .storedSession = true}, loaded)),
    shot("signin-error-line", with(Setup{.mode = SignInModel::Mode::create, .emailStatus = 500},
                                   [](SignInModel& m, ManualScheduler&) {
                                     m.load();
                                     m.setEmailField("ann@example.com");
                                     // The same request as for a sent link, but the relay answers
                                     // 500 where the default is 202, which brings up the error
                                     // line.
                                     m.sendEmailLink();
                                   })),
    shot("signin-error-cancelled", with(kSettings,
                                        [](SignInModel& m, ManualScheduler&) {
                                          m.load();
                                          m.signInInBrowser(SignInMethod::google);
                                          // Cancels the attempt started on the line above; without
                                          // that call there would be nothing to cancel.
                                          m.cancelBrowserSignIn();
                                        })),
});

}  // namespace
}  // namespace tarvo::shots
