#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>

struct _GError;  // glib's GError, kept out of this header

// Where passwords live when the desktop offers a keyring. Callers pass a SecretStore* in;
// nullptr means "no keyring": the caller keeps its own (file) form then.
// Implementations are safe to call from any thread.
class SecretStore {
 public:
  // Keys used by the client. Each names one secret of the user (per Linux user, not per
  // tessara account: the files that refer to them are shared by all accounts too).
  static constexpr const char* kLoginPasswordKey = "login-password";
  static constexpr const char* kProxyPasswordKey = "proxy-password";
  // The password of a system-configured proxy, found by its host and port.
  static std::string systemProxyKey(const std::string& host, int port);

  // What a settings file should hold for the password under `key`: "" once `store` keeps it
  // (or has dropped it, for an empty password), the password itself without a keyring or when
  // the keyring refuses. The keyring is written before the file, so a failed file save leaves
  // the old file with a password of its own.
  static std::string passwordForFile(SecretStore* store, const std::string& key,
                                     const std::string& password);
  // The keyring's password for `key`, asked only when the file held none.
  static std::optional<std::string> passwordFromKeyring(SecretStore* store, const std::string& key,
                                                        const std::string& filePassword);

  virtual ~SecretStore() = default;

  // True when a store answers now. Must not block for long when there is none.
  virtual bool available() = 0;
  // nullopt when no secret is stored under `key` (or the store cannot be reached).
  virtual std::optional<std::string> lookup(const std::string& key) = 0;
  virtual bool store(const std::string& key, const std::string& secret) = 0;
  // True when nothing is stored under `key` afterwards.
  virtual bool remove(const std::string& key) = 0;
};

// The freedesktop Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret.
// Secrets are stored under the schema "org.tessara.Password" with the attributes
// service = "tessara" and account = key, in the default collection.
class SecretServiceStore : public SecretStore {
 public:
  // `timeoutMs` bounds the check that a Secret Service answers on the session bus.
  explicit SecretServiceStore(int timeoutMs = 2000) : timeoutMs_(timeoutMs) {}

  // The answer is cached after the first check that finds a service.
  bool available() override;
  std::optional<std::string> lookup(const std::string& key) override;
  bool store(const std::string& key, const std::string& secret) override;
  bool remove(const std::string& key) override;

 private:
  void noteFailure(const _GError* error);

  int timeoutMs_;
  std::mutex mutex_;
  bool known_available_ = false;
};

// An in-memory store for tests; it can pretend to be absent or to fail writes.
class MemorySecretStore : public SecretStore {
 public:
  bool available() override;
  std::optional<std::string> lookup(const std::string& key) override;
  bool store(const std::string& key, const std::string& secret) override;
  bool remove(const std::string& key) override;

  void setAvailable(bool value);
  void setFailWrites(bool value);
  std::size_t size();

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
  bool available_ = true;
  bool fail_writes_ = false;
};
