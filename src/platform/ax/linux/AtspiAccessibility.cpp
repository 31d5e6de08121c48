#include "platform/ax/linux/AtspiAccessibility.h"

#include <QDBusMessage>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ax/linux/AtspiElement.h"
#include "platform/ax/linux/AtspiSession.h"
#include "platform/ax/linux/AtspiWire.h"
#include "platform/screen/linux/X11Screen.h"

namespace tarvo::ax {

using namespace atspi;

AtspiAccessibility::AtspiAccessibility(std::shared_ptr<screen::Screen> screen)
    : screen_(screen ? std::move(screen) : std::make_shared<screen::X11Screen>()) {}

AtspiAccessibility::~AtspiAccessibility() = default;

std::shared_ptr<AtspiSession> AtspiAccessibility::session() {
  {
    std::lock_guard lock(mutex_);
    if (session_ && session_->connected()) return session_;
  }
  // Connecting waits on the bus: never under the lock. A racing thread's connection is dropped.
  auto fresh = AtspiSession::open(milliseconds(kDefaultTimeout));
  if (!fresh) return nullptr;
  fresh->setScreen(screen_);
  std::lock_guard lock(mutex_);
  if (!session_ || !session_->connected()) session_ = std::move(fresh);
  return session_;
}

std::optional<std::pair<std::string, std::string>> AtspiAccessibility::address(const Element& element) {
  if (auto* e = dynamic_cast<const AtspiElement*>(&element)) return e->address();
  return std::nullopt;
}

namespace {

class AtspiReadScope final : public ReadScope {
 public:
  explicit AtspiReadScope(std::shared_ptr<AtspiSession> session) : session_(std::move(session)) {
    session_->openScope();
  }
  ~AtspiReadScope() override { session_->closeScope(); }
  AtspiReadScope(const AtspiReadScope&) = delete;
  AtspiReadScope& operator=(const AtspiReadScope&) = delete;

 private:
  const std::shared_ptr<AtspiSession> session_;
};

}  // namespace

std::unique_ptr<ReadScope> AtspiAccessibility::beginRead() {
  auto s = session();
  if (!s) return nullptr;
  return std::make_unique<AtspiReadScope>(std::move(s));
}

bool AtspiAccessibility::start() {
  auto s = session();
  if (!s) return false;
  const int ms = milliseconds(kDefaultTimeout);
  (void)s->accessibilityEnabled(ms);
  s->startTracking(ms);
  return true;
}

std::uint64_t AtspiAccessibility::callCount() const {
  std::lock_guard lock(mutex_);
  return session_ ? session_->calls() : 0;
}

std::uint64_t AtspiAccessibility::focusEventCount() const {
  std::lock_guard lock(mutex_);
  return session_ ? session_->focusEvents() : 0;
}

bool AtspiAccessibility::isProcessTrusted() {
  const int ms = milliseconds(kDefaultTimeout);
  auto s = session();
  return s && s->accessibilityEnabled(ms) == true && s->registryAnswers(ms);
}

bool AtspiAccessibility::requestTrust() {
  (void)setStatusFlag(QStringLiteral("IsEnabled"), true, milliseconds(kDefaultTimeout));
  if (auto s = session()) s->switchChanged();
  return isProcessTrusted();
}

ElementRef AtspiAccessibility::applicationElement(pid_t pid, std::optional<Seconds> within) {
  if (pid <= 0) return nullptr;
  auto s = session();
  if (!s) return nullptr;
  const AtspiElement::Read lookUp{within ? AtspiElement::deadlineIn(*within)
                                         : SteadyClock::time_point::max()};
  // Each call waits as long as a process-level call may, and never past the caller's deadline.
  const auto ms = [&lookUp] { return std::min(milliseconds(kDefaultTimeout), lookUp.ms()); };
  const auto application = [&](const QString& bus) {
    return std::make_shared<AtspiElement>(s, bus, kRootPath, 0.0f, AtspiElement::TopLevel::no,
                                          lookUp.deadline);
  };
  s->startTracking(ms());
  auto apps =
      readRefs(s->call(method(kRegistry, kRootPath, kAccessible, QStringLiteral("GetChildren")), ms()));
  if (!apps) return nullptr;

  std::vector<QDBusMessage> messages;
  std::vector<QString> asked;
  for (const auto& app : *apps) {
    if (auto known = s->cachedPid(app.bus)) {
      if (*known == pid) return application(app.bus);
      continue;
    }
    messages.push_back(processOf(app.bus));
    asked.push_back(app.bus);
  }
  auto replies = s->callAll(messages, ms());
  std::optional<QString> found;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (!isReply(replies[i], "u")) continue;
    const auto p = static_cast<pid_t>(replies[i].arguments().value(0).toUInt());
    s->cachePid(asked[i], p);
    if (p == pid && !found) found = asked[i];
  }
  if (!found) return nullptr;
  return application(*found);
}

}  // namespace tarvo::ax
