// Api: plain downloads (documents, the version document, the installer).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "records/BinaryData.h"
#include "records/VersionData.h"
#include "serviceclient/AnswerParsers.h"
#include "serviceclient/Api.h"
#include "serviceclient/ApiInternal.h"
#include "serviceclient/ServiceConfig.h"

using namespace ApiInternal;

namespace {

// Plain http only ever reaches this machine (a local test service), never the network.
bool isLoopbackHttp(const std::string& url) {
  // The host is the text after the scheme up to the first ':', '/', '?' or '#'. A host starting
  // with '[' instead runs through the ']'.
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return false;
  const std::string rest = url.substr(kScheme.size());
  const std::string host = rest.starts_with("[") ? rest.substr(0, rest.find(']') + 1)
                                                 : rest.substr(0, rest.find_first_of(":/?#"));
  return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

// The address to fetch: an https address as it stands, or a path on the web site.
int resolveUrl(std::string& resolved, const ApiContext& context, const std::string& url,
               const char* function) {
  const std::size_t http = url.find("http");
  if (http != std::string::npos && http != 0) {
    TESSARA_LOG_ERROR(function, Code::kBadArgument);
    return Code::kBadArgument;
  }
  if (http == 0) {
    // An absolute address must be https or loopback http; any other absolute address fails with
    // kSystem.
    if (!url.starts_with("https") && !isLoopbackHttp(url)) {
      TESSARA_LOG_ERROR(function, Code::kSystem);
      return Code::kSystem;
    }
    resolved = url;
    return Code::kOk;
  }
  // A serviceConfig in the context takes priority over the process-wide active configuration.
  const ServiceConfig config =
      context.serviceConfig ? *context.serviceConfig : ServiceConfig::active();
  resolved = config.webOrigin;
  // A missing leading slash is added, so "v.xml" becomes webOrigin + "/v.xml", while "/v.xml" is
  // appended as it is.
  if (!url.starts_with('/')) resolved.push_back('/');
  resolved.append(url);
  return Code::kOk;
}

int download(BinaryData* data, const std::string& filePath, const ApiContext& context,
             const std::string& url, const char* function) {
  // There must be a destination: data, or a non-empty filePath.
  if (!hasContext(context) || url.empty() || (!data && filePath.empty())) {
    TESSARA_LOG_ERROR(function, Code::kBadArgument);
    return Code::kBadArgument;
  }
  std::string resolved;
  const int rc = resolveUrl(resolved, context, url, function);
  if (rc != Code::kOk) return rc;
  // transact connects, retries communication failures up to Api::kAttempts, and disconnects only
  // after success.
  return transact(context, Api::kAttempts, nullptr,
                  [&](Transmission& t) { return t.getBinary(data, filePath, resolved); });
}

// The last name of the url's path, reduced to bytes that are safe in a file name.
std::string installerFileName(const std::string& url) {
  // The query and fragment are cut off first, so ".../setup.pkg?v=2#x" gives "setup.pkg".
  std::string path = url.substr(0, url.find_first_of("?#"));
  std::string name = lastName(path);
  for (char& c : name) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    // Any other byte, including each byte of a multibyte character, becomes '_'.
    if (!safe) c = '_';
  }
  while (name.starts_with('.')) name.erase(0, 1);  // neither hidden nor "." / ".."
  // A name that ends up empty, for instance from "..", from a url ending in '/', or from a url
  // made only of dots, becomes "installer".
  return name.empty() ? std::string("installer") : name;
}

std::string tempRoot() {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* dir = std::getenv("TMPDIR");
  return (dir && *dir) ? std::string(dir) : std::string("/tmp");
}

}  // namespace

int Api::getBinary(BinaryData& data, const ApiContext& context, const std::string& url) {
  return download(&data, std::string(), context, url, "getBinary");
}

int Api::getBinary(const std::string& filePath, const ApiContext& context, const std::string& url) {
  return download(nullptr, filePath, context, url, "getBinary");
}

int Api::getVersion(VersionData& version, const ApiContext& context) {
  if (!hasContext(context)) {
    TESSARA_LOG_ERROR("getVersion", Code::kBadArgument);
    return Code::kBadArgument;
  }
  const ServiceConfig config =
      context.serviceConfig ? *context.serviceConfig : ServiceConfig::active();
  BinaryData document;
  // versionUrl goes through resolveUrl like any other url, so it may be an absolute https address
  // or a path on the web site.
  const int rc = download(&document, std::string(), context, config.versionUrl, "getVersion");
  if (rc != Code::kOk) return rc;
  return AnswerParsers::parseVersionXml(version, document.view());
}

int Api::getInstaller(std::string& path, const ApiContext& context, const std::string& url) {
  // Cleared first, so on every failure path the caller gets an empty path.
  path.clear();
  if (!hasContext(context) || url.empty()) {
    TESSARA_LOG_ERROR("getInstaller", Code::kBadArgument);
    return Code::kBadArgument;
  }
  // A directory only this user can enter: nobody can put a file of their own in the
  // installer's place.
  std::string pattern = tempRoot() + "/tessara-installer-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
  // rather than the string's own data.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    TESSARA_LOG_ERROR("getInstaller", Code::kDirCreate);
    return Code::kDirCreate;
  }
  const std::string directory(buffer.data());
  const std::string file = directory + "/" + installerFileName(url);
  const int rc = download(nullptr, file, context, url, "getInstaller");
  // The partial file is removed and then the directory. rmdir succeeds only on an empty directory,
  // which is why the unlink comes first.
  if (rc != Code::kOk) {
    ::unlink(file.c_str());
    ::rmdir(directory.c_str());
    return rc;
  }
  // The installer stays inside its private directory; removing it is left to the caller.
  path = file;
  return Code::kOk;
}
