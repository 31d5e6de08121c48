#include "platform/secrets/linux/LibsecretStore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/Log.h"

namespace tarvo {
namespace {

// ---- a Secret Service proxy that refuses every prompt --------------------------------------------
// libsecret runs the service's prompts through these class methods. Unlocking a collection,
// creating one or confirming a change would put a window in front of the user from a background
// call; refusing here turns every such case into interactionNotAllowed instead.

GQuark promptRefusedQuark() {
  return g_quark_from_static_string("tarvo-secret-prompt-refused");
}

struct QuietService {
  SecretService parent;
};
struct QuietServiceClass {
  SecretServiceClass parentClass;
};

GVariant* refusePromptSync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*,
                           GError** error) {
  g_set_error_literal(error, promptRefusedQuark(), 1, "prompt refused");
  return nullptr;
}

void refusePromptAsync(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable*,
                       GAsyncReadyCallback callback, gpointer userData) {
  GTask* task = g_task_new(self, nullptr, callback, userData);
  g_task_return_new_error(task, promptRefusedQuark(), 1, "prompt refused");
  g_object_unref(task);
}

GVariant* refusePromptFinish(SecretService*, GAsyncResult* result, GError** error) {
  return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

void quietServiceClassInit(gpointer klass, gpointer) {
  auto* serviceClass = static_cast<SecretServiceClass*>(klass);
  serviceClass->prompt_sync = refusePromptSync;
  serviceClass->prompt_async = refusePromptAsync;
  serviceClass->prompt_finish = refusePromptFinish;
}

GType quietServiceType() {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    GType t = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, g_intern_static_string("TarvoQuietSecretService"), sizeof(QuietServiceClass),
        quietServiceClassInit, sizeof(QuietService), nullptr, GTypeFlags(0));
    g_once_init_leave(&type, t);
  }
  return type;
}

// ---- small owners ---------------------------------------------------------------------------------

template <typename T>
struct GObjectPtr {
  T* p = nullptr;
  GObjectPtr() = default;
  explicit GObjectPtr(T* ptr) : p(ptr) {}
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }
  void reset() {
    if (p) g_object_unref(p);
    p = nullptr;
  }
  T* get() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

struct ErrorPtr {
  GError* e = nullptr;
  ~ErrorPtr() {
    if (e) g_error_free(e);
  }
  GError** out() { return &e; }
};

struct ItemList {
  GList* list = nullptr;
  ~ItemList() { g_list_free_full(list, g_object_unref); }
};

struct Attributes {
  GHashTable* table;
  Attributes(const std::string& service, const std::string& account)
      : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
};

// Matches items by these two attributes only, whoever wrote them.
const SecretSchema& schema() {
  static const SecretSchema s = {"com.tarvoai.Secret",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return s;
}

// Cancels the operation's GCancellable once the bound has passed.
class Watchdog {
 public:
  Watchdog(GCancellable* cancellable, std::chrono::milliseconds bound) : cancellable_(cancellable) {
    g_object_ref(cancellable_);
    thread_ = std::thread([this, bound] {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, bound, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
    g_object_unref(cancellable_);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

std::int32_t statusOf(const GError* error) {
  // Domain and code only: the error's text is the service's own and may name the item.
  if (!error) {
    TARVO_LOG(platform_secrets, "Secret Service call failed without an error");
    return secret_status::internalError;
  }
  TARVO_LOG(platform_secrets, "Secret Service error ", g_quark_to_string(error->domain), " ", error->code);
  if (error->domain == promptRefusedQuark()) return secret_status::interactionNotAllowed;
  if (error->domain == SECRET_ERROR) {
    switch (error->code) {
      case SECRET_ERROR_IS_LOCKED:
        return secret_status::interactionNotAllowed;
      case SECRET_ERROR_NO_SUCH_OBJECT:
        return secret_status::itemNotFound;
      default:
        return secret_status::internalError;
    }
  }
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      case G_DBUS_ERROR_UNKNOWN_METHOD:
      case G_DBUS_ERROR_UNKNOWN_OBJECT:
      case G_DBUS_ERROR_UNKNOWN_INTERFACE:
        return secret_status::notAvailable;
      default:
        return secret_status::internalError;
    }
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      // Our bound passed: the service did not answer in time.
      case G_IO_ERROR_CANCELLED:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_CLOSED:
      case G_IO_ERROR_NOT_FOUND:
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return secret_status::notAvailable;
      default:
        break;
    }
    // A D-Bus error name GLib does not know, e.g. org.freedesktop.Secret.Error.IsLocked from an
    // implementation libsecret does not map.
    if (g_dbus_error_is_remote_error(error)) {
      gchar* name = g_dbus_error_get_remote_error(error);
      std::string remote = name ? name : "";
      g_free(name);
      if (remote == "org.freedesktop.Secret.Error.IsLocked") return secret_status::interactionNotAllowed;
      if (remote == "org.freedesktop.Secret.Error.NoSuchObject") return secret_status::itemNotFound;
    }
  }
  return secret_status::internalError;
}

// Whether a session bus is there to connect to, so that GLib is never left to start one of its own
// (dbus-launch), which would outlive us.
bool sessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool usableText(std::string_view s) {
  return s.find('\0') == std::string_view::npos && g_utf8_validate(s.data(), gssize(s.size()), nullptr);
}

// One proxy (and one transfer session with the service) for the whole process: the service keeps
// a session per open until the connection closes, so opening one per call would pile them up.
class ServiceCache {
 public:
  // A new reference, or none with the failure status. `fresh` tells whether it was just opened.
  static SecretService* get(GCancellable* cancellable, std::int32_t& status, bool& fresh) {
    {
      std::lock_guard lock(mutex());
      if (cached()) {
        fresh = false;
        status = secret_status::success;
        return static_cast<SecretService*>(g_object_ref(cached()));
      }
    }
    fresh = true;
    if (!sessionBusConfigured()) {
      status = secret_status::notAvailable;
      return nullptr;
    }
    ErrorPtr error;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, error.out());
    if (!bus) {
      status = secret_status::notAvailable;
      return nullptr;
    }
    // The shared connection would otherwise end the whole process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    auto* opened = secret_service_open_sync(quietServiceType(), nullptr, SECRET_SERVICE_OPEN_SESSION,
                                            cancellable, error.out());
    if (!opened) {
      status = statusOf(error.e);
      return nullptr;
    }
    status = secret_status::success;
    std::lock_guard lock(mutex());
    if (cached()) {
      // Another thread got there first; keep one.
      g_object_unref(opened);
      fresh = false;
      return static_cast<SecretService*>(g_object_ref(cached()));
    }
    cached() = static_cast<SecretService*>(g_object_ref(opened));
    return opened;
  }

  // Forgets `which` when it is still the cached proxy (the service went away or restarted).
  static void drop(SecretService* which) {
    SecretService* old = nullptr;
    {
      std::lock_guard lock(mutex());
      if (cached() == which) std::swap(old, cached());
    }
    if (old) g_object_unref(old);
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static SecretService*& cached() {
    static SecretService* service = nullptr;
    return service;
  }
};

// One operation against the service: its time bound, and one fresh attempt when the cached
// proxy turns out to be stale.
class Operation {
 public:
  explicit Operation(std::chrono::milliseconds bound)
      : cancellable_(g_cancellable_new()), watchdog_(cancellable_.get(), bound) {}

  template <typename Body>
  SecretReadResult run(Body body) {
    SecretReadResult result = attempt(body);
    if (!fresh_ && staleSign(result.status) && !g_cancellable_is_cancelled(cancellable_.get())) {
      ServiceCache::drop(service_.get());
      result = attempt(body);
    }
    if (staleSign(result.status) && service_) ServiceCache::drop(service_.get());
    return result;
  }

  SecretService* service() const { return service_.get(); }
  GCancellable* cancellable() const { return cancellable_.get(); }

  // Every item with these attributes, locked or not (never unlocking anything).
  std::int32_t search(const std::string& service, const std::string& account, ItemList& out) {
    Attributes attributes(service, account);
    ErrorPtr error;
    out.list = secret_service_search_sync(service_.get(), &schema(), attributes.table, SECRET_SEARCH_ALL,
                                          cancellable_.get(), error.out());
    if (error.e) return statusOf(error.e);
    return secret_status::success;
  }

  // The collection new items go to; none when no default is set.
  std::int32_t defaultCollection(GObjectPtr<SecretCollection>& out) {
    ErrorPtr error;
    out.p = secret_collection_for_alias_sync(service_.get(), SECRET_COLLECTION_DEFAULT,
                                             SECRET_COLLECTION_NONE, cancellable_.get(), error.out());
    if (error.e) return statusOf(error.e);
    return secret_status::success;
  }

  // For a search that found nothing: itemNotFound, unless the default collection is locked and
  // so may hide the item, which makes the answer unknown.
  std::int32_t nothingFound() {
    GObjectPtr<SecretCollection> collection;
    std::int32_t status = defaultCollection(collection);
    if (status != secret_status::success) return status;
    if (collection && secret_collection_get_locked(collection.get()))
      return secret_status::interactionNotAllowed;
    return secret_status::itemNotFound;
  }

 private:
  static bool staleSign(std::int32_t status) {
    return status == secret_status::notAvailable || status == secret_status::internalError;
  }

  template <typename Body>
  SecretReadResult attempt(Body& body) {
    service_.reset();
    std::int32_t status = secret_status::internalError;
    service_.p = ServiceCache::get(cancellable_.get(), status, fresh_);
    if (!service_) return {status, {}};
    return body(*this);
  }

  GObjectPtr<GCancellable> cancellable_;
  Watchdog watchdog_;
  GObjectPtr<SecretService> service_;
  bool fresh_ = false;
};

SecretReadResult statusOnly(std::int32_t status) {
  return {status, {}};
}

SecretReadResult readItem(Operation& op, const std::string& service, const std::string& account) {
  ItemList items;
  std::int32_t status = op.search(service, account, items);
  if (status != secret_status::success) return statusOnly(status);
  if (!items.list) return statusOnly(op.nothingFound());
  for (GList* l = items.list; l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) continue;
    ErrorPtr error;
    if (!secret_item_load_secret_sync(item, op.cancellable(), error.out()))
      return statusOnly(statusOf(error.e));
    SecretValue* value = secret_item_get_secret(item);
    if (!value) return statusOnly(secret_status::interactionNotAllowed);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    SecretReadResult result{secret_status::success, std::string(bytes ? bytes : "", bytes ? length : 0)};
    secret_value_unref(value);
    return result;
  }
  // Every copy is locked.
  return statusOnly(secret_status::interactionNotAllowed);
}

std::int32_t writeItem(Operation& op, const std::string& service, const std::string& account,
                       std::string_view text) {
  ItemList items;
  std::int32_t status = op.search(service, account, items);
  if (status != secret_status::success) return status;

  SecretValue* value = secret_value_new(text.data(), gssize(text.size()), "text/plain");
  struct ValueRef {
    SecretValue* v;
    ~ValueRef() { secret_value_unref(v); }
  } valueRef{value};

  if (items.list) {
    // Replace the value of every copy, so that no later read finds an old one; a locked copy
    // means the change cannot be made as a whole.
    for (GList* l = items.list; l; l = l->next)
      if (secret_item_get_locked(static_cast<SecretItem*>(l->data)))
        return secret_status::interactionNotAllowed;
    for (GList* l = items.list; l; l = l->next) {
      ErrorPtr error;
      if (!secret_item_set_secret_sync(static_cast<SecretItem*>(l->data), value, op.cancellable(),
                                       error.out()))
        return statusOf(error.e);
    }
    return secret_status::success;
  }

  GObjectPtr<SecretCollection> collection;
  status = op.defaultCollection(collection);
  if (status != secret_status::success) return status;
  // Making a collection needs the user; so does unlocking one.
  if (!collection || secret_collection_get_locked(collection.get()))
    return secret_status::interactionNotAllowed;
  Attributes attributes(service, account);
  std::string label = service + " (" + account + ")";
  ErrorPtr error;
  GObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), &schema(), attributes.table,
                                                         label.c_str(), value, SECRET_ITEM_CREATE_REPLACE,
                                                         op.cancellable(), error.out()));
  if (!created) return statusOf(error.e);
  return secret_status::success;
}

std::int32_t removeItems(Operation& op, const std::string& service, const std::string& account) {
  ItemList items;
  std::int32_t status = op.search(service, account, items);
  if (status != secret_status::success) return status;
  if (!items.list) return op.nothingFound();
  for (GList* l = items.list; l; l = l->next)
    if (secret_item_get_locked(static_cast<SecretItem*>(l->data)))
      return secret_status::interactionNotAllowed;
  for (GList* l = items.list; l; l = l->next) {
    ErrorPtr error;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(l->data), op.cancellable(), error.out())) {
      std::int32_t failed = statusOf(error.e);
      // Gone in the meantime is what we wanted.
      if (failed != secret_status::itemNotFound) return failed;
    }
  }
  return secret_status::success;
}

std::int32_t itemPresence(Operation& op, const std::string& service, const std::string& account) {
  ItemList items;
  std::int32_t status = op.search(service, account, items);
  if (status != secret_status::success) return status;
  return items.list ? secret_status::success : op.nothingFound();
}

}  // namespace

SecretReadResult LibsecretStore::read(std::string_view serviceName, std::string_view accountName) {
  if (!usableText(serviceName) || !usableText(accountName)) return statusOnly(secret_status::internalError);
  std::string service(serviceName), account(accountName);
  return Operation(timeout_).run([&](Operation& op) { return readItem(op, service, account); });
}

std::int32_t LibsecretStore::write(std::string_view serviceName, std::string_view accountName,
                                   std::string_view text) {
  if (!usableText(serviceName) || !usableText(accountName)) return secret_status::internalError;
  std::string service(serviceName), account(accountName);
  return Operation(timeout_)
      .run([&](Operation& op) { return statusOnly(writeItem(op, service, account, text)); })
      .status;
}

std::int32_t LibsecretStore::remove(std::string_view serviceName, std::string_view accountName) {
  if (!usableText(serviceName) || !usableText(accountName)) return secret_status::internalError;
  std::string service(serviceName), account(accountName);
  return Operation(timeout_)
      .run([&](Operation& op) { return statusOnly(removeItems(op, service, account)); })
      .status;
}

std::int32_t LibsecretStore::presence(std::string_view serviceName, std::string_view accountName) {
  if (!usableText(serviceName) || !usableText(accountName)) return secret_status::internalError;
  std::string service(serviceName), account(accountName);
  return Operation(timeout_)
      .run([&](Operation& op) { return statusOnly(itemPresence(op, service, account)); })
      .status;
}

}  // namespace tarvo
