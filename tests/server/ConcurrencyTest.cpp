// Several client threads at once, each on its own connection, as overlapping backup runs,
// restores and the notice poll are.
#include <thread>

#include "ServerFixture.h"
#include "server/AccountStore.h"

namespace {
using ConcurrencyTest = ServerFixture;

// Six backup runs, each with its own folder, proceed at once. Each thread uploads five files into
// its run and checks the session between uploads. Afterwards, each run's restore list must show
// all five files.
TEST_F(ConcurrencyTest, ParallelRunsAndSessionChecksAllSucceed) {
  addUser("alice");
  std::string session = login("alice");
  std::string computer = computerFolder(session, "pc");
  constexpr int kThreads = 6;
  constexpr int kFiles = 5;
  std::vector<std::string> runs, roots;
  // The runs and folders are made on the fixture's client before any thread starts, so the threads
  // only read these vectors. runs[t] and roots[t] belong to the same thread.
  for (int t = 0; t < kThreads; ++t) {
    runs.push_back(startRun(session, computer, "/home/u/dir" + std::to_string(t)));
    roots.push_back(createFolder(session, computer, "dir" + std::to_string(t)));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread opens its own client and connection, as the file comment describes, and keeps
      // it alive across its ten requests.
      httplib::SSLClient client("127.0.0.1", m_port);
      client.set_ca_cert_path(m_caFile.c_str());
      client.enable_server_certificate_verification(true);
      client.set_keep_alive(true);
      httplib::Headers base = {{"X-ORB-Company-id", "qel-pc"},
                               {"X-ORB-Service-id", "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le"},
                               {"X-ORB-Session-id", session}};
      for (int f = 0; f < kFiles; ++f) {
        // Length and letter differ per thread and per file: thread 2's file 3 is 1003 bytes of
        // 'c'.
        std::string data(1000 + f, static_cast<char>('a' + t));
        BackupPartForm form{"f" + std::to_string(f), 1, 2, false, "f" + std::to_string(f), data};
        // The upload headers go on a copy, so base stays free of them for the session check below.
        auto headers = base;
        headers.emplace("X-ORB-Autobackup-id", runs[t]);
        headers.emplace("X-ORB-File-Offset", "0");
        headers.emplace("X-ORB-File-Size", std::to_string(data.size()));
        auto r = client.Post(("/service/orb/autobackup/" + roots[t] + "/upload").c_str(), headers,
                             backupUploadBody(form), kMultipartType);
        // Failures are counted in the shared atomic and asserted once, after all threads have
        // joined.
        if (!r || r->status != 200) ++failures;
        auto check = client.Get("/service/orb/login", base);
        if (!check || check->status != 200) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    // Each run is ended only after all uploads are done. The restore list then asks for the state
    // at the run's own backup_end_at and names the failing thread if the count is off.
    Answer end = endRun(session, runs[t]);
    ASSERT_EQ(end.status, 200);
    Answer list = get("/service/orb/autobackup/" + roots[t] + "/restore?target_date=" +
                          end.element("backup_end_at") + "&limit=0&offset=0",
                      session);
    EXPECT_EQ(list.element("backup_file_count"), std::to_string(kFiles)) << t;
  }
}
}  // namespace

namespace {
// Sets and reads alice's quota by opening the server's database file directly, next to the running
// server.
class QuotaRaceTest : public ServerFixture {
 protected:
  void setCapacity(int64_t bytes) {
    Database db((m_dir.path() / "data" / "tessara.db").string());
    AccountStore(db).setCapacity("alice", bytes);
  }
  int64_t usedBytes() {
    Database db((m_dir.path() / "data" / "tessara.db").string());
    // The user is looked up by login to get the seq that usedBytes is keyed by. This relies on
    // alice having been added by the test.
    return AccountStore(db).usedBytes(AccountStore(db).findByLogin("alice")->seq);
  }
};

// Two whole-file uploads of 2 MiB at once under room for 3 MiB: one is stored, the other is
// refused for space, in every trial.
TEST_F(QuotaRaceTest, ConcurrentUploadsNeverTogetherPassTheCapacity) {
  addUser("alice");
  std::string session = login("alice");
  std::string my = topFolder(session, '1');
  const std::string data(2 * 1024 * 1024, 'q');
  constexpr int kTrials = 20;
  int over = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    // The room is measured from the current usage in each trial, so it is always 3 MiB. For
    // example, if trial 0 stored 2 MiB, trial 1 sets the capacity to that usage plus 3 MiB.
    const int64_t capacity = usedBytes() + 3 * 1024 * 1024;
    setCapacity(capacity);
    std::atomic<int> ready{0};
    int status[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        httplib::SSLClient client("127.0.0.1", m_port);
        client.set_ca_cert_path(m_caFile.c_str());
        client.enable_server_certificate_verification(true);
        client.set_keep_alive(true);
        httplib::Headers headers = {{"X-ORB-Company-id", "qel-pc"},
                                    {"X-ORB-Service-id", "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le"},
                                    {"X-ORB-Session-id", session}};
        // Opening the connection first keeps the TLS handshakes out of the race.
        client.Get("/service/orb/login", headers);  // connected before the race starts
        std::string body =
            uploadBody({}, "f" + std::to_string(trial) + "-" + std::to_string(t), data);
        headers.emplace("X-ORB-File-Offset", "0");
        headers.emplace("X-ORB-File-Size", std::to_string(data.size()));
        // A spin barrier: each thread counts itself in and yields until both are ready, so the two
        // POSTs leave close together.
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        auto r = client.Post(("/service/orb/folder/" + my + "/upload").c_str(), headers, body,
                             kMultipartType);
        // -1 marks an upload that got no answer at all.
        status[t] = r ? r->status : -1;
      });
    }
    for (auto& th : threads) th.join();
    // 2 MiB + 2 MiB exceeds the 3 MiB room, so exactly one upload must succeed and exactly one
    // must get 409.
    EXPECT_EQ((status[0] == 200) + (status[1] == 200), 1)
        << "trial " << trial << ": " << status[0] << " " << status[1];
    EXPECT_EQ((status[0] == 409) + (status[1] == 409), 1) << "trial " << trial;
    // Overruns are counted and checked after the loop, so every trial still runs.
    if (usedBytes() > capacity) ++over;
  }
  EXPECT_EQ(over, 0);
}
}  // namespace
