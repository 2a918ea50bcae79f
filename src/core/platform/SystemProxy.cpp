/*
 * Answers proxy questions for the process: libproxy gives the proxy list for a URL, and the secret
 * store gives a proxy password keyed by host and port. process() returns the SystemProxy that a
 * test installed through the atomic pointer, and otherwise a desktop instance built on first use
 * over a SecretServiceStore. The libproxy factory is created lazily on the first lookup, and every
 * lookup runs under the instance mutex.
 */
#include "platform/SystemProxy.h"

#include <proxy.h>

#include <atomic>

#include "platform/SecretStore.h"

namespace {

// These codes are returned to callers: the first when no password is found, the second when the
// proxy settings cannot be read.
constexpr int kSecretLookupFailed = 1320;
constexpr int kSettingsUnreadable = 1322;

std::atomic<SystemProxy*> g_installed{nullptr};

}  // namespace

// Holds the libproxy handle so the factory is freed with its owner; a null handle is left alone.
struct LibproxySystemProxy::Factory {
  pxProxyFactory* handle = nullptr;
  ~Factory() {
    if (handle != nullptr) px_proxy_factory_free(handle);
  }
};

SystemProxy& SystemProxy::process() {
  // secrets is constructed before desktop, so it is destroyed after desktop and outlives the
  // pointer desktop keeps. Both are built on the first call, even when a test proxy is installed.
  static SecretServiceStore secrets;
  static LibproxySystemProxy desktop(&secrets);
  SystemProxy* installed = g_installed.load();
  return installed != nullptr ? *installed : desktop;
}

void SystemProxy::setProcess(SystemProxy* proxy) { g_installed.store(proxy); }

LibproxySystemProxy::LibproxySystemProxy(SecretStore* secrets) : secrets_(secrets) {}

LibproxySystemProxy::~LibproxySystemProxy() = default;

int LibproxySystemProxy::proxiesFor(const std::string& url, std::vector<std::string>& proxies) {
  // Clearing first means callers never see entries from an earlier call, even when this call
  // fails.
  proxies.clear();
  // One factory for the process: making one loads libproxy's plugins. Lookups are serialised
  // because PAC evaluation inside libproxy is not safe to run twice at once.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!factory_) {
    factory_ = std::make_unique<Factory>();
    factory_->handle = px_proxy_factory_new();
  }
  // A factory that could not be made is kept, so later calls fail at once without trying again.
  if (factory_->handle == nullptr) return kSettingsUnreadable;
  char** list = px_proxy_factory_get_proxies(factory_->handle, url.c_str());
  if (list == nullptr) return kSettingsUnreadable;
  for (char** p = list; *p != nullptr; ++p) proxies.emplace_back(*p);
  px_proxy_factory_free_proxies(list);
  return proxies.empty() ? kSettingsUnreadable : 0;
}

int LibproxySystemProxy::lookupPassword(const std::string& host, int port,
                                        const std::string& /*user*/, std::string& password) {
  // The user is not part of the key, so there is one password per host and port.
  if (secrets_ == nullptr || !secrets_->available()) return kSecretLookupFailed;
  std::optional<std::string> found = secrets_->lookup(SecretStore::systemProxyKey(host, port));
  if (!found) return kSecretLookupFailed;
  password = std::move(*found);
  return 0;
}
