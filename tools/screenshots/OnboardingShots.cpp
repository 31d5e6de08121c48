// The set-up window's four cards in each of their states, and the whole window on each step. Every
// view runs against the test environment (manual clock, scripted desktop, in-memory preferences);
// the sign-in steps against a scripted relay and keyring.
#include <QCoreApplication>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Shots.h"
#include "platform/prefs/FakePreferences.h"
#include "ui/onboarding/AccessibilityCard.h"
#include "ui/onboarding/OnboardingRootView.h"
#include "ui/onboarding/ProgressStrip.h"
#include "ui/onboarding/SignInCard.h"
#include "ui/onboarding/TryItCard.h"
#include "ui/onboarding/WelcomeCard.h"
#include "ui/testing/FakeAccount.h"
#include "ui/testing/OnboardingTestEnvironment.h"

namespace tarvo::shots {
namespace {

using Step = OnboardingState::Step;

// With silent, the environment's own sign-in hook is left in place. The other two values install
// relaySignIn, and only signedIn stores a session before the model is made.
enum class Relay { silent, signedOut, signedIn };

// The first three fields are applied before the model exists and decide where it starts. act runs
// later, from showEvent, for states that can only be reached by doing something. The defaults give
// the welcome step with nothing granted.
struct Setup {
  const char* savedStep = "welcome";
  bool granted = false;
  Relay relay = Relay::silent;
  // Brings the model (and the scripted desktop) to the state shown, after the view is built.
  std::function<void(OnboardingModel&, testing::OnboardingTestEnvironment&)> act;
};

// Owns the environment, the model and the view for as long as the shot lives.
class OnboardingShot final : public QWidget {
 public:
  // The preferences and the environment are filled in before services() is called, because the
  // model built from those services starts at the saved step.
  OnboardingShot(const Setup& setup, bool window) {
    setAutoFillBackground(true);
    prefs_->set("onboardingStep", setup.savedStep);
    env_.granted = setup.granted;
    // setup is a reference to the caller's object, so the lambda copies it: the hook can be called
    // after the constructor has returned.
    if (setup.relay != Relay::silent) env_.signIn = [this, setup] { return relaySignIn(setup.relay); };
    env_.mail.handlerURL = [] { return std::optional<MailApplication>(MailApplication{"", "Mail", ""}); };
    env_.mail.open = [](const MailApplication&) {};
    const OnboardingServices services = env_.services(*prefs_);
    auto* layout = new QVBoxLayout(this);
    if (window) {
      layout->setContentsMargins(0, 0, 0, 0);
      auto* root = new OnboardingRootView(services, [] {});
      // Here the root view owns the model and model_ only borrows it. In the other branch
      // ownModel_ is the owner, so the rest of the class can use model_ without knowing which case
      // it is in.
      model_ = &root->model();
      layout->addWidget(root);
    } else {
      layout->setContentsMargins(24, 24, 24, 24);
      ownModel_ = std::make_unique<OnboardingModel>(services);
      model_ = ownModel_.get();
      layout->addWidget(makeCard(), 0, Qt::AlignCenter);
    }
    // Kept for showEvent, since the view has to be on screen before the state is changed.
    act_ = setup.act;
  }

  // QWidget would delete the children too, but only after this class's members are gone.
  ~OnboardingShot() override {
    // The views reach the environment and the model: they go first.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);  // the cards have been shown: the sign-in card has started its load
    // Settling before act_ lets it start from a model that has finished its first log reads. The
    // second call below delivers the reads that act_ itself caused.
    env_.logReads.settle();
    if (act_) act_(*model_, env_);
    env_.logReads.settle();
    // Let every layout take in what the model's changes did to the card's size, innermost first.
    for (int pass = 0; pass < 8; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }

 private:
  // The card follows from the model's step, which comes from the saved step, so a shot's name has
  // no influence on which card is built.
  QWidget* makeCard() {
    switch (model_->step()) {
      case Step::welcome:
        return new WelcomeCard(*model_);
      case Step::signIn:
        return new SignInCard(
            *model_, [this] { return env_.makeSignIn(); }, env_.mail);
      case Step::accessibility:
        return new AccessibilityCard(*model_);
      case Step::tryIt:
        return new TryItCard(
            *model_, [] {}, [this](hotkeys::HotkeyName name) { return env_.shortcut(name); });
    }
    return nullptr;
  }

  // The session has to be stored before the model is built and loads. For signedOut the account is
  // left as constructed, with no session stored.
  std::unique_ptr<SignInModel> relaySignIn(Relay relay) {
    if (relay == Relay::signedIn) account_.storeSession(std::string("Ann"), "ann@example.com");
    return std::make_unique<SignInModel>(
        SignInModel::Dependencies{.runtime = {env_.main, env_.scheduler, env_.center, background_},
                                  .sessions = account_.sessions(),
                                  .mode = SignInModel::Mode::create,
                                  .showsStoredSessionFirst = false});
  }

  // Members are destroyed in reverse order, so ownModel_ has to stay below the environment,
  // preferences and account that it runs on.
  testing::OnboardingTestEnvironment env_;
  testing::FakeBackgroundWork background_;  // runs each job at once
  std::shared_ptr<FakePreferenceDomain> prefs_ = std::make_shared<FakePreferenceDomain>();
  testing::FakeAccount account_;
  std::unique_ptr<OnboardingModel> ownModel_;
  OnboardingModel* model_ = nullptr;
  std::function<void(OnboardingModel&, testing::OnboardingTestEnvironment&)> act_;
};

// The lambda keeps its own copy of setup and builds a new shot on each call, so the light and dark
// pictures do not share state. The name "welcome" becomes "onboarding-welcome".
Shot card(std::string name, Setup setup) {
  return {"onboarding-" + name, [setup] { return std::make_unique<OnboardingShot>(setup, false); }, QSize()};
}

// Same as card(), but with the whole root view at the window's own size, and with a prefix that
// keeps the two sets of names apart.
Shot window(std::string name, Setup setup) {
  return {"onboarding-window-" + name, [setup] { return std::make_unique<OnboardingShot>(setup, true); },
          QSize(OnboardingRootView::kWidth, OnboardingRootView::kHeight)};
}

// No time passes after the request, so the card is shown as it is straight after the press.
void press(OnboardingModel& m, testing::OnboardingTestEnvironment&) {
  m.requestAccessibilityAccess();
}

// The permission stays refused while 30 seconds pass on the manual clock, which takes the card
// beyond the state that press() shows.
void pressAndWait(OnboardingModel& m, testing::OnboardingTestEnvironment& env) {
  m.requestAccessibilityAccess();
  env.scheduler.advance(Seconds(30));
}

// A capture lands in the timings log; the poll sees it half a second later.
auto captured(std::string status, std::optional<std::string> clipboard, bool keepOnly = false,
              std::optional<std::string> kept = std::nullopt) {
  // Captures by value, because the returned function runs long after the arguments of this call
  // are gone.
  return [=](OnboardingModel&, testing::OnboardingTestEnvironment& env) {
    // The clipboard and the kept text are set before the log line is written, since the poll that
    // finds the line runs inside advance() and must already see them. In the kept-only shot the
    // clipboard holds unrelated text and the capture is in kept.
    env.clipboard = clipboard;
    env.keepOnly = keepOnly;
    env.kept = kept;
    env.writeLog(testing::OnboardingTestEnvironment::logWith({status}));
    env.scheduler.advance(Seconds(0.5));
  };
}

// Has to stay above the registration: statics in one file are initialised from top to bottom, and
// the shots below read this string while they are being built.
const std::string kHeader = "Mail — Ann Lee: Quarterly numbers are in, two questions on the forecast";

const Register shots({
    card("welcome", {}),
    card("signin-checking", {.savedStep = "signIn"}),
    card("signin-signed-out", {.savedStep = "signIn", .relay = Relay::signedOut}),
    card("signin-signed-in", {.savedStep = "signIn", .relay = Relay::signedIn}),
    card("accessibility-waiting", {.savedStep = "accessibility"}),
    card("accessibility-pressed", {.savedStep = "accessibility", .act = press}),
    card("accessibility-recovery", {.savedStep = "accessibility", .act = pressAndWait}),
    card("accessibility-granted", {.savedStep = "accessibility",
                                   .act =
                                       [](OnboardingModel& m, testing::OnboardingTestEnvironment& env) {
                                         m.requestAccessibilityAccess();
                                         // Granted only after the request, so the model meets the
                                         // permission as a change during the next half second and
                                         // does not start out with it.
                                         env.granted = true;
                                         env.scheduler.advance(Seconds(0.5));
                                       }}),
    card("tryit-waiting", {.savedStep = "tryIt", .granted = true}),
    card("tryit-failed",
         {.savedStep = "tryIt", .granted = true, .act = captured("error:timeout", std::nullopt)}),
    card("tryit-paste-last", {.savedStep = "tryIt", .granted = true, .act = captured("paste", std::nullopt)}),
    card("tryit-captured",
         {.savedStep = "tryIt", .granted = true, .act = captured("ok", kHeader + "\nbody")}),
    card("tryit-clipboard-empty",
         {.savedStep = "tryIt", .granted = true, .act = captured("ok", std::nullopt)}),
    card("tryit-kept-only",
         {.savedStep = "tryIt", .granted = true, .act = captured("ok", "hunter2", true, kHeader + "\nbody")}),
    window("welcome", {}),
    window("signin", {.savedStep = "signIn", .relay = Relay::signedOut}),
    window("signin-signed-in", {.savedStep = "signIn", .relay = Relay::signedIn}),
    window("accessibility", {.savedStep = "accessibility"}),
    window("tryit", {.savedStep = "tryIt", .granted = true, .act = captured("ok", kHeader + "\nbody")}),
    {"onboarding-progress-strip-2-of-4",
     [] {
       // The strip needs no model or environment, so it is built directly and skips
       // OnboardingShot.
       return std::make_unique<ProgressStripView>(ProgressStrip{2, 4});
     },
     {}},
});

}  // namespace
}  // namespace tarvo::shots
