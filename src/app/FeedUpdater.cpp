/*
 * Checks a signed update feed and reports whether its version is newer than the running one. start
 * arms a timer that re-arms itself; the timer and checkForUpdates both lead to check, which
 * fetches and verifies in the background and posts the result back to the main thread. checking_
 * spans that round trip, so only one check runs at a time. alive_ lets timer and posted callbacks
 * notice that the updater is gone before they touch it.
 */
#include "app/FeedUpdater.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/bundle/Bundle.h"
#include "relay/RelayTransport.h"
#include "support/Base64.h"
#include "support/Log.h"
#include "support/MainExecutor.h"
#include "support/Text.h"
#include "support/Url.h"

namespace tarvo {
namespace {

std::string textEntry(const nlohmann::json& info, std::string_view key) {
  auto it = info.find(key);
  if (it == info.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The sizes are checked first because Ed25519 keys are 32 bytes and signatures 64. Ed25519 hashes
// internally, so no digest is named and the message goes in with one call. Only a result of 1
// means verified; 0 and negative values do not. Both free calls accept null, so the failure paths
// share them.
bool verifyEd25519(const Bytes& publicKey, const Bytes& signature, std::string_view message) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size());
  if (!key) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = false;
  if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1) {
    ok = EVP_DigestVerify(context, signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  }
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return ok;
}

// Blocks for up to the 30 second timeout, so it belongs on a background thread. Any status but 200
// counts as no answer.
std::optional<std::string> curlFetch(const std::string& url) {
  auto parsed = Url::parse(url);
  if (!parsed) return std::nullopt;
  RelayRequest request;
  request.method = "GET";
  request.url = *parsed;
  request.timeout = Seconds(30);
  CurlRelayTransport transport(false);
  auto answer = transport.send(request);
  if (!answer || answer->response.statusCode != 200) return std::nullopt;
  return answer->bodyText();
}

// One slot shared by setPresenter and the shared updater. It is read when a result arrives, so a
// presenter set after shared() was first called is still used.
std::function<void(const UpdateCheckResult&)>& presenter() {
  static std::function<void(const UpdateCheckResult&)> present;
  return present;
}

}  // namespace

UpdateConfiguration UpdateConfiguration::fromInfo(const std::optional<nlohmann::json>& info) {
  if (!info || !info->is_object()) return {};
  return {textEntry(*info, kUpdateFeedURLKey), textEntry(*info, kUpdatePublicKeyKey)};
}

bool UpdateConfiguration::isValidPublicKey(std::string_view key) {
  // 32 bytes encode to 44 characters, but so do 31 and 33 with different padding, hence the check
  // of the decoded size as well.
  if (key.size() != 44) return false;
  auto bytes = base64::decode(key);
  return bytes && bytes->size() == 32;
}

bool UpdateConfiguration::isValidFeedURL(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed || !parsed->scheme()) return false;
  if (text::asciiLower(*parsed->scheme()) != "https") return false;
  if (!parsed->host() || parsed->host()->empty()) return false;
  return !parsed->user() && !parsed->password();
}

// The download URL has to meet the same rules as the feed URL. Nothing from the feed is returned
// until the signature over version and URL holds, so changing either one gives none.
std::optional<UpdateFeedEntry> verifiedFeedEntry(std::string_view body, std::string_view publicKeyBase64) {
  // With exceptions off, a body that is not JSON comes back as a discarded value.
  auto feed = nlohmann::json::parse(body, nullptr, false);
  if (feed.is_discarded() || !feed.is_object()) return std::nullopt;
  const std::string version = textEntry(feed, "version");
  const std::string url = textEntry(feed, "url");
  const std::string signature = textEntry(feed, "signature");
  if (version.empty() || !UpdateConfiguration::isValidFeedURL(url)) return std::nullopt;
  auto key = base64::decode(publicKeyBase64);
  auto sig = base64::decode(signature);
  if (!key || !sig) return std::nullopt;
  if (!verifyEd25519(*key, *sig, version + "\n" + url)) return std::nullopt;
  return UpdateFeedEntry{version, url};
}

int compareVersions(std::string_view a, std::string_view b) {
  // Cuts the first part off s and returns its number. An exhausted text yields 0, which is how
  // "1.0" equals "1.0.0" in the third round.
  auto next = [](std::string_view& s) -> long long {
    const std::size_t dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    long long value = 0;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
      if (value > 100000000) return value;  // large enough; no overflow
      value = value * 10 + (c - '0');
    }
    return value;
  };
  // Stops at the first difference: "1.10.0" against "1.9.2" is equal on 1, then 10 beats 9 and the
  // last parts are not read.
  while (!a.empty() || !b.empty()) {
    const long long x = next(a), y = next(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

FeedUpdater::FeedUpdater(Dependencies dependencies) : deps_(std::move(dependencies)) {}

FeedUpdater& FeedUpdater::shared() {
  static FeedUpdater* updater = [] {
    Dependencies deps;
    auto info = bundle::info();
    deps.configuration = UpdateConfiguration::fromInfo(info);
    // Without a version entry this is empty and compares as 0, so a feed version such as "1.0.0"
    // counts as newer.
    deps.currentVersion = info && info->is_object() ? textEntry(*info, "CFBundleShortVersionString") : "";
    deps.fetch = curlFetch;
    deps.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    deps.postToMain = [](std::function<void()> fn) { MainExecutor::shared().post(std::move(fn)); };
    deps.present = [](const UpdateCheckResult& result) {
      if (presenter()) presenter()(result);
    };
    return new FeedUpdater(std::move(deps));
  }();
  return *updater;
}

void FeedUpdater::setPresenter(std::function<void(const UpdateCheckResult&)> present) {
  presenter() = std::move(present);
}

bool FeedUpdater::isConfigured() const {
  return UpdateConfiguration::isValidPublicKey(deps_.configuration.publicKey) &&
         UpdateConfiguration::isValidFeedURL(deps_.configuration.feedURL);
}

void FeedUpdater::start() {
  // A refused start leaves started_ false, which also keeps checkForUpdates from doing anything.
  if (started_ || !isConfigured()) return;
  automaticChecks_ = true;
  started_ = true;
  scheduleNext(kFirstCheckDelay);
}

void FeedUpdater::scheduleNext(double delay) {
  Scheduler& scheduler = deps_.scheduler ? *deps_.scheduler : Scheduler::shared();
  std::weak_ptr<bool> alive = alive_;
  // Re-arms whether or not a check ran: one that falls due while another is under way is skipped
  // until the next interval. The first is due 60 seconds after start, the following ones a day
  // apart.
  timer_ = scheduler.schedule(Seconds(delay), [this, alive] {
    if (alive.expired()) return;
    if (automaticChecks_ && !checking_) check(false);
    scheduleNext(kCheckInterval);
  });
}

void FeedUpdater::checkForUpdates() {
  if (!started_ || checking_) return;
  check(true);
}

// Callers make sure checking_ is false first. The background job works on its own copies of the
// dependencies, since the updater may be destroyed meanwhile; this is used only in the posted job,
// after the alive check.
void FeedUpdater::check(bool userInitiated) {
  checking_ = true;
  const Dependencies& deps = deps_;
  std::weak_ptr<bool> alive = alive_;
  deps.runInBackground([this, alive, userInitiated, fetch = deps.fetch, post = deps.postToMain,
                        url = deps.configuration.feedURL, key = deps.configuration.publicKey,
                        current = deps.currentVersion] {
    UpdateCheckResult result;
    result.userInitiated = userInitiated;
    std::optional<std::string> body = fetch ? fetch(url) : std::nullopt;
    std::optional<UpdateFeedEntry> entry = body ? verifiedFeedEntry(*body, key) : std::nullopt;
    // A failed fetch and a feed that does not verify give the same result kind; only the log tells
    // them apart.
    if (!entry) {
      TARVO_LOG(app, body ? "the update feed did not verify (" + std::to_string(body->size()) + " bytes)"
                          : std::string("the update feed could not be fetched"));
      result.kind = UpdateCheckResult::Kind::failed;
    } else if (compareVersions(entry->version, current) > 0) {
      result.kind = UpdateCheckResult::Kind::available;
      result.entry = *entry;
    } else {
      result.kind = UpdateCheckResult::Kind::upToDate;
      result.entry = *entry;
    }
    post([this, alive, result] {
      if (alive.expired()) return;
      // Cleared before presenting, so the presenter already sees an updater that can check again.
      checking_ = false;
      // Scheduled checks speak only when there is something new.
      if ((result.userInitiated || result.kind == UpdateCheckResult::Kind::available) && deps_.present)
        deps_.present(result);
    });
  });
}

}  // namespace tarvo
