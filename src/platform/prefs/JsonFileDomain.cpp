#include "platform/prefs/JsonFileDomain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "support/Base64.h"
#include "support/Fd.h"
#include "support/JsonText.h"
#include "support/Log.h"
#include "support/Paths.h"

namespace tarvo {
namespace {

using Json = nlohmann::json;

struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const Stamp&) const = default;
};

constexpr int kMaxSetAsideCopies = 1000;

// rename(2) that fails with EEXIST instead of replacing `to`.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a second name, then the first one goes.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

std::atomic<JsonFileDomain::SetAside> gSetAside{renameWithoutReplacing};

Stamp stampOf(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return Stamp{true, st.st_dev, st.st_ino, st.st_size,
               static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

enum class ReadOutcome { read, unreadable, tooLarge };

// The file's text without a tail of NUL bytes, read only while it stays within `cap` bytes.
ReadOutcome readText(const std::filesystem::path& file, std::size_t cap, std::string& text) {
  text.clear();
  fd::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return ReadOutcome::unreadable;
  char chunk[65536];
  // NUL bytes read since the last other byte: the file's tail, unless more text follows them.
  std::size_t nuls = 0;
  while (true) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadOutcome::unreadable;
    if (n == 0) break;
    const std::string_view got(chunk, static_cast<std::size_t>(n));
    const std::size_t last = got.find_last_not_of('\0');
    if (last == std::string_view::npos) {
      nuls += got.size();
      continue;
    }
    if (text.size() + nuls + last + 1 > cap) return ReadOutcome::tooLarge;
    text.append(nuls, '\0').append(got.substr(0, last + 1));
    nuls = got.size() - last - 1;
  }
  return ReadOutcome::read;
}

std::string serialize(const Json& object) {
  // Invalid UTF-8 from elsewhere is replaced rather than failing the whole write.
  return object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

struct JsonFileDomain::State {
  std::mutex mutex;
  std::filesystem::path file;
  Stamp stamp;
  bool loaded = false;
  bool unreadable = false;  // the file holds something that is not a JSON object we can use
  Json cache = Json::object();

  // Under `mutex`.
  void refresh() {
    Stamp now = stampOf(file);
    if (loaded && now == stamp) return;
    loaded = true;
    stamp = now;
    unreadable = false;
    cache = Json::object();
    if (!now.exists) return;
    std::string contents;
    switch (readText(file, kMaxBytes, contents)) {
      case ReadOutcome::read:
        break;
      case ReadOutcome::unreadable:
        TARVO_LOG(platform_prefs, file.filename().string(),
                  ": could not be read; its settings read as unset");
        unreadable = true;
        return;
      case ReadOutcome::tooLarge:
        TARVO_LOG(platform_prefs, file.filename().string(), ": larger than ", kMaxBytes, " bytes (", now.size,
                  "); its settings read as unset");
        unreadable = true;
        return;
    }
    if (jsontext::nestsDeeperThan(contents, kMaxNestingDepth)) {
      TARVO_LOG(platform_prefs, file.filename().string(), ": nested deeper than ", kMaxNestingDepth,
                " levels (", contents.size(), " bytes); its settings read as unset");
      unreadable = true;
      return;
    }
    Json parsed = Json::parse(contents, nullptr, false);
    if (parsed.is_object()) {
      cache = std::move(parsed);
    } else {
      // Only the size: the file may hold anything, the parser's message quotes it.
      TARVO_LOG(platform_prefs, file.filename().string(), ": not a JSON object (", contents.size(),
                " bytes); its settings read as unset");
      unreadable = true;
    }
  }

  // Under `mutex`. Writes `object` (an empty one removes the file); when the write fails the
  // cache keeps what the file holds, when it is refused over a damaged file, what was asked.
  // What became of a damaged file goes to `trouble`, for the owner once the lock is let go.
  bool write(const Json& object, std::optional<PreferenceTrouble>& trouble) {
    // Nothing of a damaged file is lost: unless it was set aside it stays as it is, and what was
    // asked holds for this run only.
    if (unreadable && stamp.exists) {
      trouble = keepUnreadableCopy();
      if (trouble->kind == PreferenceTrouble::Kind::cannotSave) {
        cache = object;
        return false;
      }
    }
    if (object.empty()) {
      if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        TARVO_LOG(platform_prefs, file.filename().string(), ": unlink failed, errno ", errno);
        return false;
      }
    } else {
      if (!paths::createPrivateDirectories(file.parent_path())) {
        TARVO_LOG(platform_prefs, "could not create the preferences folder");
        return false;
      }
      if (!paths::atomicWrite(file, serialize(object), 0600)) {
        TARVO_LOG(platform_prefs, file.filename().string(), ": atomic write failed");
        return false;
      }
    }
    cache = object;
    stamp = stampOf(file);
    loaded = true;
    unreadable = false;
    return true;
  }

  // A damaged file is set aside, not overwritten, so nothing in it is lost: as the first of
  // "<file>.unreadable", "<file>.unreadable-2", ... that is free, never over an earlier copy.
  PreferenceTrouble keepUnreadableCopy() {
    const std::string name = file.filename().string();
    PreferenceTrouble trouble{PreferenceTrouble::Kind::cannotSave, file.string(), {}, 0};
    for (int n = 1; n <= kMaxSetAsideCopies; ++n) {
      auto aside = file;
      aside += ".unreadable";
      if (n > 1) aside += "-" + std::to_string(n);
      trouble.copy = aside.string();
      if (gSetAside.load()(file, aside)) {
        std::fprintf(stderr, "Preferences: %s was not a usable JSON object; kept it as %s\n", file.c_str(),
                     aside.c_str());
        trouble.kind = PreferenceTrouble::Kind::keptAside;
        return trouble;
      }
      if (const int error = errno; error != EEXIST) {
        TARVO_LOG(platform_prefs, name, ": damaged, and setting it aside as ", aside.filename().string(),
                  " failed, errno ", error, "; left as it is, changes hold until the application quits");
        trouble.error = error;
        return trouble;
      }
    }
    TARVO_LOG(platform_prefs, name, ": damaged, and every name up to ", name, ".unreadable-",
              kMaxSetAsideCopies, " is taken; left as it is, changes hold until the application quits");
    return trouble;
  }

  PreferenceTroubleReports reports;
};

namespace {

// Runs `change` on the fresh cache under the file's lock and writes what it gives (nothing: no
// write, and true); a trouble the write met is reported after the lock is let go, so the owner's
// handler may use the domain.
template <typename Change>
bool writeChange(JsonFileDomain::State& s, Change change) {
  std::optional<PreferenceTrouble> trouble;
  bool written = true;
  {
    std::lock_guard lock(s.mutex);
    s.refresh();
    if (std::optional<Json> next = change(s.cache)) written = s.write(*next, trouble);
  }
  if (trouble) s.reports.report(*trouble);
  return written;
}

}  // namespace

JsonFileDomain::JsonFileDomain(std::string name) : name_(std::move(name)) {}

void JsonFileDomain::setSetAsideForTests(SetAside setAside) {
  gSetAside.store(setAside ? setAside : renameWithoutReplacing);
}

bool JsonFileDomain::isValidName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::filesystem::path JsonFileDomain::file() const {
  return paths::homePath("Library/Preferences") / (name_ + ".json");
}

namespace {

std::mutex gStatesMutex;
std::map<std::string, std::shared_ptr<JsonFileDomain::State>> gStates;

std::shared_ptr<JsonFileDomain::State> stateFor(const std::filesystem::path& file) {
  std::lock_guard lock(gStatesMutex);
  auto& slot = gStates[file.string()];
  if (!slot) {
    slot = std::make_shared<JsonFileDomain::State>();
    slot->file = file;
  }
  return slot;
}

}  // namespace

std::shared_ptr<JsonFileDomain::State> JsonFileDomain::state() const {
  if (!isValidName(name_)) return nullptr;
  return stateFor(file());
}

std::optional<Json> JsonFileDomain::value(std::string_view key) {
  auto s = state();
  if (!s) return std::nullopt;
  std::lock_guard lock(s->mutex);
  s->refresh();
  auto it = s->cache.find(key);
  if (it == s->cache.end()) return std::nullopt;
  return *it;
}

bool JsonFileDomain::set(std::string_view key, const Json& value) {
  auto s = state();
  if (!s) return false;
  return writeChange(*s, [&](const Json& cache) -> std::optional<Json> {
    Json next = cache;
    next[std::string(key)] = value;
    return next;
  });
}

bool JsonFileDomain::remove(std::string_view key) {
  auto s = state();
  if (!s) return false;
  return writeChange(*s, [&](const Json& cache) -> std::optional<Json> {
    auto it = cache.find(key);
    if (it == cache.end()) return std::nullopt;
    Json next = cache;
    next.erase(std::string(key));
    return next;
  });
}

Json JsonFileDomain::all() {
  auto s = state();
  if (!s) return Json::object();
  std::lock_guard lock(s->mutex);
  s->refresh();
  return s->cache;
}

bool JsonFileDomain::replaceAll(const Json& object) {
  if (!object.is_object()) return false;
  auto s = state();
  if (!s) return false;
  return writeChange(*s, [&](const Json&) -> std::optional<Json> { return object; });
}

bool JsonFileDomain::removeDomain() {
  auto s = state();
  if (!s) return false;
  return writeChange(*s, [](const Json&) -> std::optional<Json> { return Json::object(); });
}

void JsonFileDomain::onTrouble(PreferenceTroubleHandler handler) {
  if (auto s = state()) s->reports.listen(std::move(handler));
}

namespace prefs {

Json encodeData(const Bytes& bytes) {
  return Json{{"$data", base64::encode(bytes)}};
}

std::optional<Bytes> decodeData(const Json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto it = value.find("$data");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return base64::decode(it->get_ref<const std::string&>());
}

}  // namespace prefs

}  // namespace tarvo
