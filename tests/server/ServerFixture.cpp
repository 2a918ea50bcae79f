/*
 * Runs the HTTPS service in-process and drives it the way the client does. SetUp creates a
 * development certificate and starts the server on an OS-chosen loopback port in a background
 * thread, with a clock read from m_now. It then connects one keep-alive SSL client that trusts the
 * generated CA, and TearDown takes this down in reverse order. Requests pass through get, post or
 * del, which add the fixed client headers, then raw, which folds the reply into an Answer.
 * Higher-level helpers build on these for login, folder and backup-run steps, and free functions
 * build multipart bodies with the boundary that kMultipartType announces.
 */
#include "ServerFixture.h"

#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "server/AccountStore.h"
#include "server/DevCertificate.h"
#include "server/Schema.h"

// The boundary in this content type must equal kBoundary, or the server cannot split the bodies
// built below into parts.
const char* const kMultipartType = "multipart/form-data; boundary=----------ThIs_Is_tHe_bouNdaRY";

namespace {
const std::string kBoundary = "----------ThIs_Is_tHe_bouNdaRY";

// One text part: delimiter line, Content-Disposition with the field name, blank line, then the
// value written as is and a closing CRLF.
std::string field(const std::string& name, const std::string& value) {
  return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
         value + "\r\n";
}

// The file part always uses the field name upload_file and declares its byte count from
// data.size(), so binary data containing CRLFs is still delimited by length.
std::string filePart(const std::string& fileName, const std::string& data) {
  return "--" + kBoundary +
         "\r\nContent-Disposition: form-data; name=\"upload_file\"; filename=\"" + fileName +
         "\"\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
         "binary\r\nContent-Length: " +
         std::to_string(data.size()) + "\r\n\r\n" + data + "\r\n";
}
}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessara-server-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is passed;
  // on failure it throws, so a fixture never runs without its directory.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  m_path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps removal failures from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string Answer::header(const std::string& name) const {
  auto it = headers.find(name);
  // An absent header reads as an empty string, the same as a header sent empty.
  return it == headers.end() ? std::string() : it->second;
}

// Only the first open tag at or after from counts, and the close tag is searched after it.
// Example: body "<a>x</a>" with name "a" moves open from 0 to 3, finds close at 4, and gives "x".
// A missing tag and an empty element both yield "".
std::string Answer::element(const std::string& name, size_t from) const {
  auto open = body.find("<" + name + ">", from);
  if (open == std::string::npos) return {};
  open += name.size() + 2;
  auto close = body.find("</" + name + ">", open);
  if (close == std::string::npos) return {};
  return body.substr(open, close - open);
}

// Field order is path, atime, mtime, hidden flag, then the file part, then the closing delimiter
// with its trailing "--".
std::string backupUploadBody(const BackupPartForm& f) {
  return field("file_relative_path", f.relativePath) + field("atime", std::to_string(f.atime)) +
         field("mtime", std::to_string(f.mtime)) + field("hidden_flg", f.hidden ? "1" : "0") +
         filePart(f.fileName, f.data) + "--" + kBoundary + "--\r\n";
}

std::string uploadBody(const std::vector<std::string>& tags, const std::string& fileName,
                       const std::string& data) {
  std::string body;
  // Each tag becomes its own repeated "tag[]" field ahead of the file part.
  for (auto& t : tags) body += field("tag[]", t);
  return body + filePart(fileName, data) + "--" + kBoundary + "--\r\n";
}

int runServerTool(const std::vector<std::string>& args, const std::string& input) {
  std::string command = TESSARA_SERVER_BINARY;
  // Each argument is wrapped in single quotes for the shell. Output and errors are discarded, so
  // only the exit status is seen.
  for (auto& a : args) command += " '" + a + "'";
  FILE* p = popen((command + " >/dev/null 2>&1").c_str(), "w");
  if (!p) return -1;
  // With popen's "w" mode this is the child's standard input; pclose closes it, which gives the
  // child EOF, and then waits for it to exit.
  fwrite(input.data(), 1, input.size(), p);
  int status = pclose(p);
  // A death by signal reports -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServerFixture::SetUp() {
  // sodium_init returns 1 when it is already initialized, so only a negative value means failure.
  ASSERT_GE(sodium_init(), 0);
  auto cert = DevCertificate::ensure(m_dir.path() / "certs");
  m_caFile = cert.caFile;
  ServiceOptions options;
  options.dataDir = m_dir.path() / "data";
  options.sessionIdleSeconds = 600;
  // The server takes its time from this lambda, so tests move time by adding to m_now; the atomic
  // is read on the server thread while the test thread writes it.
  options.clock = [this] { return m_now.load(); };
  // Subclasses adjust options here, before the server is built from them.
  configure(options);
  m_server = std::make_unique<HttpsServer>(options, cert.certFile.string(), cert.keyFile.string());
  // Port 0 lets the OS pick a free port, and bind returns the port it chose for the client.
  m_port = m_server->bind("127.0.0.1", 0);
  m_thread = std::thread([this] { m_server->run(); });
  m_client = std::make_unique<httplib::SSLClient>("127.0.0.1", m_port);
  m_client->set_ca_cert_path(m_caFile.c_str());
  m_client->enable_server_certificate_verification(true);
  m_client->set_keep_alive(true);
  m_client->set_tcp_nodelay(true);
}

void ServerFixture::TearDown() {
  // The client goes first, so its kept-alive connection closes before the server stops. The thread
  // is joined before the server object is destroyed because run() still uses it.
  m_client.reset();
  if (m_server) m_server->stop();
  if (m_thread.joinable()) m_thread.join();
  m_server.reset();
}

void ServerFixture::addUser(const std::string& login) {
  // Opens the server's database file directly; the handle closes when this call returns.
  Database db((m_dir.path() / "data" / "tessara.db").string());
  ASSERT_TRUE(AccountStore(db).add(login, "pw-" + login));
}

Answer ServerFixture::raw(const std::string& method, const std::string& path,
                          const httplib::Headers& headers, const std::string& body,
                          const std::string& contentType) {
  // Any method other than GET or DELETE is sent as POST; body and contentType are used only there.
  httplib::Result r = method == "GET" ? m_client->Get(path.c_str(), headers)
                      : method == "DELETE"
                          ? m_client->Delete(path.c_str(), headers)
                          : m_client->Post(path.c_str(), headers, body, contentType.c_str());
  Answer a;
  if (!r) {
    // Status -1 marks a transport failure, such as a refused connection or a failed TLS handshake.
    a.status = -1;
    return a;
  }
  a.status = r->status;
  a.body = r->body;
  a.headers = r->headers;
  std::string code = r->get_header_value("X-ORB-Error-Code");
  // A reply without the error header gives errorCode 0; stoi throws if the header is not numeric.
  a.errorCode = code.empty() ? 0 : std::stoi(code);
  return a;
}

static httplib::Headers clientHeaders(const std::string& session, const httplib::Headers& extra) {
  httplib::Headers h = {{"User-Agent", "tes-client/1.0.5.0 (Corvane; Linux 12; [1920x1080])"},
                        {"X-ORB-Company-id", "qel-pc"},
                        {"X-ORB-Service-id", "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le"}};
  // The session header is left out when empty, so tests can send requests with no session at all.
  // Extras are inserted rather than replaced, so a repeated name sends both values.
  if (!session.empty()) h.emplace("X-ORB-Session-id", session);
  for (auto& e : extra) h.insert(e);
  return h;
}

Answer ServerFixture::get(const std::string& path, const std::string& session,
                          const httplib::Headers& extra) {
  return raw("GET", path, clientHeaders(session, extra), "", "");
}

Answer ServerFixture::post(const std::string& path, const std::string& session,
                           const std::string& body, const std::string& contentType,
                           const httplib::Headers& extra) {
  return raw("POST", path, clientHeaders(session, extra), body, contentType);
}

Answer ServerFixture::del(const std::string& path, const std::string& session) {
  return raw("DELETE", path, clientHeaders(session, {}), "", "");
}

std::string ServerFixture::login(const std::string& login) {
  // The form body is not percent-encoded here, so the login must need no encoding. On failure this
  // returns "" after a non-fatal expectation.
  Answer a = post("/service/orb/login", "", "login_id=" + login + "&password=pw-" + login);
  EXPECT_EQ(a.status, 200) << a.body;
  return a.header("X-ORB-Session-id");
}

std::string ServerFixture::topFolder(const std::string& session, char fileType) {
  Answer a =
      get("/service/orb/folder/"
          "list?order_by=&sort_by=&limit=0&offset=&kind=&from_date_time=&to_date_time=",
          session);
  EXPECT_EQ(a.status, 200);
  size_t at = 0;
  for (;;) {
    // Each <folder> start is tried in turn, with file_type and file_id read from that position
    // onward. The ++at step moves past the current match so the next find moves forward. Returns
    // "" when no folder has the requested type.
    at = a.body.find("<folder>", at);
    if (at == std::string::npos) return {};
    if (a.element("file_type", at) == std::string(1, fileType)) return a.element("file_id", at);
    ++at;
  }
}

std::string ServerFixture::computerFolder(const std::string& session, const std::string& model) {
  // model goes into the query unescaped, so callers pass it already percent-encoded.
  Answer a =
      get("/service/orb/defaultfolder?model_number=" + model + "&target_folder=backup", session);
  EXPECT_EQ(a.status, 200) << a.body;
  return a.element("file_id");
}

std::string ServerFixture::createFolder(const std::string& session, const std::string& parent,
                                        const std::string& name) {
  Answer a =
      post("/service/orb/folder/" + parent, session,
           "folder_name=" + name + "&exists_flg=1&file_type=9&atime=100&mtime=200&hidden_flg=0");
  EXPECT_EQ(a.status, 200) << a.body;
  return a.element("file_id");
}

std::string ServerFixture::startRun(const std::string& session, const std::string& toFolder,
                                    const std::string& fromFolder) {
  Answer a =
      post("/service/orb/autobackup/start", session,
           "client_autobackup_id=0123456789abcdef0123456789abcdef&from_folder=" + fromFolder +
               "&to_folder_id=" + toFolder + "&backup_file_count=1&backup_file_size=10");
  EXPECT_EQ(a.status, 200) << a.body;
  return a.element("autobackup_id");
}

Answer ServerFixture::endRun(const std::string& session, const std::string& run,
                             const std::string& status) {
  return post("/service/orb/autobackup/end", session, "error_status=" + status,
              "application/x-www-form-urlencoded", {{"X-ORB-Autobackup-id", run}});
}

Answer ServerFixture::backupFile(const std::string& session, const std::string& run,
                                 const std::string& folder, const std::string& name,
                                 const std::string& relative, const std::string& data, long mtime) {
  // The do/while sends at least one part, so empty data becomes one empty part at offset 0.
  // Example: 5 MiB of data goes out at offsets 0, 2 MiB and 4 MiB, the last part being 1 MiB, each
  // with X-ORB-File-Size of 5 MiB.
  const size_t part = 2 * 1024 * 1024;
  Answer last;
  size_t offset = 0;
  do {
    BackupPartForm f{relative, 50, mtime, false, name, data.substr(offset, part)};
    last = post("/service/orb/autobackup/" + folder + "/upload", session, backupUploadBody(f),
                kMultipartType,
                {{"X-ORB-Autobackup-id", run},
                 {"X-ORB-File-Offset", std::to_string(offset)},
                 {"X-ORB-File-Size", std::to_string(data.size())}});
    EXPECT_EQ(last.status, 200) << last.body;
    offset += part;
  } while (offset < data.size() && last.status == 200);
  return last;
}
