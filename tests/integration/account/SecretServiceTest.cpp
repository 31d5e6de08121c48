// The secrets backend and the Keychain store against the real Secret Service of the headless
// desktop (gnome-keyring with an unlocked "login" collection).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/KeychainStore.h"
#include "core/SessionStores.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "support/testing/CommandOutput.h"

namespace tarvo {
namespace {

// Unique per test, so a test never sees another test's items.
std::string uniqueService(const std::string& name) {
  // The process id keeps runs apart and the counter keeps calls apart, so two calls with one name
  // still differ: in process 4321, asking for "apart" twice could give
  // "com.tarvoai.test.apart.4321.1" and then "com.tarvoai.test.apart.4321.2".
  static int counter = 0;
  return "com.tarvoai.test." + name + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
}

// A D-Bus call on the session bus, with a bound; the reply or none.
GVariant* callSecretService(const char* path, const char* interface, const char* method, GVariant* args,
                            const char* replyType) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    // A failure here marks the running test as failed but does not stop it, so callers have to
    // check for null before unpacking.
    ADD_FAILURE() << "no session bus: " << (error ? error->message : "?");
    if (error) g_error_free(error);
    return nullptr;
  }
  // The call consumes the floating `args`, which is why callers build them inline and do not unref
  // them. When `replyType` is given, GDBus turns a reply of another signature into an error, so
  // callers can unpack with a fixed format. The service is not started for this call, and the wait
  // ends after 5000 ms.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, args,
                                                replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
  if (!reply) {
    ADD_FAILURE() << method << " failed: " << (error ? error->message : "?");
    if (error) g_error_free(error);
  }
  // This drops just the reference taken above on the shared session connection. The reply is
  // independent of it and belongs to the caller, who must unref it.
  g_object_unref(bus);
  return reply;
}

std::string defaultCollectionPath() {
  GVariant* reply = callSecretService("/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                      "ReadAlias", g_variant_new("(s)", "default"), "(o)");
  if (!reply) return {};
  const gchar* path = nullptr;
  // `&o` borrows the path from inside the reply instead of copying it, so the string has to be
  // copied before the unref.
  g_variant_get(reply, "(&o)", &path);
  std::string result = path;
  g_variant_unref(reply);
  return result;
}

// Locks the default collection through the service's own Lock method (no password needed).
void lockDefaultCollection() {
  std::string path = defaultCollectionPath();
  ASSERT_FALSE(path.empty());
  // `^ao` reads a null-terminated array of path strings, hence the closing nullptr.
  const gchar* paths[] = {path.c_str(), nullptr};
  GVariant* reply = callSecretService("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                                      g_variant_new("(^ao)", paths), "(aoo)");
  // Only the arrival of a reply of the right shape is checked here; that the lock took hold shows
  // in the statuses the locked test expects afterwards.
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
}

// The process behind the Secret Service's bus name.
std::optional<std::uint32_t> secretServicePid() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  // The question goes to the bus daemon itself, which knows the process owning each name, so the
  // Secret Service does not have to answer. Failure gives nullopt without failing the test; the
  // caller asserts on it.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::uint32_t pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return pid;
}

// What secret-tool (another libsecret client, matching by attributes only) finds.
std::optional<std::string> secretToolLookup(const std::string& service, const std::string& account) {
  // Both values are placed between single quotes in a shell command, so they must not contain one
  // themselves.
  std::string command = "secret-tool lookup service '" + service + "' account '" + account + "' 2>/dev/null";
  return tarvo::testing::commandOutput(command);
}

void requireDesktop() {
  // Outside the headless desktop this test cannot run; it must fail, not skip.
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside scripts/with-desktop";
  // An ordinary login session has a bus address too. Without this second condition the tests below
  // could lock the default collection and kill the keyring daemon of a user's own session.
  ASSERT_NE(std::getenv("TARVO_DESKTOP_DIR"), nullptr) << "run inside scripts/with-desktop";
}

class SecretServiceTest : public ::testing::Test {
 protected:
  // A fatal failure during SetUp keeps googletest from running the test body, so nothing touches a
  // keyring when the desktop is absent.
  void SetUp() override { requireDesktop(); }
  std::shared_ptr<LibsecretStore> secrets = std::make_shared<LibsecretStore>();
};

TEST_F(SecretServiceTest, WriteReadUpdateDelete) {
  std::string service = uniqueService("cycle");
  LibsecretStore& s = *secrets;
  EXPECT_EQ(s.presence(service, "alice"), secret_status::itemNotFound);
  EXPECT_EQ(s.read(service, "alice").status, secret_status::itemNotFound);

  EXPECT_EQ(s.write(service, "alice", "first"), secret_status::success);
  EXPECT_EQ(s.presence(service, "alice"), secret_status::success);
  SecretReadResult r = s.read(service, "alice");
  EXPECT_EQ(r.status, secret_status::success);
  EXPECT_EQ(r.value, "first");

  // Writing to an existing service and account replaces the value instead of being refused as a
  // duplicate.
  EXPECT_EQ(s.write(service, "alice", "second"), secret_status::success);
  EXPECT_EQ(s.read(service, "alice").value, "second");

  EXPECT_EQ(s.remove(service, "alice"), secret_status::success);
  // The backend reports a repeated removal as itemNotFound, whereas KeychainStore::remove answers
  // true for it.
  EXPECT_EQ(s.remove(service, "alice"), secret_status::itemNotFound);
  EXPECT_EQ(s.read(service, "alice").status, secret_status::itemNotFound);
  EXPECT_EQ(s.presence(service, "alice"), secret_status::itemNotFound);
}

TEST_F(SecretServiceTest, ItemsAreKeptApartByServiceAndByAccount) {
  std::string first = uniqueService("apart");
  std::string second = uniqueService("apart");
  ASSERT_EQ(secrets->write(first, "bob", "one"), secret_status::success);
  ASSERT_EQ(secrets->write(second, "bob", "two"), secret_status::success);
  ASSERT_EQ(secrets->write(first, "carol", "three"), secret_status::success);

  EXPECT_EQ(secrets->read(first, "bob").value, "one");
  EXPECT_EQ(secrets->read(second, "bob").value, "two");
  EXPECT_EQ(secrets->read(first, "carol").value, "three");
  // Three of the four service and account pairs were written. A lookup matching on just one of the
  // two attributes would wrongly find something for this fourth pair.
  EXPECT_EQ(secrets->read(second, "carol").status, secret_status::itemNotFound);

  // The two items left each share one attribute with the removed one, so a removal that matched
  // too broadly would take one of them along.
  ASSERT_EQ(secrets->remove(first, "bob"), secret_status::success);
  EXPECT_EQ(secrets->read(second, "bob").value, "two");
  EXPECT_EQ(secrets->read(first, "carol").value, "three");
  secrets->remove(second, "bob");
  secrets->remove(first, "carol");
}

TEST_F(SecretServiceTest, NonAsciiValueAndAccountRoundTrip) {
  std::string service = uniqueService("utf8");
  // The text mixes UTF-8 sequences of two, three and four bytes. A hex escape swallows every hex
  // digit after it, so when editing, split the literal if a letter from a to f or a digit has to
  // follow an escape.
  const std::string value = "P\xC3\xA4ssw\xC3\xB6rd \xE2\x9C\x93 \xF0\x9F\x94\x91 \xE6\x97\xA5\xE6\x9C\xAC";
  const std::string account = "j\xC3\xBCrgen";
  KeychainStore store(service, account, secrets);
  ASSERT_TRUE(store.write(value));
  EXPECT_EQ(store.read(), KeychainRead::value(value));
  EXPECT_EQ(store.presence(), KeychainPresence::present());
  EXPECT_TRUE(store.remove());
  // Removing an absent item counts as success at this level, so callers need not look first.
  EXPECT_TRUE(store.remove());
  EXPECT_EQ(store.read(), KeychainRead::missing());
  EXPECT_EQ(store.presence(), KeychainPresence::absent());
}

TEST_F(SecretServiceTest, ItemsCarryOnlyServiceAndAccountForOtherClients) {
  std::string service = uniqueService("attrs");
  ASSERT_EQ(secrets->write(service, "dave", "visible"), secret_status::success);
  // The lookup runs in another process, so the value must have reached the service itself, stored
  // under attributes named "service" and "account".
  EXPECT_EQ(secretToolLookup(service, "dave"), std::optional<std::string>("visible"));
  secrets->remove(service, "dave");
}

TEST_F(SecretServiceTest, BytesThatAreNotUtf8ReadAsMissingThroughTheKeychainStore) {
  std::string service = uniqueService("bytes");
  // The bytes 0xFF and 0xFE cannot occur in UTF-8. The backend hands them back unchanged; the
  // refusal to treat them as text comes from KeychainStore.
  ASSERT_EQ(secrets->write(service, "erin", std::string("\xFF\xFE\x80", 3)), secret_status::success);
  EXPECT_EQ(secrets->read(service, "erin").value, std::string("\xFF\xFE\x80", 3));
  KeychainStore store(service, "erin", secrets);
  EXPECT_EQ(store.read(), KeychainRead::missing());
  // Such an item may be overwritten.
  EXPECT_TRUE(store.write("clean"));
  EXPECT_EQ(store.read(), KeychainRead::value("clean"));
  store.remove();
}

TEST_F(SecretServiceTest, SessionRecordRoundTripsThroughTheRealService) {
  std::string service = uniqueService("session");
  KeychainSessionStore sessions(KeychainStore(service, "frank", secrets));
  EXPECT_EQ(sessions.load(), SessionLoad::signedOut());
  // The last field is left empty on purpose of comparison: the equality below also requires an
  // absent optional to come back absent.
  Session session{"refresh", "access", "device", "Frank Zappa", std::nullopt};
  ASSERT_TRUE(sessions.save(session));
  EXPECT_EQ(sessions.load(), SessionLoad::signedIn(session));
  EXPECT_TRUE(sessions.remove());
  EXPECT_EQ(sessions.load(), SessionLoad::signedOut());
}

TEST_F(SecretServiceTest, CallsFromManyThreadsAtOnceAllSucceed) {
  std::string service = uniqueService("threads");
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  // Each thread counts in its own element of a vector that is not resized, so no lock is needed,
  // and a mismatch shows which thread failed.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string account = "user" + std::to_string(t);
      for (int i = 0; i < 4; ++i) {
        // Values name their thread and round, such as "user2-3", so a read that got another
        // thread's item or an earlier round's value is counted as a failure.
        std::string value = account + "-" + std::to_string(i);
        if (secrets->write(service, account, value) != secret_status::success) ++failures[t];
        if (secrets->read(service, account).value != value) ++failures[t];
      }
      if (secrets->remove(service, account) != secret_status::success) ++failures[t];
    });
  }
  // All threads must have ended before the counts are read, and before the locals they capture by
  // reference go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

// A bus on which no Secret Service answers: a child process that looks for the service under a
// name nobody owns. Every operation fails with notAvailable; nothing reads as missing.
TEST(SecretServiceAbsentTest, NoServiceOnTheBusIsAFailureNotMissing) {
  requireDesktop();
  // The threadsafe style runs the test binary afresh for each probe instead of continuing in a
  // bare fork. Earlier tests leave GLib threads behind, and a forked copy could inherit locks
  // those threads held.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto probe = [](int which) {
    // This runs in the death test's child, so the changed name does not reach the tests that need
    // the real service. It is set before the child creates its first store.
    setenv("SECRET_SERVICE_BUS_NAME", "org.freedesktop.secrets.absent.tarvo", 1);
    LibsecretStore secrets;
    std::int32_t status = 0;
    switch (which) {
      case 0:
        status = secrets.read("com.tarvoai.test.absent", "x").status;
        break;
      case 1:
        status = secrets.write("com.tarvoai.test.absent", "x", "v");
        break;
      case 2:
        status = secrets.remove("com.tarvoai.test.absent", "x");
        break;
      default:
        status = secrets.presence("com.tarvoai.test.absent", "x");
        break;
    }
    KeychainStore store("com.tarvoai.test.absent", "x", std::make_shared<LibsecretStore>());
    bool keychainFailure = store.read() == KeychainRead::failure(secret_status::notAvailable);
    // The verdict travels as the exit code: 0 only if both the backend and KeychainStore reported
    // notAvailable. A read answering itemNotFound, for example, exits with 1 and fails the
    // expectation. `_Exit` skips static destructors and exit handlers.
    std::_Exit(status == secret_status::notAvailable && keychainFailure ? 0 : 1);
  };
  for (int which = 0; which < 4; ++which) {
    EXPECT_EXIT(probe(which), ::testing::ExitedWithCode(0), "") << "operation " << which;
  }
}

// These change the desktop for good (a locked collection stays locked; the stopped daemon comes
// back locked), so they are declared last and run after every other test of this file.
TEST(SecretServiceLockedTest, ALockedCollectionIsAFailureNeverMissing) {
  requireDesktop();
  auto secrets = std::make_shared<LibsecretStore>();
  std::string service = uniqueService("locked");
  // Both items have to be stored before the lock, since writes are refused afterwards.
  ASSERT_EQ(secrets->write(service, "gina", "kept"), secret_status::success);
  KeychainSessionStore sessions(KeychainStore(uniqueService("locked-session"), "gina", secrets));
  ASSERT_TRUE(sessions.save(Session{"r", "a", "d", std::nullopt, std::nullopt}));

  lockDefaultCollection();

  EXPECT_EQ(secrets->read(service, "gina").status, secret_status::interactionNotAllowed);
  // Nothing was ever written for "nobody", yet the answer is not itemNotFound: while the
  // collection is locked, absence is not reported as a fact.
  EXPECT_EQ(secrets->read(service, "nobody").status, secret_status::interactionNotAllowed);
  EXPECT_EQ(secrets->write(service, "gina", "changed"), secret_status::interactionNotAllowed);
  EXPECT_EQ(secrets->write(service, "new", "value"), secret_status::interactionNotAllowed);
  EXPECT_EQ(secrets->remove(service, "gina"), secret_status::interactionNotAllowed);
  EXPECT_EQ(secrets->presence(service, "nobody"), secret_status::interactionNotAllowed);
  // Presence needs no secret: a locked item still shows.
  EXPECT_EQ(secrets->presence(service, "gina"), secret_status::success);

  KeychainStore store(service, "gina", secrets);
  EXPECT_EQ(store.read(), KeychainRead::failure(secret_status::interactionNotAllowed));
  EXPECT_FALSE(store.write("changed"));
  EXPECT_FALSE(store.remove());
  // A locked keyring must stay distinct from signedOut, which is what an absent record loads as;
  // otherwise a stored session would look as if it had ended.
  EXPECT_EQ(sessions.load(), SessionLoad::unreadable(secret_status::interactionNotAllowed));
}

TEST(SecretServiceStoppedTest, AStoppedServiceIsAFailureNeverMissing) {
  requireDesktop();
  auto secrets = std::make_shared<LibsecretStore>();
  std::string service = uniqueService("stopped");
  // The process id has to be fetched while the service still owns its bus name.
  std::optional<std::uint32_t> pid = secretServicePid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(kill(pid_t(*pid), SIGKILL), 0);
  // The bus may start the daemon again on the next call; it then finds its keyring locked.
  SecretReadResult read = secrets->read(service, "hank");
  // The exact status depends on whether the bus has restarted the daemon, so the test only rules
  // out the two wrong answers. "hank" has no item, which makes itemNotFound the tempting one.
  EXPECT_NE(read.status, secret_status::success);
  EXPECT_NE(read.status, secret_status::itemNotFound);
  KeychainStore store(service, "hank", secrets);
  KeychainRead keychainRead = store.read();
  EXPECT_TRUE(keychainRead.isFailure()) << "status " << keychainRead.status();
}

}  // namespace
}  // namespace tarvo
