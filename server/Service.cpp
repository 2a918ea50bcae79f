/*
 * Holds the service's request plumbing. The constructor opens the database, blob and upload stores
 * under the data directory, parses the fault plan and makes fresh load-balancer cookie values.
 * install then sets the server limits and registers each protocol route. Plain routes are wrapped
 * by guard, which sweeps stale uploads, applies the fault plan and checks the fixed company and
 * service headers of /service/orb/ paths before calling the member handler. Upload routes go
 * through formRoute, which reads the whole body first and then guards it and parses it as a
 * multipart form, using the type that divertUploadForm moved aside.
 */
#include "server/Service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "server/Schema.h"
#include "server/ServerText.h"
#include "server/ServiceErrors.h"
#include "server/XmlWriter.h"

namespace answer {
// Every successful answer uses status 200 and this XML content type.
void xml(httplib::Response& res, const std::string& body) {
  res.status = 200;
  res.set_content(body, "application/xml; charset=utf-8");
}

// The header copy of the text is cut to 64 characters, while the XML body keeps all of it.
void error(httplib::Response& res, int status, int code, const std::string& text) {
  res.status = status;
  res.set_header("X-ORB-Error-Code", std::to_string(code));
  res.set_header("X-ORB-Error-String", text.substr(0, 64));
  XmlWriter doc;
  doc.element("error_code", code).element("error_string", text);
  res.set_content(doc.finish(), "application/xml; charset=utf-8");
}
}  // namespace answer

namespace {
std::string randomCookieText(size_t length) {
  // randomHex makes two characters per byte, so (length+1)/2 bytes cover odd lengths: 5 asks for 3
  // bytes, gets 6 characters and is cut to 5. The lengths 138 and 40 come out exact. The result is
  // upper-case hex.
  std::string out = servertext::randomHex((length + 1) / 2);
  out.resize(length);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// rfind from position 0 is a prefix test: it is true only when the path starts with /service/orb/.
bool isServicePath(const std::string& path) { return path.rfind("/service/orb/", 0) == 0; }
}  // namespace

Service::Service(ServiceOptions options)
    : m_options(std::move(options)), m_throttle(m_options.loginThrottle) {
  // The stores are built in order of need: UploadStore needs both the database and the blob store.
  std::filesystem::create_directories(m_options.dataDir);
  m_db = std::make_unique<Database>((m_options.dataDir / "tessara.db").string());
  createSchema(*m_db);
  m_blobs = std::make_unique<BlobStore>(m_options.dataDir);
  m_uploads = std::make_unique<UploadStore>(*m_db, *m_blobs);
  std::string error;
  if (!m_faults.parse(m_options.faultPlan, error)) throw std::runtime_error(error);
  // New values are made at each start, so cookies left from an earlier run count as misses.
  m_awselb = randomCookieText(138);
  m_hashAwselb = randomCookieText(40);
  // The first sweep runs here because m_nextSweep starts at 0. Sessions idle longer than
  // sessionIdleSeconds are dropped as well.
  sweepStaging();
  AccountStore(*m_db).dropExpiredSessions(now() - m_options.sessionIdleSeconds);
}

int64_t Service::now() const {
  // An injected clock, when set, replaces time() for sessions and the staging sweep alike.
  return m_options.clock ? m_options.clock() : static_cast<int64_t>(std::time(nullptr));
}

void Service::sweepStaging() {
  // Staging space counts against the quota, so an abandoned upload should not hold it long.
  constexpr int64_t kSweepInterval = 60;
  int64_t due = m_nextSweep.load();
  const int64_t t = now();
  // Only the thread whose compare_exchange moves the due time forward does the sweep; the others
  // see a later due time, or lose the exchange, and return. With t=1000 and due=900, one caller
  // sets due to 1060 and drops uploads untouched since 1000 minus stagingMaxAgeSeconds.
  if (t < due || !m_nextSweep.compare_exchange_strong(due, t + kSweepInterval)) return;
  m_uploads->dropStale(t - m_options.stagingMaxAgeSeconds);
}

bool Service::applyFaults(const httplib::Request& req, httplib::Response& res) {
  if (m_faults.empty()) return false;
  FaultAction action = m_faults.next(req.method, req.path);
  // The delay applies even when the action neither drops nor sets a status, so a plan can slow a
  // request that is otherwise answered normally.
  if (action.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(action.delayMs));
  if (action.drop) {
    // Headers promise a body that never comes: the client sees the connection break.
    res.status = 200;
    res.set_content_provider(
        1024, "application/xml", [](size_t, size_t, httplib::DataSink&) { return false; }, nullptr);
    return true;
  }
  if (action.status != 0) {
    // A status from the plan becomes an ordinary error answer carrying the plan's error code.
    answer::error(res, action.status, action.errorCode, "injected fault");
    return true;
  }
  return false;
}

void Service::addCookies(const httplib::Request& req, httplib::Response& res) {
  if (!m_options.lbCookies) return;
  std::string cookie = req.get_header_value("Cookie");
  bool returned = cookie.find("AWSELB=" + m_awselb) != std::string::npos &&
                  cookie.find("HASH_AWSELB=" + m_hashAwselb) != std::string::npos;
  (returned ? m_cookieReturns : m_cookieMisses)++;
  // Upper-case attribute names and no Expires (its date has a comma): the client splits
  // Set-Cookie at commas and looks for "MAX-AGE=".
  res.set_header("Set-Cookie", "AWSELB=" + m_awselb + ";PATH=/;MAX-AGE=3600");
  res.set_header("Set-Cookie", "HASH_AWSELB=" + m_hashAwselb + ";PATH=/;MAX-AGE=3600");
}

httplib::Server::Handler Service::guard(httplib::Server::Handler handler) {
  // Runs after the body has been read, so an early answer leaves the connection reusable.
  return [this, handler](const httplib::Request& req, httplib::Response& res) {
    // The sweep and the fault plan run before the header check, so faults also reach paths outside
    // /service/orb/.
    sweepStaging();
    if (applyFaults(req, res)) return;
    // Paths outside /service/orb/, such as the web pages, skip this header check.
    if (isServicePath(req.path) && (req.get_header_value("X-ORB-Company-id") != kCompanyId ||
                                    req.get_header_value("X-ORB-Service-id") != kServiceId)) {
      answer::error(res, 403, serviceerror::kClientNotAllowed, "client not allowed");
      return;
    }
    handler(req, res);
  };
}

void Service::divertUploadForm(httplib::Request& req) {
  static constexpr std::string_view kUpload = "/upload";
  // Only multipart POSTs to paths ending in /upload are changed; every other request keeps its
  // headers.
  if (req.method != "POST" || !req.path.ends_with(kUpload) || !req.is_multipart_form_data()) return;
  auto type = req.headers.find("Content-Type");
  if (type == req.headers.end()) return;
  std::string value = std::move(type->second);
  req.headers.erase(type);
  // Erasing any existing copy first leaves exactly one kFormTypeHeader, the moved Content-Type,
  // even when the client sent a header of that name.
  req.headers.erase(kFormTypeHeader);
  req.headers.emplace(kFormTypeHeader, std::move(value));
  // octet-stream keeps the library from parsing the body as a form and lets the route's content
  // reader receive the raw bytes.
  req.headers.emplace("Content-Type", "application/octet-stream");
}

httplib::Server::HandlerWithContentReader Service::formRoute(FormHandler handler) {
  return [this, handler](const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader& reader) {
    // The whole body first, so that an early answer leaves the connection reusable.
    std::string body;
    const std::string length = req.get_header_value("Content-Length");
    int64_t announced = 0;
    // The reserve is only a hint. A missing, malformed or zero length reserves nothing, and a
    // length over maxBody is capped at maxBody, so a large announced length cannot allocate beyond
    // the body limit.
    if (servertext::parseInt(length, announced) && announced > 0)
      body.reserve(std::min<size_t>(static_cast<size_t>(announced), m_options.limits.maxBody));
    if (!reader([&body](const char* data, size_t size) {
          body.append(data, size);
          return true;
        })) {
      // A failed read leaves a 400 with no body and skips guard entirely.
      res.status = 400;
      return;
    }
    // The guarded lambda is called at once, so capturing body by reference stays within its
    // lifetime. The form is parsed with the type saved by divertUploadForm, not with the
    // substituted octet-stream.
    guard([this, handler, &body](const httplib::Request& r, httplib::Response& s) {
      MultipartForm form;
      if (!MultipartForm::parse(r.get_header_value(kFormTypeHeader), body, form)) {
        answer::error(s, 400, serviceerror::kBadRequest, "bad multipart form");
        return;
      }
      (this->*handler)(r, s, form);
    })(req, res);
  };
}

void Service::errorAnswer(const httplib::Request&, httplib::Response& res) {
  // A body already set by a route is kept, so only bare errors are filled in. A 404 uses the
  // not-found code, any other status reuses its own number as the code, and only 413 reads
  // "request too large".
  if (!res.body.empty()) return;
  answer::error(res, res.status, res.status == 404 ? serviceerror::kNotFound : res.status,
                res.status == 413 ? "request too large" : "request refused");
}

bool Service::authenticate(const httplib::Request& req, httplib::Response& res, Caller& caller) {
  std::string session = req.get_header_value("X-ORB-Session-id");
  // Any session result other than kOk answers 401. A valid session of a suspended account answers
  // 409 instead.
  if (AccountStore(*m_db).checkSession(session, now(), m_options.sessionIdleSeconds,
                                       caller.account) != SessionResult::kOk) {
    answer::error(res, 401, serviceerror::kSessionEnded, "session ended");
    return false;
  }
  if (caller.account.suspended) {
    answer::error(res, 409, serviceerror::kSuspended, "account suspended");
    return false;
  }
  return true;
}

void Service::install(httplib::Server& server) {
  using httplib::Request;
  using httplib::Response;
  server.set_payload_max_length(m_options.limits.maxBody);
  server.set_keep_alive_max_count(m_options.limits.keepAliveMaxRequests);
  server.set_tcp_nodelay(true);
  // The Keep-Alive header tells clients how long an idle connection is kept (whole seconds).
  const auto keepAlive = m_options.limits.keepAlive.count();
  // Rounds milliseconds up to whole seconds, with at least 1: 5000 ms gives 5, 1500 gives 2 and
  // 200 gives 1.
  server.set_keep_alive_timeout(std::max<int64_t>(1, (keepAlive + 999) / 1000));

  server.set_post_routing_handler(
      [this](const Request& req, Response& res) { addCookies(req, res); });
  server.set_error_handler(&Service::errorAnswer);
  // Logs the failing method, path and exception text to stderr and answers 500 with code 500. An
  // exception not derived from std::exception is logged as "unknown".
  server.set_exception_handler([](const Request& req, Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "tessara-server: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                 what.c_str());
    answer::error(res, 500, 500, "internal error");
  });

  // Turns a plain member handler into a guarded server handler bound to this Service.
  auto bind = [this](void (Service::*handler)(const Request&, Response&)) {
    return guard(
        [this, handler](const Request& req, Response& res) { (this->*handler)(req, res); });
  };
  // A path id is 1 to 64 ASCII letters or digits; anything else fails the route match.
  const std::string id = "([0-9a-zA-Z]{1,64})";
  server.Post("/service/orb/login", bind(&Service::postLogin));
  server.Get("/service/orb/login", bind(&Service::getLogin));
  server.Delete("/service/orb/login", bind(&Service::deleteLogin));
  server.Get("/service/orb/messages", bind(&Service::getMessages));
  server.Get("/service/orb/usage", bind(&Service::getUsage));
  server.Get("/service/orb/defaultfolder", bind(&Service::getDefaultFolder));
  server.Get("/service/orb/folder/list", bind(&Service::getFolderList));
  server.Get("/service/orb/folder/" + id + "/list", bind(&Service::getFolderList));
  // Upload routes use formRoute, so their multipart bodies bypass the library's form parser.
  server.Post("/service/orb/folder/" + id + "/upload", formRoute(&Service::postUpload));
  server.Post("/service/orb/folder/" + id, bind(&Service::postFolder));
  server.Get("/service/orb/file/" + id, bind(&Service::getFileDetail));
  server.Get("/service/orb/tag", bind(&Service::getTags));
  server.Post("/service/orb/autobackup/start", bind(&Service::postBackupStart));
  server.Post("/service/orb/autobackup/end", bind(&Service::postBackupEnd));
  server.Get("/service/orb/autobackup/history", bind(&Service::getBackupHistory));
  server.Post("/service/orb/autobackup/" + id + "/upload", formRoute(&Service::postBackupUpload));
  server.Get("/service/orb/autobackup/" + id + "/download", bind(&Service::getBackupDownload));
  server.Get("/service/orb/autobackup/" + id + "/history", bind(&Service::getBackupHistoryDetail));
  server.Get("/service/orb/autobackup/" + id + "/restorepoint", bind(&Service::getRestorePoints));
  server.Get("/service/orb/autobackup/" + id + "/restore", bind(&Service::getRestoreFiles));
  installWeb(server);
}
