#pragma once
// The service's HTTP side: it installs every route of the client protocol, the web pages,
// the fault plan and the load-balancer cookies on a cpp-httplib server.
// Thread use: handlers run on the server's worker threads; the stores serialise themselves.

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "server/AccountStore.h"
#include "server/BackupStore.h"
#include "server/BlobStore.h"
#include "server/ConnectionLimits.h"
#include "server/Database.h"
#include "server/FaultPlan.h"
#include "server/FileTree.h"
#include "server/LoginThrottle.h"
#include "server/MessageStore.h"
#include "server/MultipartForm.h"
#include "server/UploadStore.h"

struct ServiceOptions {
  std::filesystem::path dataDir;
  int64_t sessionIdleSeconds = 1800;
  bool lbCookies = false;
  double lowSpaceShare = 0.1;      // usage threshold is 1 once free space falls below this share
  std::string faultPlan;           // text of a fault plan; empty for none
  std::string publicOrigin;        // "https://127.0.0.1:PORT", for addresses in answers
  std::function<int64_t()> clock;  // seconds since the epoch; time() when empty
  int64_t stagingMaxAgeSeconds = 3600;  // an upload untouched this long is dropped
  ConnectionLimits limits;
  LoginThrottlePolicy loginThrottle;
};

class Service {
 public:
  static constexpr size_t kPartSize = 2 * 1024 * 1024;
  static constexpr size_t kFormOverhead = 64 * 1024;
  static constexpr const char* kCompanyId = "qel-pc";
  static constexpr const char* kServiceId = "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le";

  // Throws when the data directory cannot be opened or the fault plan is invalid.
  explicit Service(ServiceOptions options);
  void install(httplib::Server& server);
  // The answer of a request refused before any route (unknown path, bad or too large body).
  static void errorAnswer(const httplib::Request& req, httplib::Response& res);
  // Called once a request's headers are read, before routing: the upload routes read their
  // multipart body themselves, so its type is moved aside (to kFormTypeHeader) and the
  // library's own form parser, which scans and copies byte by byte, never sees it.
  static void divertUploadForm(httplib::Request& req);
  static constexpr const char* kFormTypeHeader = "X-Tessara-Form-Type";
  void setPublicOrigin(const std::string& origin) { m_options.publicOrigin = origin; }

  // Requests that carried the AWSELB / HASH_AWSELB pair this server issued, and those that
  // carried none or other values (only counted with lbCookies).
  int64_t cookieReturns() const { return m_cookieReturns; }
  int64_t cookieMisses() const { return m_cookieMisses; }

 private:
  struct Caller {
    Account account;
  };

  int64_t now() const;
  // Drops stale uploads at most once per sweep interval; called on the way into every route.
  void sweepStaging();
  bool authenticate(const httplib::Request& req, httplib::Response& res, Caller& caller);
  // Wraps a route: fault plan first, then the fixed headers of /service/orb/ paths.
  httplib::Server::Handler guard(httplib::Server::Handler handler);
  // A route whose multipart body is read whole and then parsed by MultipartForm (see
  // divertUploadForm), then guarded like the others.
  using FormHandler = void (Service::*)(const httplib::Request&, httplib::Response&,
                                        const MultipartForm&);
  httplib::Server::HandlerWithContentReader formRoute(FormHandler handler);
  bool applyFaults(const httplib::Request& req, httplib::Response& res);
  void addCookies(const httplib::Request& req, httplib::Response& res);

  // Sessions, account, notices
  void postLogin(const httplib::Request& req, httplib::Response& res);
  void getLogin(const httplib::Request& req, httplib::Response& res);
  void deleteLogin(const httplib::Request& req, httplib::Response& res);
  void getMessages(const httplib::Request& req, httplib::Response& res);
  void getUsage(const httplib::Request& req, httplib::Response& res);
  // Storage
  void getDefaultFolder(const httplib::Request& req, httplib::Response& res);
  void getFolderList(const httplib::Request& req, httplib::Response& res);
  void getFileDetail(const httplib::Request& req, httplib::Response& res);
  void postFolder(const httplib::Request& req, httplib::Response& res);
  void postUpload(const httplib::Request& req, httplib::Response& res, const MultipartForm& form);
  void getTags(const httplib::Request& req, httplib::Response& res);
  // Automatic backups
  void postBackupStart(const httplib::Request& req, httplib::Response& res);
  void postBackupUpload(const httplib::Request& req, httplib::Response& res,
                        const MultipartForm& form);
  void postBackupEnd(const httplib::Request& req, httplib::Response& res);
  void getBackupHistory(const httplib::Request& req, httplib::Response& res);
  void getBackupHistoryDetail(const httplib::Request& req, httplib::Response& res);
  void getRestorePoints(const httplib::Request& req, httplib::Response& res);
  void getRestoreFiles(const httplib::Request& req, httplib::Response& res);
  void getBackupDownload(const httplib::Request& req, httplib::Response& res);
  // Web
  void installWeb(httplib::Server& server);

  // Shared by both upload routes: answers the part and returns true on success.
  bool receivePart(const httplib::Request& req, httplib::Response& res, const Caller& caller,
                   int64_t run, bool backup, const MultipartForm& form);

  ServiceOptions m_options;
  std::unique_ptr<Database> m_db;
  std::unique_ptr<BlobStore> m_blobs;
  std::unique_ptr<UploadStore> m_uploads;
  FaultPlan m_faults;
  LoginThrottle m_throttle;
  std::string m_awselb;
  std::string m_hashAwselb;
  std::atomic<int64_t> m_cookieReturns{0};
  std::atomic<int64_t> m_cookieMisses{0};
  std::atomic<int64_t> m_nextSweep{0};
};

// Answers of every route share these forms.
namespace answer {
void xml(httplib::Response& res, const std::string& body);
// Error answer: status, X-ORB-Error-Code and -String, and a small XML body.
void error(httplib::Response& res, int status, int code, const std::string& text);
}  // namespace answer
