#pragma once
// The assistant server as the application sees it: started once at launch with the desktop
// services the composition root built, stopped at termination. Builds the request context, moves
// former token items, removes a dead former socket and runs the socket server. Start failures are
// swallowed: the application runs on without the server.
//
// The token move talks to the secrets store, which may stall for seconds, so it runs on a worker of
// the controller; the socket server is made afterwards on the GUI thread, through the MainExecutor.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "assistants/AppActivationTracker.h"
#include "assistants/MCPCapture.h"
#include "assistants/MCPRequestContext.h"
#include "assistants/MCPRequestHandler.h"
#include "assistants/MCPSocketServer.h"
#include "assistants/WindowPicture.h"
#include "support/SerialWorker.h"

namespace tarvo {

class PreferenceDomain;
class RelayTransport;
class FramingSession;
class Workspace;
namespace ax {
class Accessibility;
}
namespace chrome {
class ScriptRunner;
}
namespace pasteboard {
class Pasteboard;
}
namespace screen {
class Screen;
}

// What the server reaches the desktop through; the composition root fills it (see live()).
struct MCPServerEnvironment {
  std::shared_ptr<AppActivationNotifier> activationNotifier;
  MCPCaptureEnvironment capture;
  WindowPictureEnvironment windowPicture;
  // Read on the GUI thread by the context. Default: the shared workspace's frontmost application.
  std::function<std::optional<std::string>()> frontmostBundleID;
  // The capture shortcut's display text; none when the user has none ("not set").
  std::function<std::optional<std::string>()> hotkeyDescription;
  std::function<bool()> accessibilityTrusted;
  std::function<bool()> screenRecordingGranted;
  // Tests point the socket elsewhere; default "Library/Application Support/Tarvo/mcp.sock" in HOME.
  std::optional<std::string> socketPath;

  struct Services {
    std::shared_ptr<ax::Accessibility> accessibility;
    std::shared_ptr<screen::Screen> screen;
    std::shared_ptr<Workspace> workspace;  // the shared workspace when null
    std::shared_ptr<chrome::ScriptRunner> chromeRunner;
    std::shared_ptr<pasteboard::Pasteboard> pasteboard;  // written on the GUI thread
    std::shared_ptr<RelayTransport> relayTransport;
    std::shared_ptr<FramingSession> session;
    std::shared_ptr<AppActivationNotifier> activationNotifier;
    std::function<std::optional<std::string>()> hotkeyDescription;
  };
  // The production environment over the desktop backends; `preferences` holds the
  // "readScreensAsImages" switch and outlives the environment.
  static MCPServerEnvironment live(const Services& services, PreferenceDomain& preferences);
};

class MCPServerController {
 public:
  static constexpr std::string_view kSocketPath = "Library/Application Support/Tarvo/mcp.sock";
  static constexpr std::string_view kFormerSocketPath = "Library/Application Support/Vesk/mcp.sock";
  static constexpr std::string_view kDefaultBundleID = "com.tarvoai.mac";

  // Built on first use, never freed.
  static MCPServerController& shared();

  // GUI thread. Returns at once: the token move runs on the controller's worker, then the socket
  // server starts on the GUI thread. The flashes run later on the GUI thread; the caller of a context
  // function never waits. `preferences` (the grants and the switches) outlives the server.
  void start(const MCPServerEnvironment& environment, PreferenceDomain& preferences,
             std::function<void()> onFlashSuccess, std::function<void()> onFlashWarning);
  // GUI thread. Abandons a start still in progress (waiting for the secrets call in flight, a few
  // seconds at most), stops and drops the socket server, then stops the activation tracker.
  void stop();
  bool isServing() const;

  // Moves former token items of every grant and removes a dead socket at the former path. Blocks on
  // the secrets store; `stopRequested` ends the move between two grants.
  static void cleanUpFormerProduct(PreferenceDomain& preferences,
                                   const std::function<bool()>& stopRequested = {});

  // The token match: grants in stored order (revoked included), current item then former item.
  static TokenLookupResult matchToken(PreferenceDomain& preferences, const std::string& token);

  // The production context over an environment; exposed for tests and the benchmark.
  static MCPRequestContext makeContext(const MCPServerEnvironment& environment, PreferenceDomain& preferences,
                                       std::string ownBundleID, std::shared_ptr<AppActivationTracker> tracker,
                                       std::shared_ptr<MCPRefusalBurstGate> burstGate,
                                       std::function<void()> onFlashSuccess,
                                       std::function<void()> onFlashWarning);

  // This application's identifier from the Info dictionary, "com.tarvoai.mac" when it has none.
  static std::string ownBundleID();

 private:
  MCPServerController() = default;
  // GUI thread: the second half of a start, once the token move is done.
  void startServing(const std::shared_ptr<const MCPRequestContext>& context, const std::string& path,
                    std::uint64_t generation);

  // GUI thread only. A stop bumps the generation, so a start it overtook does nothing.
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::atomic<bool>> stopRequested_;
  std::unique_ptr<SerialWorker> worker_;

  mutable std::mutex lock_;
  std::shared_ptr<AppActivationTracker> tracker_;
  std::unique_ptr<MCPSocketServer> server_;
};

}  // namespace tarvo
