/*
 * Checks the sign-in form at two levels. The SignInFormState tests pass hand-made inputs to
 * buildSignInFormState and compare the returned fields, with no widgets involved. The
 * SignInFormTest fixture joins a real SignInModel and SignInForm to a fake account, a fake browser
 * sign-in and a scheduler moved by hand, then types, clicks and reads widgets back by objectName.
 * Account requests finish in settle(), so a test calls it before looking at their outcome.
 */
#include "ui/signin/SignInForm.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/webauth/WebAuthRunning.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/signin/SignInFormState.h"
#include "ui/signin/SignInModel.h"
#include "ui/testing/BackgroundQueue.h"
#include "ui/testing/FakeAccount.h"
#include "ui/testing/FakeBackgroundWork.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using Action = SignInFormAction;
using Content = SignInFormState::Content;
using Phase = SignInModel::Phase;
using Methods = std::optional<std::vector<SignInMethod>>;

constexpr SignInMethod kEmail = SignInMethod::email;
constexpr SignInMethod kGoogle = SignInMethod::google;
constexpr SignInMethod kApple = SignInMethod::apple;

// Leaves the other inputs at their defaults, so the relay counts as configured and no browser
// sign-in is pending. Passing std::nullopt as methods stands for a list that has not been fetched.
SignInFormInputs signedOut(Methods methods, SignInModel::Mode mode = SignInModel::Mode::signIn) {
  SignInFormInputs in;
  in.phase = Phase::signedOut();
  in.methods = std::move(methods);
  in.mode = mode;
  return in;
}

// ---- The state builder ----

TEST(SignInFormState, TheSignedOutCardFollowsTheOfferedMethods) {
  const std::string withLink = "Free. No card, nothing to enter. We'll email you a link.";
  const std::string withoutLink = "Free. No card, nothing to enter.";
  struct Case {
    const char* name;
    Methods methods;
    Content content;
    std::string subtitle;
    bool email, divider, google, apple;
  };
  // std::nullopt and the empty vector are separate rows because the builder treats them
  // differently: the first falls back to e-mail, the second makes the form unavailable.
  const std::vector<Case> cases = {
      {"not fetched yet", std::nullopt, Content::signedOut, withLink, true, false, false, false},
      {"none offered", std::vector<SignInMethod>{}, Content::unavailable,
       "Sign-in isn't available right now.", false, false, false, false},
      {"apple and google", std::vector{kApple, kGoogle}, Content::signedOut, withoutLink, false, false, true,
       true},
      {"email and apple", std::vector{kEmail, kApple}, Content::signedOut, withLink, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SignInFormState s = buildSignInFormState(signedOut(c.methods));
    EXPECT_EQ(s.content, c.content);
    // The builder sets the title before its unavailable returns, so the row with no methods
    // expects it too.
    EXPECT_EQ(s.title, "Sign in to Tarvo AI");
    EXPECT_EQ(s.subtitle, c.subtitle);
    EXPECT_EQ(s.showsEmailBlock, c.email);
    EXPECT_EQ(s.showsDivider, c.divider);
    EXPECT_EQ(s.showsGoogle, c.google);
    EXPECT_EQ(s.showsApple, c.apple);
    // Return has an action exactly when the e-mail block is there, so the email column doubles as
    // the expected value.
    EXPECT_EQ(s.returnAction.has_value(), c.email);
  }
  // Google comes first whatever the relay's order.
  EXPECT_EQ(buildSignInFormState(signedOut(std::vector{kApple, kGoogle})).actions,
            (std::vector{Action::continueWithGoogle, Action::continueWithApple}));
}

// Pins the order of the checks with inputs that satisfy two of them at once. An empty method list
// with a pending Google sign-in gives the waiting card; taking the relay away then gives the
// unavailable card, although waitingFor is still set.
TEST(SignInFormState, NoRelayMeansUnavailableEvenWhileWaitingAndWaitingWinsOverNoMethods) {
  SignInFormInputs in = signedOut(std::vector<SignInMethod>{});
  in.waitingFor = kGoogle;
  EXPECT_EQ(buildSignInFormState(in).content, Content::waiting);
  EXPECT_EQ(buildSignInFormState(in).actions, std::vector{Action::cancelBrowserSignIn});
  in.relayConfigured = false;
  // Methods are offered now, so the empty list can no longer be the cause of the unavailable card;
  // the subtitle confirms which check was hit.
  in.methods = std::vector{kEmail, kGoogle};
  const SignInFormState s = buildSignInFormState(in);
  EXPECT_EQ(s.content, Content::unavailable);
  EXPECT_EQ(s.subtitle, "Sign-in isn't available in this build yet.");
  EXPECT_TRUE(s.actions.empty());
}

// The third row leaves the refused flag on with no sign-in pending and expects the ordinary
// signed-out card without a note, so a stale flag must not leak onto it.
TEST(SignInFormState, ARefusedReturnIsSaidOnlyOnTheWaitingCard) {
  const std::string said =
      "The browser came back from a sign-in that didn't start here, so this one is still waiting.";
  struct Case {
    const char* name;
    std::optional<SignInMethod> waitingFor;
    bool refused;
    std::optional<std::string> note;
  };
  const std::vector<Case> cases = {
      {"waiting", kGoogle, false, std::nullopt},
      {"waiting after a refused return", kApple, true, said},
      {"no longer waiting", std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignInFormInputs in = signedOut(std::vector{kEmail, kGoogle, kApple});
    in.waitingFor = c.waitingFor;
    in.returnRefused = c.refused;
    const SignInFormState s = buildSignInFormState(in);
    EXPECT_EQ(s.content, c.waitingFor ? Content::waiting : Content::signedOut);
    EXPECT_EQ(s.waitingNote, c.note);
    // A refused return is explained by the note alone and must not also raise the error line.
    EXPECT_FALSE(s.error);
  }
}

// The unfetched method list matters here: it offers e-mail, and the name block exists only
// together with the e-mail block. The third row shows that the title and name block follow the
// mode even when the switch link is turned off.
TEST(SignInFormState, ModesChangeTheTitleTheNameBlockAndTheSwitchText) {
  struct Case {
    SignInModel::Mode mode;
    bool modeSwitch;
    std::string title;
    bool nameBlock;
    std::optional<std::string> switchText;
  };
  const std::vector<Case> cases = {
      {SignInModel::Mode::create, true, "Create your account", true, "Already have an account? Sign in"},
      {SignInModel::Mode::signIn, true, "Sign in to Tarvo AI", false, "New here? Create an account"},
      {SignInModel::Mode::create, false, "Create your account", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SignInFormInputs in = signedOut(std::nullopt, c.mode);
    in.showsModeSwitch = c.modeSwitch;
    const SignInFormState s = buildSignInFormState(in);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.showsNameBlock, c.nameBlock);
    EXPECT_EQ(s.modeSwitch, c.switchText);
  }
}

// "ann" fails for want of an '@', "ann@x" passes, and the same address is refused again while a
// request runs. The spinner follows the working flag alone, whatever the address.
TEST(SignInFormState, ThePrimaryButtonNeedsAnAtAndNoRequestInFlight) {
  struct Case {
    std::string email;
    bool working;
    bool enabled;
  };
  for (const Case& c :
       std::vector<Case>{{"ann", false, false}, {"ann@x", false, true}, {"ann@x", true, false}}) {
    SignInFormInputs in = signedOut(std::nullopt);
    in.emailField = c.email;
    in.isWorking = c.working;
    const SignInFormState s = buildSignInFormState(in);
    EXPECT_EQ(s.primaryEnabled, c.enabled) << c.email << c.working;
    EXPECT_EQ(s.primaryShowsSpinner, c.working);
  }
}

// Each phase leaves the builder by a different return, so this catches an error assignment moved
// below the switch.
TEST(SignInFormState, TheErrorLineIsMutedOnlyForACancelledSignInAndShowsUnderEveryPhase) {
  for (const Phase& phase :
       {Phase::checking(), Phase::signedOut(), Phase::linkSent("a@b"), Phase::signedIn({})}) {
    SignInFormInputs in;
    in.phase = phase;
    in.errorMessage = "Sign-in was cancelled.";
    EXPECT_EQ(buildSignInFormState(in).error, "Sign-in was cancelled.");
    EXPECT_EQ(buildSignInFormState(in).errorTone, SignInFormState::Tone::secondary);
    in.errorMessage = "Couldn't reach Tarvo. Check your connection and try again.";
    EXPECT_EQ(buildSignInFormState(in).errorTone, SignInFormState::Tone::error);
  }
}

TEST(SignInFormState, LinkSentOffersOpenMailOnlyWithAMailApplication) {
  SignInFormInputs in;
  in.phase = Phase::linkSent("ann@example.com");
  // A running request turns "send again" off; it has no bearing on the open-mail button, which
  // depends on hasMailApp.
  in.isWorking = true;
  SignInFormState s = buildSignInFormState(in);
  EXPECT_EQ(s.title, "Check your inbox");
  EXPECT_EQ(s.sentText, magicLinkSentText("ann@example.com"));
  EXPECT_FALSE(s.showsOpenMail);
  EXPECT_FALSE(s.sendAgainEnabled);
  EXPECT_FALSE(s.returnAction);  // Return belongs to the pasted-link field alone
  in.hasMailApp = true;
  s = buildSignInFormState(in);
  EXPECT_TRUE(s.showsOpenMail);
  // openMail is pushed ahead of the three fixed actions, so it has to lead the list.
  EXPECT_EQ(s.actions.front(), Action::openMail);
}

TEST(SignInFormState, SignedInShowsTheAccountLineTheNoteAndSignOutOnlyWhereHosted) {
  SignInFormInputs in;
  // With no name and an empty address the account line must be absent, not an empty string.
  in.phase = Phase::signedIn({std::nullopt, ""});
  SignInFormState s = buildSignInFormState(in);
  EXPECT_EQ(s.accountLine, std::nullopt);
  EXPECT_FALSE(s.showsSignOut);
  EXPECT_FALSE(s.leading);
  in.phase = Phase::signedIn({"Ann", "ann@example.com"});
  in.unconfirmedNote = "note";
  // One flag drives both the sign-out button and the leading alignment, which is why the two are
  // checked together before and after it is set.
  in.showsSignOut = true;
  s = buildSignInFormState(in);
  EXPECT_EQ(s.accountLine, "Ann \u00B7 ann@example.com");
  EXPECT_EQ(s.note, "note");
  EXPECT_TRUE(s.leading);
  EXPECT_EQ(s.actions, std::vector{Action::signOut});
}

// ---- The widget ----

class FakeWebSignIn final : public WebAuthRunning {
 public:
  // Drops the completion callback, so a started sign-in stays pending until the test cancels it or
  // completes one through the model.
  void run(const std::string& startUrl, std::function<void(WebAuthResult)>) override {
    starts.push_back(startUrl);
  }
  void cancel() override { ++cancels; }
  // Keeps the handler so that a test can play a refused return by calling refused itself. That
  // works only once a handler has been registered, as calling an empty std::function throws.
  void setOnRefusedReturn(std::function<void(RefusedReturn)> handler) override {
    refused = std::move(handler);
  }
  std::vector<std::string> starts;
  int cancels = 0;
  std::function<void(RefusedReturn)> refused;
};

// Member order matters. background is built from main, so main comes first; destruction runs in
// reverse, so the form goes before the model it draws, and the model before the fakes and
// executors it was built with. Put anything new that the model uses above it.
class SignInFormTest : public ::testing::Test {
 protected:
  ManualExecutor main;
  ManualScheduler scheduler;
  NotificationCenter center;
  testing::BackgroundQueue background{main};
  testing::FakeAccount account;
  std::shared_ptr<FakeWebSignIn> web = std::make_shared<FakeWebSignIn>();
  std::vector<std::string> opened;
  std::unique_ptr<SignInModel> model;
  std::unique_ptr<SignInForm> form;

  // Qt needs its application object before the first widget, and make() creates the form later, in
  // the test body.
  void SetUp() override { testing::guiTestApp(); }

  // methods is the JSON list the fake account answers with. Showing the form starts the model's
  // load and settle() lets it finish, so on return the form already draws the offered methods
  // rather than the checking state.
  void make(SignInModel::Mode mode, SignInForm::Options options,
            std::string methods = R"(["email","google"])") {
    account.methods = std::move(methods);
    model = std::make_unique<SignInModel>(SignInModel::Dependencies{
        .runtime = {main, scheduler, center, background},
        .sessions = account.sessions(),
        .webSignIn = web,
        .mode = mode,
    });
    // Overrides whatever the test passed, so the result does not depend on the test program's
    // bundle.
    options.relayConfigured = true;
    form = std::make_unique<SignInForm>(*model, std::move(options));
    form->show();
    settle();
  }
  void settle() { background.settle(); }
  // Stands in for the desktop's mail handler: open records the location instead of launching
  // anything, and with present false no application is found.
  MailApp mail(bool present) {
    MailApp app;
    app.handlerURL = [present]() -> std::optional<MailApplication> {
      if (!present) return std::nullopt;
      return MailApplication{"/apps/mail.desktop", "Mail", "mail"};
    };
    app.open = [this](const MailApplication& a) { opened.push_back(a.location); };
    return app;
  }
  // A missing widget is reported but does not stop the test, and the caller gets the null pointer.
  // Pass the card as in where a name occurs more than once, as "accountIcon" does.
  template <class T = QWidget>
  T* find(const char* name, QWidget* in = nullptr) {
    T* w = (in ? in : form.get())->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
  }
  // isVisibleTo() asks whether the widget would be visible if the form were, so a control inside a
  // hidden card counts as hidden even though nobody hid the control itself.
  bool shown(const char* name, QWidget* in = nullptr) {
    QWidget* w = find(name, in);
    return w && w->isVisibleTo(form.get());
  }
  // Tries the two classes that hold text here. A missing widget or one of another class gives an
  // empty string, since qobject_cast passes null through.
  QString text(const char* name, QWidget* in = nullptr) {
    QWidget* w = find(name, in);
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* block = qobject_cast<TextBlock*>(w)) return block->text();
    return {};
  }
  // The named field wraps the QLineEdit that takes the keys. The lookup goes through the wrapper
  // because the e-mail and link edits share the name "input".
  QLineEdit* input(const char* field) { return find(field)->findChild<QLineEdit*>(QStringLiteral("input")); }
};

TEST_F(SignInFormTest, OnboardingFormSignsUpByEmailWithReturnAndOpensMail) {
  // The braces fill Options in order: showsSignOut, showsModeSwitch, mailApp, and an unset
  // relayConfigured that make() replaces.
  make(SignInModel::Mode::create, {false, true, mail(true), {}});
  EXPECT_TRUE(shown("signedOutCard"));
  QWidget* card = find("signedOutCard");
  EXPECT_EQ(text("title", card), "Create your account");
  for (const char* name : {"nameBlock", "emailField", "primary", "divider", "google", "modeSwitch"}) {
    EXPECT_TRUE(shown(name)) << name;
  }
  EXPECT_FALSE(shown("apple"));
  EXPECT_TRUE(shown("accountIcon", card));
  EXPECT_FALSE(find("primary")->isEnabled());

  QTest::keyClicks(input("emailField"), "ann@example.com");
  EXPECT_EQ(model->emailField(), "ann@example.com");
  EXPECT_TRUE(find("primary")->isEnabled());
  // Keyboard focus takes effect only in an active window, so wait for activation before focusing
  // the field and pressing Return.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  input("emailField")->setFocus();
  QTest::keyClick(input("emailField"), Qt::Key_Return);
  // Checked before settle(), while the request is queued but unanswered. The button shows its
  // spinner at this point, and its accessible name must still say what it does.
  EXPECT_TRUE(model->isWorking());
  EXPECT_EQ(find<QPushButton>("primary")->accessibleName(), "Email me a sign-in link");
  settle();

  EXPECT_TRUE(shown("linkSentCard"));
  EXPECT_FALSE(shown("signedOutCard"));
  EXPECT_TRUE(text("sentText").contains("<b>ann@example.com</b>"));
  find<QPushButton>("openMail")->click();
  EXPECT_EQ(opened, std::vector<std::string>{"/apps/mail.desktop"});

  // Return in the pasted-link field opens the link; without a token that is the one message.
  QTest::keyClicks(input("linkField"), "https://relay.example.com/?a=1");
  QTest::keyClick(input("linkField"), Qt::Key_Return);
  EXPECT_TRUE(shown("error"));
  EXPECT_EQ(text("error"), "Paste the link from the email.");

  find<QPushButton>("differentEmail")->click();
  EXPECT_TRUE(shown("signedOutCard"));
}

TEST_F(SignInFormTest, WithoutAMailApplicationThereIsNoOpenMailButton) {
  make(SignInModel::Mode::signIn, {true, false, mail(false), {}});
  EXPECT_FALSE(shown("modeSwitch"));
  EXPECT_FALSE(shown("nameBlock"));
  model->setEmailField("ann@example.com");
  // click() does nothing on a disabled button, so this also proves that an address set through the
  // model, not typed, reaches the form and enables it.
  find<QPushButton>("primary")->click();
  settle();
  EXPECT_TRUE(shown("linkSentCard"));
  EXPECT_FALSE(shown("openMail"));
}

TEST_F(SignInFormTest, ProvidersWaitingAndSignedInStates) {
  make(SignInModel::Mode::signIn, {true, false, mail(false), {}}, R"(["apple","google"])");
  EXPECT_FALSE(shown("emailBlock"));
  EXPECT_FALSE(shown("divider"));
  find<QPushButton>("apple")->click();
  // No settle() is needed: the click reaches run() directly, and the fake's silence keeps the
  // waiting card up.
  EXPECT_EQ(web->starts, std::vector<std::string>{"https://relay.example.com/v1/auth/apple/start"});
  EXPECT_TRUE(shown("waitingCard"));
  EXPECT_FALSE(shown("signedOutCard"));
  EXPECT_FALSE(shown("waitingNote"));
  // Calls the registered handler as a refused browser return would. The sign-in stays pending, so
  // the card remains and only the note is added.
  web->refused(RefusedReturn::noState);
  EXPECT_TRUE(shown("waitingCard"));
  EXPECT_TRUE(shown("waitingNote"));
  EXPECT_EQ(text("waitingNote"),
            "The browser came back from a sign-in that didn't start here, so this one is still waiting.");
  find<QPushButton>("cancel")->click();
  EXPECT_EQ(web->cancels, 1);

  // Signs in through the model because the fake never reports a result. The account here takes the
  // address first, while Phase::signedIn in the tests above takes the name first.
  model->completeSignIn({"ann@example.com", "Ann"}, false);
  EXPECT_TRUE(shown("signedIn"));
  EXPECT_TRUE(shown("pill"));
  EXPECT_EQ(text("accountLine"), "Ann \u00B7 ann@example.com");
  EXPECT_FALSE(shown("note"));
  EXPECT_TRUE(shown("signOut"));
  EXPECT_FALSE(shown("waitingCard"));
}

TEST_F(SignInFormTest, CheckingShowsASpinnerThenText) {
  make(SignInModel::Mode::create, {false, true, mail(false), {}});
  // The fixture's own model has left the checking phase by now, so a second one gets a background
  // that drops its work: its load is never answered and it stays in checking.
  testing::DroppedBackgroundWork unanswered;
  SignInModel fresh(
      SignInModel::Dependencies{.runtime = {main, scheduler, center, unanswered}, .sessions = nullptr});
  // The last true is loadsWhenShown, so show() starts the load that stays unanswered.
  SignInForm checking(fresh, {false, true, {}, true});
  checking.show();
  auto* block = checking.findChild<QWidget*>(QStringLiteral("checking"));
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->isVisibleTo(&checking));
  EXPECT_TRUE(checking.findChild<QWidget*>(QStringLiteral("spinner"))->isVisibleTo(&checking));
  // Moves the fake clock, without real waiting, past the point where the spinner gives way to the
  // text.
  scheduler.advance(Seconds(1));
  EXPECT_EQ(checking.findChild<TextBlock*>(QStringLiteral("checkingText"))->text(), "Checking your account…");
  EXPECT_FALSE(checking.findChild<QWidget*>(QStringLiteral("spinner"))->isVisibleTo(&checking));
}

}  // namespace
}  // namespace tarvo
