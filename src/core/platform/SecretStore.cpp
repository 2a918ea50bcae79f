/*
 * Implements the password store three ways: static helpers that decide what a settings file keeps
 * and what the keyring keeps, a libsecret store, and an in-memory store whose availability and
 * writes tests can switch off. The libsecret store first checks, under its mutex, that a Secret
 * Service answers on the session bus, and caches a positive answer. Each lookup, store or remove
 * then makes one synchronous libsecret call, which a Watchdog thread cancels after the timeout. A
 * closed-connection error clears both the cache and libsecret's connection, so the next call
 * checks again.
 */
#include "platform/SecretStore.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <thread>

// Only host and port form the key, so for host "proxy" and port 3128 the key is
// "system-proxy/proxy:3128"; different users of one proxy share one entry.
std::string SecretStore::systemProxyKey(const std::string& host, int port) {
  return "system-proxy/" + host + ":" + std::to_string(port);
}

std::string SecretStore::passwordForFile(SecretStore* store, const std::string& key,
                                         const std::string& password) {
  // Without a usable keyring the file keeps the password itself. An empty password removes the
  // keyring entry instead of storing "". Example: "abc" stored in the keyring returns "", so the
  // file holds none; a refused write returns "abc" for the file.
  if (!store || !store->available()) return password;
  const bool kept = password.empty() ? store->remove(key) : store->store(key, password);
  return kept ? std::string() : password;
}

std::optional<std::string> SecretStore::passwordFromKeyring(SecretStore* store,
                                                            const std::string& key,
                                                            const std::string& filePassword) {
  // A password still in the file wins over the keyring, and nullopt tells the caller to use it;
  // only an empty file password leads to a lookup.
  if (!filePassword.empty() || !store || !store->available()) return std::nullopt;
  return store->lookup(key);
}

namespace {

// Every entry carries this fixed service attribute; together with the key as the account
// attribute, it finds one secret.
const char* const kService = "tessara";

// A locked keyring may ask the user through a prompt; give up rather than hang a worker.
constexpr auto kOperationTimeout = std::chrono::seconds(30);

const SecretSchema* schema() {
  // The schema is built once and lives for the process, because libsecret calls receive only its
  // address. Renaming the attributes would stop lookups from finding entries already stored under
  // them.
  static const SecretSchema kSchema = {
      "org.tessara.Password",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},  // end of the list
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &kSchema;
}

// These deleters let unique_ptr release GObjects and GErrors on every return path.
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Cancels `cancellable` when the operation outlives kOperationTimeout.
class Watchdog {
 public:
  // Each operation gets its own cancellable and a thread that waits up to kOperationTimeout. The
  // predicate on done_ covers a destructor that runs before the thread starts waiting: the thread
  // then exits at once instead of waiting the full 30 seconds.
  Watchdog() : cancellable_(g_cancellable_new()) {
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, kOperationTimeout, [this] { return done_; })) {
        // Cancelling makes the blocked libsecret call return with an error, so the operation ends
        // as a failure and does not hang.
        g_cancellable_cancel(cancellable_.get());
      }
    });
  }
  // done_ is set under the lock before notifying, so the waiting thread cannot miss it. The join
  // ensures the thread no longer touches the cancellable when the members are destroyed.
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  GCancellable* get() { return cancellable_.get(); }

 private:
  std::unique_ptr<GCancellable, GObjectUnref> cancellable_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

bool SecretServiceStore::available() {
  // The mutex is held through the whole check, so concurrent callers wait for one answer. Only a
  // positive answer is cached; after a negative one, each call checks again, and each bus call can
  // cost up to timeoutMs_.
  std::lock_guard lock(mutex_);
  if (known_available_) return true;
  // Without a session bus address GIO would try to autolaunch a bus; there is none to ask.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return false;

  // A private connection, so that a dead bus or a missing service costs at most the timeout
  // and the shared connection libsecret uses is not disturbed.
  GError* raw = nullptr;
  std::unique_ptr<GDBusConnection, GObjectUnref> connection(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  ErrorPtr error(raw);
  // A bus that cannot be reached leaves connection null; ErrorPtr frees the error.
  if (!connection) return false;

  // Ping starts an activatable service too.
  raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMs_,
      nullptr, &raw);
  error.reset(raw);
  // No reply means no service answered within timeoutMs_. The private connection is closed on both
  // paths, so it does not linger until its last reference goes.
  if (reply == nullptr) {
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return false;
  }
  g_variant_unref(reply);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  known_available_ = true;
  return true;
}

void SecretServiceStore::noteFailure(const GError* error) {
  // libsecret keeps its connection to the service for the whole process; when the bus or the
  // keyring daemon went away, drop it so that the next call looks for a service afresh.
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) {
    // Other errors, including a cancel by the watchdog, leave the cached availability as it is.
    secret_service_disconnect();
    std::lock_guard lock(mutex_);
    known_available_ = false;
  }
}

std::optional<std::string> SecretServiceStore::lookup(const std::string& key) {
  // Each operation starts with available(), so after a closed-connection error the next call
  // checks the bus again before using libsecret.
  if (!available()) return std::nullopt;
  Watchdog watchdog;
  GError* raw = nullptr;
  gchar* found = secret_password_lookup_sync(schema(), watchdog.get(), &raw, "service", kService,
                                             "account", key.c_str(), nullptr);
  ErrorPtr error(raw);
  // noteFailure only reads the error; ErrorPtr still owns it and frees it when the function
  // returns.
  noteFailure(raw);
  // A null result covers no entry as well as a failed or cancelled call; callers cannot tell them
  // apart.
  if (found == nullptr) return std::nullopt;
  std::string secret(found);
  secret_password_free(found);  // wipes the copy libsecret kept
  return secret;
}

bool SecretServiceStore::store(const std::string& key, const std::string& secret) {
  if (!available()) return false;
  Watchdog watchdog;
  // The label is what keyring tools show, for example "tessara: login-password"; lookups use only
  // the attributes.
  const std::string label = std::string(kService) + ": " + key;
  GError* raw = nullptr;
  const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 secret.c_str(), watchdog.get(), &raw, "service",
                                                 kService, "account", key.c_str(), nullptr);
  ErrorPtr error(raw);
  noteFailure(raw);
  // Success needs both a TRUE result and no error.
  return ok != FALSE && raw == nullptr;
}

bool SecretServiceStore::remove(const std::string& key) {
  if (!available()) return false;
  Watchdog watchdog;
  GError* raw = nullptr;
  // FALSE without an error only means there was nothing to remove.
  secret_password_clear_sync(schema(), watchdog.get(), &raw, "service", kService, "account",
                             key.c_str(), nullptr);
  ErrorPtr error(raw);
  noteFailure(raw);
  // A missing entry therefore counts as removed, matching the contract that nothing is stored
  // afterwards.
  return raw == nullptr;
}

// Every member takes mutex_, so a test can switch availability from one thread while workers use
// the store.
bool MemorySecretStore::available() {
  std::lock_guard lock(mutex_);
  return available_;
}

std::optional<std::string> MemorySecretStore::lookup(const std::string& key) {
  std::lock_guard lock(mutex_);
  // An unavailable store hides its contents without losing them; setAvailable(true) brings them
  // back.
  if (!available_) return std::nullopt;
  auto it = secrets_.find(key);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

bool MemorySecretStore::store(const std::string& key, const std::string& secret) {
  std::lock_guard lock(mutex_);
  // A refused write leaves the map as it was, so tests can check that the file kept the password.
  if (!available_ || fail_writes_) return false;
  secrets_[key] = secret;
  return true;
}

bool MemorySecretStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (!available_ || fail_writes_) return false;
  // Erasing a missing key still returns true.
  secrets_.erase(key);
  return true;
}

void MemorySecretStore::setAvailable(bool value) {
  std::lock_guard lock(mutex_);
  available_ = value;
}

void MemorySecretStore::setFailWrites(bool value) {
  std::lock_guard lock(mutex_);
  fail_writes_ = value;
}

// Counts entries even while the store is set unavailable.
std::size_t MemorySecretStore::size() {
  std::lock_guard lock(mutex_);
  return secrets_.size();
}
