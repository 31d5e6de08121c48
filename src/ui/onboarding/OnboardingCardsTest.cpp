// The four set-up cards: what each shows for each state, and that the widgets draw it.
#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/prefs/FakePreferences.h"
#include "ui/onboarding/AccessibilityCard.h"
#include "ui/onboarding/SignInCard.h"
#include "ui/onboarding/TryItCard.h"
#include "ui/onboarding/WelcomeCard.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/indicators/OnboardingPill.h"
#include "ui/shared/indicators/PermissionSwitchHint.h"
#include "ui/shared/text/OnboardingText.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/signin/SignInForm.h"
#include "ui/testing/GuiTestApp.h"
#include "ui/testing/OnboardingTestEnvironment.h"

namespace tarvo {
namespace {

using Tone = OnboardingPill::Tone;
using hotkeys::Shortcut;

// A press again does what the first did, and says so; the pictured switch is on only once granted.
TEST(AccessibilityCardViewTest, ButtonHintsSwitchAndPillFollowTheState) {
  const std::string again = "Set up Accessibility again";
  const std::string waiting = "Waiting for Accessibility…";
  struct Case {
    AccessibilityCardState state;
    AccessibilityCardView view;
  };
  // A state reads granted, pressed, recoveryElapsed. The third row has the wait over without a
  // press and expects no recovery line; the fifth has all three set, and the grant hides the hint
  // and the recovery line while the button keeps its "again" title.
  const Case cases[] = {
      {{false, false, false}, {"Set up Accessibility", true, false, waiting, Tone::waiting, false}},
      {{false, true, false}, {again, true, false, waiting, Tone::waiting, false}},
      {{false, false, true}, {"Set up Accessibility", true, false, waiting, Tone::waiting, false}},
      {{false, true, true}, {again, true, true, waiting, Tone::waiting, false}},
      {{true, true, true}, {again, false, false, "Granted", Tone::good, true}},
      {{true, false, false}, {"Set up Accessibility", false, false, "Granted", Tone::good, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AccessibilityCardView::build(c.state), c.view)
        << c.state.granted << c.state.pressed << c.state.recoveryElapsed;
}

TEST(TryItCardStateTest, InstructionPillAndPasteLinesFollowTheTry) {
  // Stands for a stored capture shortcut. Where a row has none, the instruction must name the
  // default, Super+'.
  const Shortcut ctrlK{"k", hotkeys::control};
  const std::string hint = "Later, Super+; pastes what you last captured into whatever you are typing in.";
  struct Case {
    const char* name;
    TryItCardInputs in;
    TryItCardState state;
  };
  const std::string defaultInstruction = "Open any email or web page, then press Super+'";
  // The hint text needs a paste-last shortcut: the empty-clipboard row has none and expects no
  // hint, although its capture counts as good. The last row differs from "captured to the
  // clipboard" only in being kept, and that alone turns off the second of the two paste flags.
  const Case cases[] = {
      {"waiting, no shortcuts stored",
       {true, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
       {defaultInstruction, "Waiting for a capture…", Tone::waiting, 2, false, false, std::nullopt}},
      {"a failed try",
       {true, std::nullopt, "That capture failed (x) — try again", false, ctrlK, std::nullopt},
       {"Open any email or web page, then press Ctrl+K", "That capture failed (x) — try again", Tone::failure,
        2, false, false, std::nullopt}},
      {"captured to the clipboard",
       {false, "Mail — Ann", std::nullopt, false, std::nullopt,
        hotkeys::defaultShortcut(hotkeys::HotkeyName::pasteLast)},
       {defaultInstruction, "Mail — Ann", Tone::good, 3, true, true, hint}},
      {"empty clipboard, no paste-last shortcut",
       {false, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
       {defaultInstruction, "(clipboard was empty)", Tone::good, 3, true, true, std::nullopt}},
      {"kept only: nothing to paste now",
       {false, "Mail — Ann", std::nullopt, true, std::nullopt,
        hotkeys::defaultShortcut(hotkeys::HotkeyName::pasteLast)},
       {defaultInstruction, "Mail — Ann", Tone::good, 3, true, false, hint}},
  };
  for (const Case& c : cases) EXPECT_EQ(TryItCardState::build(c.in), c.state) << c.name;
}

TEST(SignInCardStateTest, TheFormIsCoveredWhileCheckingAndOnceSignedIn) {
  using Phase = SignInModel::Phase;
  using Overlay = SignInCardState::Overlay;
  // The text to show once a check takes long. It only has to be carried into the state; the
  // overlay stays the same as in a quick check.
  const CheckingDisplay slow{CheckingDisplay::Kind::text, "Checking your account…"};
  struct Case {
    const char* name;
    Phase phase;
    std::optional<CheckingDisplay> checking;
    SignInCardState state;
  };
  // Signed out and link sent expect the default state, so the form is uncovered in both. The
  // account line joins name and address with a middle dot, falls back to the address without a
  // name, and is absent, not an empty text, when the address is empty too.
  const Case cases[] = {
      {"checking", Phase::checking(), std::nullopt, {Overlay::checking, {}, std::nullopt}},
      {"checking, slow", Phase::checking(), slow, {Overlay::checking, slow, std::nullopt}},
      {"signed out", Phase::signedOut(), std::nullopt, {}},
      {"link sent", Phase::linkSent("ann@example.com"), std::nullopt, {}},
      {"signed in",
       Phase::signedIn({"Ann", "ann@example.com"}),
       std::nullopt,
       {Overlay::signedIn, {}, "Ann \u00B7 ann@example.com"}},
      {"signed in, nameless",
       Phase::signedIn({std::nullopt, "ann@example.com"}),
       std::nullopt,
       {Overlay::signedIn, {}, "ann@example.com"}},
      {"signed in, no account line",
       Phase::signedIn({std::nullopt, ""}),
       std::nullopt,
       {Overlay::signedIn, {}, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(SignInCardState::build(c.phase, c.checking), c.state) << c.name;
}

class OnboardingCardTest : public ::testing::Test {
 protected:
  // The saved step and the grant are set before the model is made, so that it starts from them at
  // the step a test wants. settle() then finishes the log read begun at the start. The reference
  // holds until the next call or the end of the test.
  OnboardingModel& model(const char* savedStep, bool granted = false) {
    prefs_.standard()->set("onboardingStep", savedStep);
    env_.granted = granted;
    model_ = std::make_unique<OnboardingModel>(env_.services(*prefs_.standard()));
    env_.logReads.settle();
    return *model_;
  }
  // A missing widget fails the test with its name, which tells more than the null pointer that is
  // then returned.
  template <class T = QWidget>
  static T* find(QWidget* in, const char* name) {
    T* w = in->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
  }
  // isVisibleTo() asks whether the widget would be seen if `in` were shown, so cards can be
  // checked without ever being put on screen.
  static bool shown(QWidget* in, const char* name) {
    QWidget* w = find(in, name);
    return w && w->isVisibleTo(in);
  }

  QApplication& app_ = testing::guiTestApp();
  FakePreferences prefs_;
  testing::OnboardingTestEnvironment env_;
  // Declared last and so destroyed first, while the preferences and the environment it was built
  // on still exist.
  std::unique_ptr<OnboardingModel> model_;
};

TEST_F(OnboardingCardTest, WelcomeShowsTheIconACompactTitleAndBegins) {
  OnboardingModel& m = model("welcome");
  WelcomeCard card(m);
  EXPECT_TRUE(shown(&card, "icon"));
  auto* title = find<TextBlock>(&card, "cardTitle");
  EXPECT_EQ(title->text().toStdString(), WelcomeCard::kTitle);
  EXPECT_EQ(title->font().pixelSize(), 16);
  card.primary()->click();
  // The step is read from the model: the button has to move the whole set-up on, not just change
  // the card.
  EXPECT_EQ(m.step(), OnboardingState::Step::signIn);
}

// There is no switch per application here: the card's words and picture name the desktop's shared
// accessibility support and the button that turns it on, in the button's own words.
TEST_F(OnboardingCardTest, AccessibilityCardDescribesWhatItsButtonDoes) {
  OnboardingModel& m = model("accessibility");
  AccessibilityCard card(m);
  const QString button = find<QPushButton>(&card, "primary")->text();
  EXPECT_EQ(button, "Set up Accessibility");
  const QString choose = find<TextBlock>(&card, "chooseLine")->text();
  const QString body = find<TextBlock>(&card, "body")->text();
  const QString picture = find<QWidget>(&card, "switchHint")->accessibleName();
  // The line must quote the button's label as it stands, so changing one text without the other
  // fails here.
  EXPECT_TRUE(choose.startsWith("Choose " + button)) << choose.toStdString();
  for (const QString& words : {choose, body, picture}) {
    EXPECT_TRUE(words.contains("accessibility support")) << words.toStdString();
    EXPECT_FALSE(words.contains("Open Settings")) << words.toStdString();
    EXPECT_FALSE(words.contains("Tarvo AI")) << words.toStdString();
  }
}

TEST_F(OnboardingCardTest, AccessibilityCardDrawsTheModel) {
  OnboardingModel& m = model("accessibility");
  AccessibilityCard card(m);
  EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("icon")));
  EXPECT_TRUE(shown(&card, "switchHint"));
  EXPECT_FALSE(find<PermissionSwitchHint>(&card, "switchHint")->isOn()) << "not switched on yet";
  EXPECT_TRUE(shown(&card, "chooseLine"));
  EXPECT_FALSE(shown(&card, "recoveryLine"));
  find<QPushButton>(&card, "primary")->click();
  // The scheduler is a fake whose time moves only by advance(), so the wait that brings up the
  // recovery line passes at once.
  env_.scheduler.advance(Seconds(30));
  EXPECT_TRUE(shown(&card, "recoveryLine"));
  EXPECT_EQ(find<QPushButton>(&card, "primary")->accessibleName(), "Set up Accessibility again");
  env_.granted = true;
  // Changing the answer alone tells the card nothing; the model has to look again, which it does
  // within half a second of scheduler time.
  env_.scheduler.advance(Seconds(0.5));
  // The recovery line must go as well, although the button was pressed and the wait is over: the
  // grant outweighs both.
  for (const char* gone : {"switchHint", "chooseLine", "recoveryLine"})
    EXPECT_FALSE(shown(&card, gone)) << gone;
  auto* pill = find<OnboardingPill>(&card, "pill");
  EXPECT_EQ(pill->text(), "Granted");
  EXPECT_EQ(pill->tone(), Tone::good);
}

TEST_F(OnboardingCardTest, TryItCardShowsTheCaptureAndFinishesInEveryState) {
  // Two lines, of which the pill is expected to show only the first.
  env_.clipboard = "Mail — a note from Ann\nbody";
  OnboardingModel& m = model("tryIt", true);
  int finishes = 0;
  TryItCard card(
      m, [&] { ++finishes; }, [this](hotkeys::HotkeyName name) { return env_.shortcut(name); });
  auto* pill = find<OnboardingPill>(&card, "pill");
  EXPECT_EQ(pill->text(), "Waiting for a capture…");
  EXPECT_FALSE(shown(&card, "pasteLine"));
  EXPECT_FALSE(shown(&card, "pasteLastHint"));
  // Pressed while the card still waits for a capture: finishing must not depend on a successful
  // try.
  find<QPushButton>(&card, "primary")->click();
  EXPECT_EQ(finishes, 1);

  // The order matters: the entry must be in the log before time moves on to the model's next look
  // at it, and settle() then completes the read which that look started.
  env_.writeLog(testing::OnboardingTestEnvironment::logWith({"ok"}));
  env_.scheduler.advance(Seconds(0.5));
  env_.logReads.settle();
  EXPECT_EQ(pill->text(), "Mail — a note from Ann");
  EXPECT_TRUE(pill->isProminent());
  EXPECT_TRUE(shown(&card, "pasteLine"));
  EXPECT_TRUE(shown(&card, "pasteLastHint"));
  EXPECT_TRUE(shown(&card, "primary"));
}

TEST_F(OnboardingCardTest, SignInCardCoversTheFormUntilSignedOutAndContinues) {
  OnboardingModel& m = model("signIn");
  SignInCard card(m, [this] { return env_.makeSignIn(); }, {});
  // Unlike the other tests this one asks isVisible(), which is true only when the card itself is
  // on screen.
  card.show();
  SignInForm* form = card.form();
  EXPECT_FALSE(form->isVisible()) << "invisible, untouchable and unread while checking";
  // The hidden form keeps its place in the layout, so the card does not change size when the form
  // is covered or uncovered.
  EXPECT_TRUE(form->sizePolicy().retainSizeWhenHidden());
  EXPECT_TRUE(shown(&card, "cardChecking"));
  // Found before signing in: the signed-in view exists from the start and is only shown later.
  QWidget* signedIn = find(&card, "signedInCard");

  card.signIn()->completeSignIn({"ann@example.com", std::nullopt}, false);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(shown(&card, "cardChecking"));
  EXPECT_TRUE(signedIn->isVisible());
  EXPECT_TRUE(shown(signedIn, "icon"));
  // The account has no name, so the line is the address alone, without a separating dot.
  EXPECT_EQ(find<TextBlock>(signedIn, "accountLine")->text(), "ann@example.com");
  auto* pill = find<OnboardingPill>(signedIn, "pill");
  EXPECT_TRUE(pill->isCompact());
  EXPECT_EQ(pill->text(), "Signed in");
  // Looked up inside the signed-in view, so that a "primary" button elsewhere on the card is not
  // the one clicked.
  find<QPushButton>(signedIn, "primary")->click();
  EXPECT_EQ(m.step(), OnboardingState::Step::accessibility);
}

}  // namespace
}  // namespace tarvo
