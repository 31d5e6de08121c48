#pragma once
// The updater: checks the configured feed over HTTPS once a day and on demand, compares the
// feed's version with ours and shows the result with a link. It never downloads or installs.
//
// The feed is a JSON object {"version": "1.2.0", "url": "https://...", "signature": "<base64>"}
// where the signature is Ed25519 over the text version + "\n" + url, made with the key whose
// public half is the Info.json entry "TarvoUpdatePublicKey". A feed that does not verify is
// reported as a failed check, never as an update.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/UpdateChecking.h"
#include "support/Scheduler.h"

namespace tarvo {

inline constexpr std::string_view kUpdateFeedURLKey = "TarvoUpdateFeedURL";
inline constexpr std::string_view kUpdatePublicKeyKey = "TarvoUpdatePublicKey";

struct UpdateConfiguration {
  std::string feedURL;
  std::string publicKey;

  // Missing entries or entries that are not texts give empty texts.
  static UpdateConfiguration fromInfo(const std::optional<nlohmann::json>& info);
  // 44 characters of strict standard base64 that decode to exactly 32 bytes.
  static bool isValidPublicKey(std::string_view key);
  // Scheme https (any case), a non-empty host, no user name or password.
  static bool isValidFeedURL(std::string_view url);

  bool operator==(const UpdateConfiguration&) const = default;
};

// The entry of a feed body, when it parses, its URL is https and its signature verifies.
std::optional<UpdateFeedEntry> verifiedFeedEntry(std::string_view body, std::string_view publicKeyBase64);
// Numeric comparison part by part ("1.10.0" > "1.9.2"); a missing part counts as 0; a part that
// is not a number compares as 0.
int compareVersions(std::string_view a, std::string_view b);

class FeedUpdater final : public UpdateChecking {
 public:
  static constexpr double kCheckInterval = 86400;
  static constexpr double kFirstCheckDelay = 60;

  struct Dependencies {
    UpdateConfiguration configuration;
    std::string currentVersion;
    // Fetches the URL (blocking is fine: it runs off the GUI thread) and answers the body, or none.
    std::function<std::optional<std::string>(const std::string& url)> fetch;
    // Runs work off the GUI thread and hands the result back on it.
    std::function<void(std::function<void()> work)> runInBackground;
    std::function<void(std::function<void()>)> postToMain;
    std::function<void(const UpdateCheckResult&)> present;
    Scheduler* scheduler = nullptr;  // Scheduler::shared() when none
  };

  explicit FeedUpdater(Dependencies dependencies);
  // Built on first use from Info.json with the production fetch (libcurl) and presentation set by
  // setPresenter; never freed.
  static FeedUpdater& shared();
  static void setPresenter(std::function<void(const UpdateCheckResult&)> present);

  bool isStarted() const override { return started_; }
  bool isConfigured() const override;
  bool canCheckForUpdates() const override { return started_ && !checking_; }
  void start() override;
  void checkForUpdates() override;

  const UpdateConfiguration& configuration() const { return deps_.configuration; }
  bool automaticChecks() const { return automaticChecks_; }
  bool automaticDownloads() const { return false; }
  double checkInterval() const { return kCheckInterval; }

 private:
  void check(bool userInitiated);
  void scheduleNext(double delay);

  Dependencies deps_;
  bool started_ = false;
  bool checking_ = false;
  bool automaticChecks_ = false;
  std::shared_ptr<TimerHandle> timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarvo
