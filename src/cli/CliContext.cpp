#include "cli/CliContext.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/SafeSave.h"
#include "serviceclient/ServiceConfig.h"
#include "settings/BackupSettings.h"

namespace {

// Creates each missing component 0700; existing ones are left as they are.
bool makeDirs(const std::string& path) {
  std::string partial;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    pos = next + 1;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string currentDir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

}  // namespace

CliContext::CliContext(const CliOptions& options, CliOutput& output, SecretStore* secrets)
    : options_(options), output_(output), secrets_(secrets), startDir_(currentDir()) {}

std::string CliContext::absolutePath(const std::string& userPath) const {
  if (userPath.empty()) return "";
  std::string path = userPath[0] == '/' ? userPath : startDir_ + "/" + userPath;
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

int CliContext::prepare() {
  std::string dir;
  if (options_.dataDir && !options_.dataDir->empty()) {
    dir = absolutePath(*options_.dataDir);
  } else {
    const std::string home = envOr("HOME", "/");
    dir = envOr("XDG_DATA_HOME", home + "/.local/share") + "/tessara";
    dir = absolutePath(dir);
  }
  struct stat st {};
  const bool existed = ::stat(dir.c_str(), &st) == 0;
  if (!makeDirs(dir) || (!existed && ::chmod(dir.c_str(), 0700) != 0) ||
      ::chdir(dir.c_str()) != 0) {
    output_.setFailureText(CliOutput::messageOf(1203) + ": " + dir);
    return 1203;
  }
  dataDir_ = currentDir();
  int rc = ServiceConfig::loadActive(options_.service, options_.caFile);
  if (rc != 0) {
    Log::writeErrorLog(__FILE__, "prepare", __LINE__, Error::getErrorMessage(rc));
    return rc;
  }
  return 0;
}

int CliContext::lockInstance() {
  if (!lock_) lock_ = std::make_unique<InstanceLock>(dataDir_);
  return lock_->acquire();
}

int CliContext::readAccount(std::string& accountId, std::string& loginId) const {
  std::ifstream in(dataDir_ + "/" + kAccountFile);
  if (!in) return 1004;
  std::getline(in, accountId);
  std::getline(in, loginId);
  return accountId.empty() ? 1004 : 0;
}

int CliContext::requireAccount(std::string& accountId) {
  std::string loginId;
  if (readAccount(accountId, loginId) != 0) {
    output_.setFailureText(
        "not signed in: run 'tessara-cli login LOGIN_ID --password-stdin' first");
    return 1004;
  }
  return 0;
}

int CliContext::writeAccount(const std::string& accountId, const std::string& loginId) {
  const std::string path = dataDir_ + "/" + kAccountFile;
  return SafeSave::save(path, accountId + "\n" + loginId + "\n");
}

void CliContext::forgetAccount() { ::unlink((dataDir_ + "/" + kAccountFile).c_str()); }

int CliContext::loadBackupSettings(std::unique_ptr<BackupSettings>& out) {
  std::string accountId;
  int rc = requireAccount(accountId);
  if (rc != 0) return rc;
  auto settings = std::make_unique<BackupSettings>(accountId, dataDir_);
  rc = settings->load();
  if (rc != 0) return rc;
  out = std::move(settings);
  return 0;
}
