#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SecretStore;

// The proxy the desktop is set up to use for an address (environment, GNOME or KDE settings,
// PAC files), and the password of that proxy's user.
class SystemProxy {
 public:
  virtual ~SystemProxy() = default;

  // Proxy addresses to try for `url`, best first: "direct://" for none, otherwise a URL such
  // as "http://user@host:3128". 0, or 1322 when the settings cannot be read.
  virtual int proxiesFor(const std::string& url, std::vector<std::string>& proxies) = 0;
  // 0 with the password, or 1320 when none is found for this host, port and user.
  virtual int lookupPassword(const std::string& host, int port, const std::string& user,
                             std::string& password) = 0;

  // The desktop's proxy unless a test installed another (which must outlive its use;
  // nullptr goes back). Any thread.
  static SystemProxy& process();
  static void setProcess(SystemProxy* proxy);
};

// libproxy for the settings; the secret store (under SecretStore::systemProxyKey) for the
// password. Thread-safe.
class LibproxySystemProxy : public SystemProxy {
 public:
  // `secrets` may be null (no keyring: every lookup fails); it must outlive this object.
  explicit LibproxySystemProxy(SecretStore* secrets);
  ~LibproxySystemProxy() override;

  int proxiesFor(const std::string& url, std::vector<std::string>& proxies) override;
  int lookupPassword(const std::string& host, int port, const std::string& user,
                     std::string& password) override;

 private:
  struct Factory;
  SecretStore* secrets_;
  std::mutex mutex_;
  std::unique_ptr<Factory> factory_;
};
