/*
 * Brings the assistant socket up and down, and connects what a request may do to the platform
 * services and the preferences. live turns the services into an environment of callbacks, and
 * makeContext turns that environment, the preferences and the activation tracker into the context
 * each request is handled with. start queues the clean-up of former credentials on a worker, which
 * then posts startServing to the main executor; stop can cut in at any of these stages. lock_
 * guards only server_ and tracker_. generation_, worker_ and stopRequested_ have no lock, so start
 * and stop belong on the main executor's thread, where startServing runs.
 */
#include "assistants/MCPServerController.h"

#include <unistd.h>

#include <filesystem>

#include "assistants/AssistantGrant.h"
#include "assistants/CredentialMigration.h"
#include "assistants/MCPRecent.h"
#include "capture/AXCapture.h"
#include "capture/ChromeCapture.h"
#include "capture/ScreenshotCapture.h"
#include "core/KeychainStore.h"
#include "core/TimingRow.h"
#include "history/CaptureRetention.h"
#include "platform/ax/Accessibility.h"
#include "platform/bundle/Bundle.h"
#include "platform/chrome/ScriptRunner.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/screen/Screen.h"
#include "platform/workspace/Workspace.h"
#include "relay/Framer.h"
#include "relay/RelayTransport.h"
#include "support/Crypto.h"
#include "support/Log.h"
#include "support/MainExecutor.h"
#include "support/Paths.h"

namespace tarvo {

namespace {

// A reader that keeps the services it refers to alive as long as itself.
template <class Reader, class... Keep>
std::shared_ptr<CaptureSource> holding(Reader* reader, Keep... keep) {
  // The kept services sit in the deleter, which is destroyed only after it has run, so the reader
  // is gone before they are released.
  return std::shared_ptr<CaptureSource>(reader, [keep...](CaptureSource* p) { delete p; });
}

// Holds the store lock only while loading, so callers work on their own copy and may make slow
// secrets calls. Anything stored other than a list counts as no grants, and then no token matches.
std::vector<AssistantGrant> storedGrants(PreferenceDomain& preferences) {
  std::lock_guard lock(AssistantGrant::storeLock());
  auto stored = AssistantGrant::loadAll(preferences);
  if (stored.which != AssistantGrant::Stored::Case::list) return {};
  return std::move(stored.grants);
}

}  // namespace

// The callbacks share ownership of the services but hold preferences by reference, so it has to
// outlive the environment. A missing service leaves its reader empty or makes its check answer no.
MCPServerEnvironment MCPServerEnvironment::live(const Services& services, PreferenceDomain& preferences) {
  MCPServerEnvironment env;
  env.activationNotifier = services.activationNotifier;
  std::shared_ptr<Workspace> workspace = services.workspace;
  // The deleter does nothing, because the shared workspace is not ours to free.
  if (!workspace) workspace = std::shared_ptr<Workspace>(&Workspace::shared(), [](Workspace*) {});
  const auto accessibility = services.accessibility;
  const auto screen = services.screen;
  const auto runner = services.chromeRunner;
  const auto transport = services.relayTransport;
  const auto session = services.session;

  // The target is not in front (the assistant is), so every reader is aimed at its process.
  env.capture.makeReaders = [=, &preferences](const AppActivation& target) {
    MCPCaptureReaders readers;
    // Each reader is aimed through its own type first, because holding returns it as a plain
    // CaptureSource. Services passed to a constructor by reference are also given to holding,
    // which keeps them alive.
    if (runner) {
      auto* chrome = new ChromeCapture(runner, *workspace);
      chrome->aimAt(target.pid);
      readers.chrome = holding(chrome, workspace);
    }
    if (accessibility) {
      auto* reader = new AXCapture(*accessibility, *workspace);
      reader->aimAt(target.pid);
      readers.accessibility = holding(reader, accessibility, workspace);
    }
    if (screen) {
      readers.screenshot = holding(new ScreenshotCapture(ScreenshotCapture::live(
                                       preferences, {screen, accessibility, workspace}, target.pid)),
                                   screen, accessibility, workspace);
    }
    auto framer = std::make_shared<Framer>();
    framer->relayTransport = transport;
    framer->session = session;
    readers.framer = std::move(framer);
    // Read for each set of readers, so a changed setting takes effect at the next capture.
    readers.imageReadingEnabled = ScreenshotCapture::imageReadingEnabled(preferences);
    return readers;
  };
  if (const auto board = services.pasteboard) {
    env.capture.writePasteboard = [board](const std::string& text) {
      // The text is captured by reference, so this relies on run returning only when the work is
      // done. Clearing and writing in one piece keeps other main-thread work from coming between
      // them.
      MainExecutor::shared().run([&] {
        board->clearContents();
        board->setString(text, pasteboard::kPlainText);
      });
    };
  }

  env.windowPicture.imageReadingEnabled = [&preferences] {
    return ScreenshotCapture::imageReadingEnabled(preferences);
  };
  env.windowPicture.screenCapturePermitted = [screen] { return screen && screen->preflightScreenCapture(); };
  env.windowPicture.runningApplications = [workspace] {
    std::vector<RunningApplication> apps;
    MainExecutor::shared().run([&] { apps = workspace->runningApplications(); });
    return apps;
  };
  env.windowPicture.windowImage = [screen, accessibility, workspace](int pid) -> std::optional<Bytes> {
    if (!screen) return std::nullopt;
    return ScreenshotCapture::windowImage({screen, accessibility, workspace}, pid);
  };

  // An app without a bundle id counts as none. This callback does not move to the main thread
  // itself; makeContext does that around it.
  env.frontmostBundleID = [workspace]() -> std::optional<std::string> {
    auto app = workspace->frontmostApplication();
    if (!app || app->bundleID.empty()) return std::nullopt;
    return app->bundleID;
  };
  env.hotkeyDescription = services.hotkeyDescription;
  env.accessibilityTrusted = [accessibility] { return accessibility && accessibility->isProcessTrusted(); };
  env.screenRecordingGranted = [screen] { return screen && screen->preflightScreenCapture(); };
  return env;
}

// Queued work holds a bare pointer to the controller, which stays valid because this instance is
// not destroyed.
MCPServerController& MCPServerController::shared() {
  static auto* controller = new MCPServerController;  // never freed: used until the process ends
  return *controller;
}

// A missing, non-string or empty identifier falls back to the default one, so the result does not
// depend on running from a complete bundle.
std::string MCPServerController::ownBundleID() {
  if (auto id = bundle::infoValue("CFBundleIdentifier");
      id && id->is_string() && !id->get<std::string>().empty()) {
    return id->get<std::string>();
  }
  return std::string(kDefaultBundleID);
}

// A failed read does not end the search: if the first grant cannot be read and the second matches,
// the second is returned. Only when none matches does a failure turn the answer from "no match"
// into "unavailable". Revoked grants are returned like the others, and the handler refuses them.
TokenLookupResult MCPServerController::matchToken(PreferenceDomain& preferences, const std::string& token) {
  bool failed = false;
  for (const AssistantGrant& grant : storedGrants(preferences)) {
    KeychainRead read = KeychainStore(keychain_items::assistantCredential, grant.id).read();
    // The former item is tried only when the current one is missing, so a grant that has not been
    // moved yet still works; a failed read is not taken for a missing item.
    if (read.isMissing()) read = KeychainStore(keychain_items::formerAssistantCredential, grant.id).read();
    if (read.isFailure()) {
      failed = true;
      continue;
    }
    // The comparison takes the same time wherever the texts differ, so its duration does not tell
    // how much of a guess was right.
    if (read.isValue() && crypto::constantTimeEqual(read.text(), token))
      return TokenLookupResult::matched(grant);
  }
  return failed ? TokenLookupResult::keychainUnavailable() : TokenLookupResult::noMatch();
}

void MCPServerController::cleanUpFormerProduct(PreferenceDomain& preferences,
                                               const std::function<bool()>& stopRequested) {
  // The ids are copied first, so the grant store is not locked during the move, which can take
  // long and checks stopRequested to end early.
  std::vector<std::string> ids;
  for (const auto& grant : storedGrants(preferences)) ids.push_back(grant.id);
  CredentialMigration::migrate(ids, stopRequested);
  MCPSocketServer::removeDeadSocket(paths::homePath(kFormerSocketPath).string(), getuid());
}

// The context copies the environment's callbacks but refers to preferences, which has to outlive
// it. The tracker may be null and gives an empty history then; burstGate may not, as it is used
// unchecked.
MCPRequestContext MCPServerController::makeContext(const MCPServerEnvironment& environment,
                                                   PreferenceDomain& preferences, std::string ownBundleID,
                                                   std::shared_ptr<AppActivationTracker> tracker,
                                                   std::shared_ptr<MCPRefusalBurstGate> burstGate,
                                                   std::function<void()> onFlashSuccess,
                                                   std::function<void()> onFlashWarning) {
  MCPRequestContext c;
  // Has to come before the windowPicture callback below, which copies its own id from this member;
  // the parameter is empty after the move.
  c.veskBundleID = std::move(ownBundleID);
  c.isMasterSwitchEnabled = [&preferences] { return AssistantGrant::isMasterSwitchEnabled(preferences); };
  c.grant = [&preferences](const std::string& token) { return matchToken(preferences, token); };
  c.recordCall = [&preferences](const std::string& id, Date at) {
    AssistantGrant::recordCall(preferences, id, at);
  };
  // The snapshot is taken on the main executor, and the request waits for it because the local
  // history is filled by reference.
  c.activationHistory = [tracker] {
    MCPRequestContext::History history;
    MainExecutor::shared().run([&] {
      if (tracker) history = tracker->snapshot();
    });
    return history;
  };
  c.currentFrontmostBundleID = [frontmost = environment.frontmostBundleID] {
    std::optional<std::string> id;
    if (frontmost) MainExecutor::shared().run([&] { id = frontmost(); });
    return id;
  };
  // Posted and not run, so a request does not wait for the flash to be drawn.
  c.onFlashSuccess = [flash = std::move(onFlashSuccess)] {
    if (flash) MainExecutor::shared().post(flash);
  };
  c.onFlashWarning = [flash = std::move(onFlashWarning)] {
    if (flash) MainExecutor::shared().post(flash);
  };
  c.now = [] { return Clock::system().now(); };
  c.hotkeyDescription = [describe = environment.hotkeyDescription] {
    std::optional<std::string> text = describe ? describe() : std::nullopt;
    // A missing description and an empty one read the same to the assistant.
    return text && !text->empty() ? *text : std::string("not set");
  };
  // One gate serves all requests of this context, so refusals on different connections add up to
  // one burst.
  c.recordRefusalAndCheckBurst = [burstGate](Date at) { return burstGate->recordAndCheck(at); };
  c.runVeskCapture = [capture = environment.capture](const MCPRequestContext::History& history,
                                                     const std::optional<std::string>& frontmost,
                                                     const std::string& own, bool copy) {
    return MCPCapture::run(capture, history, frontmost, own, copy);
  };
  c.listRecentCaptures = [&preferences](std::int64_t limit) {
    return MCPRecent::items(preferences, limit, Clock::system().now());
  };
  c.isWindowPictureEnabled = [&preferences] { return WindowPicture::isEnabled(preferences); };
  c.windowPictureReadiness = [picture = environment.windowPicture] {
    return WindowPicture::readiness(picture);
  };
  // Searches a fresh list of at most kMaxItems captures, so an id that has dropped off that list
  // is no longer found. An empty id is turned away first, as it could otherwise match an item that
  // has none.
  c.recentCaptureForID = [&preferences](const std::string& id) -> std::optional<MCPRecentItem> {
    if (id.empty()) return std::nullopt;
    for (auto& item : MCPRecent::items(preferences, MCPRecent::kMaxItems, Clock::system().now())) {
      if (item.id == id) return item;
    }
    return std::nullopt;
  };
  c.windowPicture = [picture = environment.windowPicture, own = c.veskBundleID](
                        const std::optional<std::string>& appName, const MCPRequestContext::History& history,
                        const std::optional<std::string>& frontmost) {
    return WindowPicture::take(picture, appName, history, frontmost, own);
  };
  c.accessibilityTrusted = environment.accessibilityTrusted;
  c.screenRecordingGranted = environment.screenRecordingGranted;
  c.savingEnabled = [&preferences] {
    return CaptureRetention::current(preferences) != CaptureRetention::off;
  };
  c.appendRow = [](const TimingRow& row) { TimingRow::appendToTimingsFile(row); };
  return c;
}

// Returns before the socket exists; isServing turns true only after the worker and startServing
// are through.
void MCPServerController::start(const MCPServerEnvironment& environment, PreferenceDomain& preferences,
                                std::function<void()> onFlashSuccess, std::function<void()> onFlashWarning) {
  std::shared_ptr<AppActivationTracker> tracker;
  {
    std::lock_guard lock(lock_);
    // The tracker outlives stop, so a later start uses the same one again, with the notifier of
    // the first environment.
    if (!tracker_) tracker_ = std::make_shared<AppActivationTracker>(environment.activationNotifier);
    tracker = tracker_;
  }
  // Started ahead of the server, so activations are already being noted when the first request
  // arrives.
  tracker->start();
  std::string own = ownBundleID();
  auto burstGate = std::make_shared<MCPRefusalBurstGate>();
  if (!environment.capture.gate) CaptureGate::shared();
  auto context = std::make_shared<const MCPRequestContext>(
      makeContext(environment, preferences, std::move(own), tracker, std::move(burstGate),
                  std::move(onFlashSuccess), std::move(onFlashWarning)));

  const std::string path =
      environment.socketPath ? *environment.socketPath : paths::homePath(kSocketPath).string();
  // Worker and flag are created and dropped together. A start after a stop gets a new flag, and an
  // old job keeps its own, which stays set.
  if (!worker_) {
    worker_ = std::make_unique<SerialWorker>();
    stopRequested_ = std::make_shared<std::atomic<bool>>(false);
  }
  // The move is done before the server exists, so no request reads a token item meanwhile.
  worker_->enqueue([this, &preferences, context, path, generation = generation_, stop = stopRequested_] {
    cleanUpFormerProduct(preferences, [stop] { return stop->load(); });
    if (stop->load()) return;
    // The server is created on the main executor, where generation_ can be compared without a
    // lock.
    MainExecutor::shared().post(
        [this, context, path, generation] { startServing(context, path, generation); });
  });
}

// Runs some time after it was posted. If the job carried generation 3 and stop has since made it
// 4, nothing is started.
void MCPServerController::startServing(const std::shared_ptr<const MCPRequestContext>& context,
                                       const std::string& path, std::uint64_t generation) {
  if (generation != generation_) return;  // stopped meanwhile
  // The server makes the socket's own folder; on a fresh Linux home the folders above it may be
  // missing too (the Mac always has them).
  const auto above = std::filesystem::path(path).parent_path().parent_path();
  // For x/y/z.sock the folder above is x. A bare z.sock gives an empty path, which is skipped.
  if (!above.empty() && !std::filesystem::exists(above)) paths::createPrivateDirectories(above);
  auto server = std::make_unique<MCPSocketServer>(
      path, [context](const std::string& line) { return MCPRequestHandler::handle(line, *context); });
  if (auto started = server->start(); !started) {
    // e.g. another copy already serves the socket: run on without one
    TARVO_LOG(assistants, "the assistant socket did not start: kind ", static_cast<int>(started.error().kind),
              ", code ", started.error().code);
    return;
  }

  // The old server is swapped out under the lock but stopped after it is released, so isServing
  // does not have to wait for the shutdown.
  std::unique_ptr<MCPSocketServer> previous;
  {
    std::lock_guard lock(lock_);
    previous = std::move(server_);
    server_ = std::move(server);
  }
  // Not reached while a server runs (its socket answers, so the new start fails); stop it anyway.
  if (previous) previous->stop();
}

void MCPServerController::stop() {
  // Raised before the worker is ended, so a startServing that is already posted, or is posted
  // while the worker finishes, finds a different number and returns.
  ++generation_;
  if (stopRequested_) stopRequested_->store(true);
  worker_.reset();  // lets a secrets call in flight end; its continuation then finds the new generation
  stopRequested_.reset();
  std::unique_ptr<MCPSocketServer> server;
  std::shared_ptr<AppActivationTracker> tracker;
  {
    std::lock_guard lock(lock_);
    // Both are taken under the lock and stopped outside it. The server is moved out, so a second
    // stop finds none, while the tracker stays for the next start.
    server = std::move(server_);
    tracker = tracker_;
  }
  if (server) server->stop();
  if (tracker) tracker->stop();
}

// Takes the lock because server_ can be replaced meanwhile. A server that exists but no longer
// runs counts as not serving.
bool MCPServerController::isServing() const {
  std::lock_guard lock(lock_);
  return server_ && server_->isRunning();
}

}  // namespace tarvo
