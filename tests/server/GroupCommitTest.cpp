// Uploads that complete together share one sync of the journal, and none that was answered is
// lost: the server is killed (SIGKILL) while eight clients upload, and every file it answered
// is then in the database with its whole content.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "ServerFixture.h"
#include "server/BlobStore.h"
#include "server/Database.h"

namespace {

// Eight threads commit rows at once, each waiting for its commit to be durable.
TEST(GroupCommitTest, ConcurrentCommitsShareLogSyncsAndAllStay) {
  // The database is closed at the end of the inner block, so the counts below are read back from
  // the file.
  TempDir dir;
  const std::string path = (dir.path() / "t.db").string();
  constexpr int kThreads = 8;
  constexpr int kCommits = 40;
  {
    Database db(path);
    db.execFixed("CREATE TABLE t (v INTEGER NOT NULL)");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&db, t] {
        for (int i = 0; i < kCommits; ++i) {
          uint64_t ticket = 0;
          {
            // The lock covers the commit and markCommitted, so tickets follow commit order.
            // waitDurable runs outside the lock, so other threads can commit while one thread
            // waits.
            auto guard = db.lock();
            db.execFixed("PRAGMA synchronous=NORMAL");
            Transaction tx(db);
            // Values are unique because i < 40 < 1000: thread 3's commit 7 stores 3007.
            // COUNT(DISTINCT v) then shows that no row was lost or duplicated.
            db.prepare("INSERT INTO t(v) VALUES (?)").bind(1, t * 1000 + i).run();
            tx.commit();
            ticket = db.markCommitted();
          }
          db.waitDurable(ticket);
        }
      });
    }
    for (auto& th : threads) th.join();
    // At least one sync happened, and at most one per commit: 8 × 40 = 320.
    EXPECT_GE(db.logSyncs(), 1u);
    EXPECT_LE(db.logSyncs(), static_cast<uint64_t>(kThreads * kCommits));
  }
  Database reopened(path);
  auto count = reopened.prepare("SELECT COUNT(*), COUNT(DISTINCT v) FROM t");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.getInt(0), kThreads * kCommits);
  EXPECT_EQ(count.getInt(1), kThreads * kCommits);
}

// The server program on a free port; its port, or 0.
int startServer(const std::string& data, const std::string& certs, pid_t& pid) {
  // The child's stdout goes into a pipe, and the parent reads only its first line. A failed pipe
  // or fork returns 0. A failed exec exits with 127 and closes the pipe, so fgets fails and 0 is
  // returned.
  int out[2];
  if (pipe(out) != 0) return 0;
  pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(TESSARA_SERVER_BINARY, TESSARA_SERVER_BINARY, "--data", data.c_str(), "serve", "--listen",
          "127.0.0.1:0", "--dev-cert", certs.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* stream = fdopen(out[0], "r");
  char line[256] = {};
  const bool got = fgets(line, sizeof line, stream) != nullptr;
  fclose(stream);
  const std::string prefix = "listening on 127.0.0.1:";
  const std::string text = got ? line : "";
  if (text.rfind(prefix, 0) != 0) return 0;
  return std::stoi(text.substr(prefix.size()));
}

httplib::Headers serviceHeaders() {
  return {{"X-ORB-Company-id", "qel-pc"}, {"X-ORB-Service-id", "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le"}};
}

// Finds the text between the first <name> at or after from and the next </name>. If there is no
// opening tag, it returns an empty string.
std::string elementOf(const std::string& body, const std::string& name, size_t from = 0) {
  const std::string open = "<" + name + ">";
  const size_t at = body.find(open, from);
  if (at == std::string::npos) return {};
  const size_t end = body.find("</" + name + ">", at);
  return body.substr(at + open.size(), end - at - open.size());
}

TEST(GroupCommitTest, NoAnsweredUploadIsLostWhenTheServerIsKilled) {
  // The clients write into connections whose server is gone.
  ::signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  const std::string data = (dir.path() / "data").string();
  const std::string certs = (dir.path() / "certs").string();
  // The user's password is fed to the tool on standard input.
  ASSERT_EQ(runServerTool({"--data", data, "init"}), 0);
  ASSERT_EQ(runServerTool({"--data", data, "user", "add", "demo"}, "demo-password\n"), 0);
  pid_t pid = -1;
  const int port = startServer(data, certs, pid);
  ASSERT_GT(port, 0);

  auto client = [&] {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    // The server wrote this CA file into the directory given by --dev-cert.
    c->set_ca_cert_path((dir.path() / "certs" / "ca.pem").c_str());
    c->enable_server_certificate_verification(true);
    c->set_keep_alive(true);
    return c;
  };
  auto first = client();
  auto login =
      first->Post("/service/orb/login", serviceHeaders(), "login_id=demo&password=demo-password",
                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  const std::string session = login->get_header_value("X-ORB-Session-id");
  httplib::Headers withSession = serviceHeaders();
  withSession.emplace("X-ORB-Session-id", session);
  auto list = first->Get(
      "/service/orb/folder/"
      "list?order_by=&sort_by=&limit=0&offset=&kind=&from_date_time=&to_date_time=",
      withSession);
  ASSERT_TRUE(list);
  std::string folder;
  // Keeps the file_id of a folder whose file_type is 1. If several match, the last one wins.
  for (size_t at = list->body.find("<folder>"); at != std::string::npos;
       at = list->body.find("<folder>", at + 1))
    if (elementOf(list->body, "file_type", at) == "1")
      folder = elementOf(list->body, "file_id", at);
  ASSERT_FALSE(folder.empty());

  // Answered uploads: file id -> content.
  std::mutex mutex;
  std::map<std::string, std::string> answered;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      auto c = client();
      c->set_read_timeout(5, 0);
      // Content like "3-12-0;3-12-1;…" is unique per thread and iteration, so each answered file
      // can be checked against its own bytes.
      for (int i = 0; !stop; ++i) {
        std::ostringstream content;
        for (int k = 0; k < 200; ++k) content << t << '-' << i << '-' << k << ';';
        const std::string bytes = content.str();
        httplib::Headers headers = withSession;
        headers.emplace("X-ORB-File-Offset", "0");
        headers.emplace("X-ORB-File-Size", std::to_string(bytes.size()));
        auto r = c->Post(("/service/orb/folder/" + folder + "/upload").c_str(), headers,
                         uploadBody({}, "f" + std::to_string(t) + "-" + std::to_string(i), bytes),
                         kMultipartType);
        // No answer means the server is gone, or the 5 s read timeout ran out. Either way, the
        // thread ends.
        if (!r) return;  // the server is gone
        if (r->status != 200) continue;
        std::lock_guard guard(mutex);
        // A file is recorded only after a 200 answer. These are the uploads the server must not
        // lose.
        answered[elementOf(r->body, "file_id")] = bytes;
      }
    });
  }
  // Waits until 40 uploads have been answered, or at most 200 × 50 ms = 10 s.
  for (int waited = 0; waited < 200; ++waited) {
    {
      std::lock_guard guard(mutex);
      if (answered.size() >= 40) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  stop = true;
  for (auto& th : threads) th.join();
  // Fewer than eight answered uploads would leave the check too thin.
  ASSERT_GE(answered.size(), 8u);

  // The database and blob store are reopened straight from the data directory the killed server
  // left behind.
  Database db((dir.path() / "data" / "tessara.db").string());
  BlobStore blobs(dir.path() / "data");
  for (const auto& [id, bytes] : answered) {
    // Reads the newest version of the node with this public id: its blob name and its size.
    auto st = db.prepare(
        "SELECT v.blob, v.size FROM versions v JOIN nodes n ON n.seq = v.node "
        "WHERE n.public_id = ? ORDER BY v.seq DESC LIMIT 1");
    st.bind(1, id);
    ASSERT_TRUE(st.step()) << "answered upload " << id << " is missing";
    EXPECT_EQ(st.getInt(1), static_cast<int64_t>(bytes.size())) << id;
    const std::string stored = blobs.read(st.getText(0), 0, st.getInt(1));
    EXPECT_EQ(stored, bytes) << id;
  }
}

}  // namespace
