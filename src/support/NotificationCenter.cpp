/*
 * Keeps observers in a map by token and calls those whose name matches, on the posting thread.
 * post works on a copy of the matches and takes the mutex only between calls, so observers may
 * add, remove or post themselves. postOnMain queues the same post on the shared MainExecutor.
 */
#include "support/NotificationCenter.h"

#include <memory>
#include <utility>

#include "support/MainExecutor.h"

namespace tarvo {

NotificationCenter& NotificationCenter::defaultCenter() {
  static auto* center = new NotificationCenter;  // never freed: observers may outlive main's scope
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string_view name, Observer observer) {
  std::lock_guard lock(mutex_);
  // Tokens only rise, and the map is ordered by them, so observers run in the order they were
  // added.
  const Token token = ++next_;
  observers_.emplace(token, Entry{std::string(name), std::move(observer)});
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  observers_.erase(token);
}

void NotificationCenter::post(std::string_view name, const std::any& object) {
  // An observer added during the post is not in this copy and first runs at the next one.
  std::vector<std::pair<Token, Observer>> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, entry] : observers_)
      if (entry.name == name) matching.emplace_back(token, entry.observer);
  }
  for (auto& [token, observer] : matching) {
    {
      // An observer removed by an earlier one in this post does not run.
      std::lock_guard lock(mutex_);
      if (!observers_.contains(token)) continue;
    }
    observer(object);
  }
}

void NotificationCenter::postOnMain(std::string name, std::any object) {
  // The job owns the name and the object but only points to the centre, which must still exist
  // when the job runs.
  MainExecutor::shared().post(
      [this, name = std::move(name), object = std::move(object)] { post(name, object); });
}

}  // namespace tarvo
