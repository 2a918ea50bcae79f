// Several client threads at once, each on its own connection, as overlapping backup runs,
// restores and the notice poll are.
#include <thread>

#include "ServerFixture.h"

namespace {
using ConcurrencyTest = ServerFixture;

TEST_F(ConcurrencyTest, ParallelRunsAndSessionChecksAllSucceed) {
  addUser("alice");
  std::string session = login("alice");
  std::string computer = computerFolder(session, "pc");
  constexpr int kThreads = 6;
  constexpr int kFiles = 5;
  std::vector<std::string> runs, roots;
  for (int t = 0; t < kThreads; ++t) {
    runs.push_back(startRun(session, computer, "/home/u/dir" + std::to_string(t)));
    roots.push_back(createFolder(session, computer, "dir" + std::to_string(t)));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      httplib::SSLClient client("127.0.0.1", m_port);
      client.set_ca_cert_path(m_caFile.c_str());
      client.enable_server_certificate_verification(true);
      client.set_keep_alive(true);
      httplib::Headers base = {{"X-ORB-Company-id", "qel-pc"},
                               {"X-ORB-Service-id", "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le"},
                               {"X-ORB-Session-id", session}};
      for (int f = 0; f < kFiles; ++f) {
        std::string data(1000 + f, static_cast<char>('a' + t));
        BackupPartForm form{"f" + std::to_string(f), 1, 2, false, "f" + std::to_string(f), data};
        auto headers = base;
        headers.emplace("X-ORB-Autobackup-id", runs[t]);
        headers.emplace("X-ORB-File-Offset", "0");
        headers.emplace("X-ORB-File-Size", std::to_string(data.size()));
        auto r = client.Post(("/service/orb/autobackup/" + roots[t] + "/upload").c_str(), headers,
                             backupUploadBody(form), kMultipartType);
        if (!r || r->status != 200) ++failures;
        auto check = client.Get("/service/orb/login", base);
        if (!check || check->status != 200) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    Answer end = endRun(session, runs[t]);
    ASSERT_EQ(end.status, 200);
    Answer list = get("/service/orb/autobackup/" + roots[t] + "/restore?target_date=" +
                          end.element("backup_end_at") + "&limit=0&offset=0",
                      session);
    EXPECT_EQ(list.element("backup_file_count"), std::to_string(kFiles)) << t;
  }
}
}  // namespace
