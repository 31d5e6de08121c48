#pragma once
// In-process notifications on the GUI thread: a name, an optional typed object. Observers run in
// the order they were added, on the thread that posts (post from the GUI thread only; workers use
// postOnMain). Names are kept as the product gives them ("com.tarvoai.mac.signInReturned").
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class NotificationCenter {
 public:
  using Token = std::uint64_t;
  using Observer = std::function<void(const std::any& object)>;

  // The default centre of the process.
  static NotificationCenter& defaultCenter();

  Token addObserver(std::string_view name, Observer observer);
  // Unknown or already removed tokens are ignored.
  void removeObserver(Token token);
  // Runs every observer of `name` registered when the post began; no lock held while they run.
  void post(std::string_view name, const std::any& object = {});
  // Hops to MainExecutor::shared() and posts there.
  void postOnMain(std::string name, std::any object = {});

  // The object as T, or null when it holds something else.
  template <class T>
  static const T* object(const std::any& object) {
    return std::any_cast<T>(&object);
  }

 private:
  struct Entry {
    std::string name;
    Observer observer;
  };
  std::mutex mutex_;
  Token next_ = 0;
  std::map<Token, Entry> observers_;
};

}  // namespace tarvo
