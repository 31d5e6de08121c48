// The AT-SPI backend against real applications on the headless desktop: our own test window
// (Qt) and mousepad (GTK), read attribute by attribute and through the accessibility reader.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "../support/AtspiDriver.h"
#include "../support/Polling.h"
#include "ChildProcess.h"
#include "DesktopTestSupport.h"
#include "capture/AXCapture.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

using testing::ChildProcess;
using testing::TestWindowProcess;

const std::string kDocument =
    "Accessibility reads this document line by line. It is long enough for every threshold of "
    "the reader, and it ends here.\nSecond line of the document.";
const std::string kPassword = "hunter2-never-read-me";

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);

ax::ElementRef findFirst(const ax::ElementRef& root, const std::function<bool(ax::Element&)>& matches,
                         int depth = 0) {
  if (!root || depth > 40) return nullptr;
  if (matches(*root)) return root;
  for (const auto& child : root->elements(ax::kChildren).value_or(std::vector<ax::ElementRef>{})) {
    if (auto found = findFirst(child, matches, depth + 1)) return found;
  }
  return nullptr;
}

class TestWindowFixture : public ::testing::Test {
 protected:
  void start(std::vector<std::string> args) {
    args.insert(args.end(), {"--text", testing::writeScratch("document", kDocument), "--password", kPassword,
                             "--title", "Reader Test"});
    window_ = std::make_unique<TestWindowProcess>(args);
    ASSERT_TRUE(window_->ready()) << "tarvo-test-window did not get ready " << window_->error();
    ASSERT_TRUE(a11y_.isProcessTrusted());
    app_ = testing::waitForApplication(a11y_, window_->pid());
    ASSERT_NE(app_, nullptr) << "the test window never appeared on the accessibility bus";
    workspace_.setFrontmost(RunningApplication{"tarvo-test-window", "Test Window", window_->pid()});
  }

  std::optional<Capture> capture() {
    AXCapture reader(a11y_, workspace_);
    // Generous: the desktop is shared with other tests and sanitizers slow everything.
    return reader.capture(Seconds(5));
  }

  ax::AtspiAccessibility a11y_;
  FakeWorkspace workspace_;
  std::unique_ptr<TestWindowProcess> window_;
  ax::ElementRef app_;
};

TEST_F(TestWindowFixture, ReaderReturnsTheSelectionFirst) {
  start({"--select", "100"});
  auto result = capture();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->selectionOnly);
  EXPECT_EQ(result->text, kDocument.substr(0, 100));
  EXPECT_EQ(result->windowTitle, "Reader Test");
  EXPECT_EQ(result->appName, "Test Window");
}

TEST_F(TestWindowFixture, ReaderReturnsTheFocusedPaneWithoutSelection) {
  start({"--select", "20"});  // shorter than the selection threshold
  auto result = capture();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->selectionOnly);
  EXPECT_EQ(result->text, kDocument);
  EXPECT_TRUE(result->focusedPaneIdentified);
  EXPECT_EQ(AXCapture::lastWalkSource(), AXCapture::WalkSource::region);
}

TEST_F(TestWindowFixture, ReaderReturnsTheWindowTextWhenNothingHasFocus) {
  start({"--focus", "none", "--elements", "3"});
  auto result = capture();
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->text);
  EXPECT_NE(result->text->find(kDocument), std::string::npos) << *result->text;
  EXPECT_NE(result->text->find("Item 3"), std::string::npos) << *result->text;
  EXPECT_EQ(AXCapture::lastWalkSource(), AXCapture::WalkSource::windowNoFocus);
  EXPECT_EQ(result->text->find(kPassword), std::string::npos);
}

TEST_F(TestWindowFixture, PasswordIsNeverReadEvenWhenFocused) {
  start({"--focus", "sidebar"});
  auto result = capture();
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->text);
  EXPECT_EQ(result->text->find(kPassword), std::string::npos);

  auto field = app_->element(ax::kFocusedUIElement);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(ax::kRole), "ATSPIPasswordText");
  EXPECT_EQ(field->text(ax::kTitle), "Password");
  EXPECT_FALSE(field->attribute(ax::kValue));
  EXPECT_FALSE(field->attribute(ax::kSelectedText));
}

std::string accessibilityBusAddress() {
  auto reply = QDBusConnection::sessionBus().call(
      QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
      QDBus::Block, 5000);
  return reply.arguments().value(0).toString().toStdString();
}

// Watched on the bus itself: no Text call (GetText, CharacterCount, selections) ever reaches the
// password field, whatever is read around it.
TEST_F(TestWindowFixture, NoTextCallEverReachesThePasswordField) {
  start({"--focus", "sidebar"});
  auto field = app_->element(ax::kFocusedUIElement);
  ASSERT_NE(field, nullptr);
  auto where = ax::AtspiAccessibility::address(*field);
  ASSERT_TRUE(where);

  ChildProcess monitor("dbus-monitor", {"--address", accessibilityBusAddress()});
  ASSERT_TRUE(monitor.waitForText("NameAcquired", 10)) << monitor.output();
  EXPECT_FALSE(field->attribute(ax::kValue));
  EXPECT_FALSE(field->attribute(ax::kSelectedText));
  ASSERT_TRUE(capture());
  for (const auto& name : {ax::kValue, ax::kTitle, ax::kSelectedText, ax::kChildren}) {
    (void)field->attribute(name);
  }
  // A marker call after the reads: once it shows, everything before it has been printed.
  (void)app_->attribute(ax::kDescription);
  ASSERT_TRUE(monitor.waitForText("member=Get", 10));
  const std::string& log = monitor.output(0.5);
  std::size_t at = 0;
  int seen = 0;
  while ((at = log.find("path=" + where->second + ";", at)) != std::string::npos) {
    const auto end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    EXPECT_EQ(line.find("interface=org.a11y.atspi.Text"), std::string::npos) << line;
    EXPECT_EQ(line.find("CharacterCount"), std::string::npos) << line;
    ++seen;
    at = end;
  }
  EXPECT_GT(seen, 0) << "the monitor saw no call to the field at all";
}

// The test window's labels, in the order a walk met them.
std::vector<std::string> itemLines(const std::vector<std::string>& lines) {
  std::vector<std::string> items;
  for (const auto& line : lines) {
    if (line.starts_with("Item ")) items.push_back(line);
  }
  return items;
}

std::vector<std::string> expectedItems(int count) {
  std::vector<std::string> items;
  for (int i = 1; i <= count; ++i) items.push_back("Item " + std::to_string(i));
  return items;
}

// Qt's labels have no text interface: within one read the reader finds that out once, not once
// per label, and still reads every label (by its name).
TEST_F(TestWindowFixture, AKindWithoutTextIsAskedForTextOncePerRead) {
  constexpr int kItems = 60;
  start({"--focus", "none", "--elements", std::to_string(kItems)});
  auto window = app_->element(ax::kFocusedWindow);
  ASSERT_NE(window, nullptr);
  window->setMessagingTimeout(5);

  ChildProcess monitor("dbus-monitor", {"--address", accessibilityBusAddress()});
  ASSERT_TRUE(monitor.waitForText("NameAcquired", 10)) << monitor.output();
  std::vector<std::string> lines;
  {
    const auto scope = a11y_.beginRead();
    AXCapture reader(a11y_, workspace_);
    AXCapture::WalkCounters counters;
    reader.walkSubtree(*window, 0, std::chrono::steady_clock::now() + std::chrono::seconds(30), lines,
                       counters);
  }
  // A marker call after the walk, to the registry the walk never asks: once it shows, every call
  // of the walk has been printed.
  (void)a11y_.applicationElement(window_->pid());
  ASSERT_TRUE(monitor.waitForText("destination=org.a11y.atspi.Registry", 10));
  const std::string& log = monitor.output(0.5);
  int textCalls = 0;
  for (std::size_t at = 0; (at = log.find("member=GetText", at)) != std::string::npos; ++at) ++textCalls;

  EXPECT_EQ(itemLines(lines), expectedItems(kItems));
  EXPECT_NE(std::find(lines.begin(), lines.end(), kDocument), lines.end());
  // The first label and the document; never one per label.
  EXPECT_LE(textCalls, 4) << log;
}

// Told that a whole subtree is about to be read, the backend fetches it ahead: the walk that
// follows finds every answer there and asks the application nothing more.
TEST_F(TestWindowFixture, ASubtreeFetchedAheadLeavesTheWalkNothingToAsk) {
  constexpr int kItems = 250;  // more than one round of calls holds
  start({"--focus", "none", "--elements", std::to_string(kItems)});
  auto window = app_->element(ax::kFocusedWindow);
  ASSERT_NE(window, nullptr);
  window->setMessagingTimeout(5);

  window->willReadSubtree(Seconds(30));
  const auto fetched = a11y_.callCount();
  std::vector<std::string> lines;
  AXCapture reader(a11y_, workspace_);
  AXCapture::WalkCounters counters;
  reader.walkSubtree(*window, 0, std::chrono::steady_clock::now() + std::chrono::seconds(30), lines,
                     counters);

  EXPECT_EQ(a11y_.callCount(), fetched);
  EXPECT_EQ(itemLines(lines), expectedItems(kItems));
  EXPECT_NE(std::find(lines.begin(), lines.end(), kDocument), lines.end());
}

TEST_F(TestWindowFixture, EveryAttributeOfTheTableReads) {
  start({"--select", "30", "--elements", "2"});
  auto window = app_->element(ax::kFocusedWindow);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->text(ax::kRole), "AXWindow");
  EXPECT_EQ(window->text(ax::kTitle), "Reader Test");
  EXPECT_TRUE(window->text(ax::kDescription));
  auto size = window->size(ax::kSize);
  ASSERT_TRUE(size);
  EXPECT_GT(size->width, 100);
  EXPECT_GT(size->height, 100);
  auto position = window->point(ax::kPosition);
  ASSERT_TRUE(position);
  EXPECT_EQ(window->size(ax::kSize), size);  // position and size agree however they are read

  auto parent = window->element(ax::kParent);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->text(ax::kRole), "ATSPIApplication");
  EXPECT_EQ(parent->element(ax::kParent), nullptr);

  auto focused = app_->element(ax::kFocusedUIElement);
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->text(ax::kRole), "AXTextArea");
  EXPECT_EQ(focused->text(ax::kTitle), "Document");
  EXPECT_EQ(focused->text(ax::kValue), kDocument);
  EXPECT_EQ(focused->text(ax::kSelectedText), kDocument.substr(0, 30));

  // The focused element climbs to the window.
  ax::ElementRef e = focused;
  int steps = 0;
  while (e && e->text(ax::kRole) != "AXWindow" && steps++ < 40) e = e->element(ax::kParent);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text(ax::kTitle), "Reader Test");

  auto label = findFirst(window, [](ax::Element& el) {
    return el.text(ax::kRole) == "AXStaticText" &&
           (el.text(ax::kValue) == "Item 2" || el.text(ax::kTitle) == "Item 2");
  });
  EXPECT_NE(label, nullptr);
  auto sidebar = findFirst(window, [](ax::Element& el) { return el.text(ax::kTitle) == "Sidebar"; });
  ASSERT_NE(sidebar, nullptr);
  EXPECT_EQ(sidebar->text(ax::kRole), "AXGroup");

  auto children = window->elements(ax::kChildren);
  ASSERT_TRUE(children);
  EXPECT_FALSE(children->empty());

  EXPECT_FALSE(window->attribute("AXNoSuchAttribute"));
  EXPECT_FALSE(window->setAttribute("AXNoSuchAttribute", true));
  EXPECT_TRUE(app_->setAttribute(ax::kManualAccessibility, true));
}

bool setAccessibilityEnabled(bool on) {
  auto m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                          "Set");
  m.setArguments({"org.a11y.Status", "IsEnabled", QVariant::fromValue(QDBusVariant(on))});
  return QDBusConnection::sessionBus().call(m, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

TEST(Trust, FollowsTheAccessibilitySwitchAndTheRequestTurnsItOn) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(setAccessibilityEnabled(false));
  EXPECT_FALSE(a11y.isProcessTrusted());
  EXPECT_TRUE(a11y.requestTrust());
  EXPECT_TRUE(a11y.isProcessTrusted());
  // Switched by someone else once the reader knows the switch: it hears of it.
  ASSERT_TRUE(setAccessibilityEnabled(false));
  EXPECT_TRUE(testing::waitUntil([&] { return !a11y.isProcessTrusted(); }))
      << "the reader never noticed accessibility switched off";
  ASSERT_TRUE(setAccessibilityEnabled(true));
  EXPECT_TRUE(testing::waitUntil([&] { return a11y.isProcessTrusted(); }))
      << "the reader never noticed accessibility switched on";
}

TEST(FocusTracker, ReceivesFocusEventsFromApplications) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(a11y.start());
  TestWindowProcess window({"--focus", "text"});
  ASSERT_TRUE(window.ready());
  ASSERT_NE(testing::waitForApplication(a11y, window.pid()), nullptr);
  // Focus moves to the password field and back: each move is an event.
  ChildProcess keys("xdotool", {"key", "--delay", "50", "shift+Tab", "Tab"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (a11y.focusEventCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(a11y.focusEventCount(), 0u);
  auto app = a11y.applicationElement(window.pid());
  ASSERT_NE(app, nullptr);
  auto focused = app->element(ax::kFocusedUIElement);
  ASSERT_NE(focused, nullptr);
}

TEST_F(TestWindowFixture, WorkerThreadsReadAtTheSameTime) {
  start({"--elements", "60"});
  constexpr int kThreads = 4;
  std::vector<std::optional<Capture>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] { results[i] = capture(); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, kDocument);
  }
}

TEST_F(TestWindowFixture, ElementsOfAnotherProcessAreNotFound) {
  start({});
  EXPECT_EQ(a11y_.applicationElement(getpid()), nullptr);
  EXPECT_EQ(a11y_.applicationElement(0), nullptr);
}

TEST_F(TestWindowFixture, AnApplicationThatExitedReadsAsAbsentWithinTheTimeout) {
  start({});
  auto window = app_->element(ax::kFocusedWindow);
  ASSERT_NE(window, nullptr);
  window->setMessagingTimeout(0.3f);
  window_.reset();  // the test window exits
  EXPECT_FALSE(window->attribute(ax::kTitle));
  EXPECT_FALSE(window->attribute(ax::kChildren));
}

// A closed menu's entries do not show, and an application makes each entry it is asked about
// (LibreOffice some hundreds, in its busiest second): a read of the window asks a closed menu's first
// entry whether it shows and nothing more of its entries, whether it fetches the window ahead (a
// window walk) or reads it element by element.
TEST(RealApplication, OfAClosedMenuOnlyTheFirstEntryIsAskedWhetherItShows) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(a11y.isProcessTrusted());
  ChildProcess mousepad("mousepad", {"--disable-server", testing::writeScratch("menus", "A short file.")});
  ASSERT_TRUE(mousepad.error().empty());
  auto app = testing::waitForApplication(a11y, mousepad.pid());
  ASSERT_NE(app, nullptr) << "mousepad never appeared on the accessibility bus";
  auto window = app->element(ax::kFocusedWindow);
  ASSERT_NE(window, nullptr);
  window->setMessagingTimeout(5);
  testing::AtspiDriver driver;
  const auto root = driver.application(mousepad.pid());
  ASSERT_TRUE(root);
  const auto menus = driver.closedMenus(*root);
  ASSERT_FALSE(menus.empty()) << "mousepad shows no closed menu";

  ChildProcess monitor("dbus-monitor", {"--address", accessibilityBusAddress()});
  ASSERT_TRUE(monitor.waitForText("NameAcquired", 10)) << monitor.output();
  {
    const auto scope = a11y.beginRead();
    FakeWorkspace workspace;
    AXCapture reader(a11y, workspace);
    std::vector<std::string> lines;
    AXCapture::WalkCounters counters;
    reader.walkSubtree(*window, 0, std::chrono::steady_clock::now() + std::chrono::seconds(30), lines,
                       counters);
  }
  (void)findFirst(window, [](ax::Element&) { return false; });
  // A marker call to the registry, which neither read asks: once it shows, every call is printed.
  (void)a11y.applicationElement(mousepad.pid());
  ASSERT_TRUE(monitor.waitForText("destination=org.a11y.atspi.Registry", 10));
  const std::string& log = monitor.output(0.5);

  std::map<std::string, std::string> asked;  // "destination path" -> the members asked, one a line
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto destination = line.find("destination=");
    const auto path = line.find(" path=");
    const auto member = line.find("member=");
    if (line.rfind("method call", 0) != 0 || destination == std::string::npos || path == std::string::npos ||
        member == std::string::npos)
      continue;
    const std::string to = line.substr(destination + 12, line.find(' ', destination) - destination - 12);
    const std::string at = line.substr(path + 6, line.find(';', path) - path - 6);
    asked[to + " " + at] += line.substr(member + 7) + "\n";
  }
  std::size_t entries = 0;
  std::vector<std::string> more;
  for (const auto& menu : menus) {
    entries += menu.size();
    for (std::size_t i = 0; i < menu.size(); ++i) {
      auto it = asked.find(menu[i].bus.toStdString() + " " + menu[i].path.toStdString());
      if (it == asked.end()) continue;
      std::istringstream members(it->second);
      for (std::string m; std::getline(members, m);) {
        if (i > 0 || m != "GetState") more.push_back("entry " + std::to_string(i) + ": " + m);
      }
    }
  }
  EXPECT_TRUE(more.empty()) << more.size() << " calls to the " << entries << " entries of " << menus.size()
                            << " closed menus, the first " << more.front();
}

TEST(RealApplication, MousepadIsReadThroughTheReader) {
  ax::AtspiAccessibility a11y;
  ASSERT_TRUE(a11y.isProcessTrusted());
  const std::string text =
      "Mousepad shows this file. The reader must find these words in the window of a real "
      "GTK application.";
  ChildProcess mousepad("mousepad", {"--disable-server", testing::writeScratch("mousepad", text)});
  ASSERT_TRUE(mousepad.error().empty());
  auto app = testing::waitForApplication(a11y, mousepad.pid());
  ASSERT_NE(app, nullptr) << "mousepad never appeared on the accessibility bus";

  FakeWorkspace workspace;
  workspace.setFrontmost(RunningApplication{"org.xfce.mousepad", "Mousepad", mousepad.pid()});
  AXCapture reader(a11y, workspace);
  // The document loads after the window shows: poll.
  std::optional<Capture> result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    result = reader.capture(Seconds(5));
    if (result && result->text && result->text->find(text) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->text);
  EXPECT_NE(result->text->find(text), std::string::npos) << *result->text;
  EXPECT_EQ(result->appName, "Mousepad");
}

}  // namespace
}  // namespace tarvo
