// Account B must not read, list, change, restore or download anything of account A through
// any path that takes an id.
#include "ServerFixture.h"

namespace {
// Two accounts: alice (A) owns a top folder with a subfolder and a computer folder with one
// finished backup run holding secret.txt, and bob (B) has his own computer folder and an open run.
class AuthorizationTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    addUser("alice");
    addUser("bob");
    m_a = login("alice");
    m_b = login("bob");
    m_aMy = topFolder(m_a, '1');
    m_aFolder = createFolder(m_a, m_aMy, "private");
    m_aComputer = computerFolder(m_a, "pc");
    m_aRun = startRun(m_a, m_aComputer, "/home/a/docs");
    m_aRoot = createFolder(m_a, m_aComputer, "docs");
    m_aFile =
        backupFile(m_a, m_aRun, m_aRoot, "secret.txt", "secret.txt", "secret").element("file_id");
    // A's restore point date, used as target_date in B's requests so that only the ownership check
    // is left to make them fail.
    m_aPoint = endRun(m_a, m_aRun).element("backup_end_at");
    m_bComputer = computerFolder(m_b, "pc");
    // B's own open run gives his backup uploads a valid run id, so those cases fail on the foreign
    // folder alone.
    m_bRun = startRun(m_b, m_bComputer, "/home/b/docs");
  }
  std::string m_a, m_b, m_aMy, m_aFolder, m_aComputer, m_aRun, m_aRoot, m_aFile, m_aPoint,
      m_bComputer, m_bRun;
};

TEST_F(AuthorizationTest, EveryIdOfAnotherAccountIsNotFound) {
  // List query with every parameter empty and limit 0, used by both accounts.
  const std::string list =
      "/list?order_by=&sort_by=&limit=0&offset=&kind=&from_date_time=&to_date_time=";
  BackupPartForm part{"x", 1, 2, false, "x", "data"};
  // bParts carry B's own run; aRunParts carry A's run, used against B's folder.
  const httplib::Headers bParts = {
      {"X-ORB-Autobackup-id", m_bRun}, {"X-ORB-File-Offset", "0"}, {"X-ORB-File-Size", "4"}};
  const httplib::Headers aRunParts = {
      {"X-ORB-Autobackup-id", m_aRun}, {"X-ORB-File-Offset", "0"}, {"X-ORB-File-Size", "4"}};
  // Download of a 2 MiB part from offset 0.
  const httplib::Headers download = {{"X-ORB-File-Offset", "0"},
                                     {"X-ORB-Filepart-Size", "2097152"}};
  struct Case {
    std::string name;
    std::function<Answer()> call;
  };
  std::vector<Case> cases;
  // Each of A's ids goes through every id-taking path as B. The lambdas copy id because the loop
  // variable ends with its iteration, and take the fixture and locals by reference because those
  // outlive the calls in the loop below.
  for (const std::string& id : {m_aMy, m_aFolder, m_aComputer, m_aRoot, m_aFile}) {
    cases.push_back(
        {"list " + id, [&, id] { return get("/service/orb/folder/" + id + list, m_b); }});
    cases.push_back({"detail " + id, [&, id] { return get("/service/orb/file/" + id, m_b); }});
    cases.push_back({"create in " + id, [&, id] {
                       return post("/service/orb/folder/" + id, m_b,
                                   "folder_name=x&exists_flg=1&file_type=9");
                     }});
    cases.push_back({"upload into " + id, [&, id] {
                       return post("/service/orb/folder/" + id + "/upload", m_b,
                                   uploadBody({}, "x", "data"), kMultipartType,
                                   {{"X-ORB-File-Offset", "0"}, {"X-ORB-File-Size", "4"}});
                     }});
    cases.push_back({"backup into " + id, [&, id] {
                       return post("/service/orb/autobackup/" + id + "/upload", m_b,
                                   backupUploadBody(part), kMultipartType, bParts);
                     }});
    cases.push_back({"start into " + id, [&, id] {
                       return post("/service/orb/autobackup/start", m_b,
                                   "client_autobackup_id=abc&from_folder=/x&to_folder_id=" + id +
                                       "&backup_file_count=0&backup_file_size=0");
                     }});
    cases.push_back({"restore points " + id, [&, id] {
                       return get("/service/orb/autobackup/" + id + "/restorepoint", m_b);
                     }});
    cases.push_back({"restore list " + id, [&, id] {
                       return get("/service/orb/autobackup/" + id +
                                      "/restore?target_date=" + m_aPoint + "&limit=0&offset=0",
                                  m_b);
                     }});
    cases.push_back({"download " + id, [&, id] {
                       return get(
                           "/service/orb/autobackup/" + id + "/download?target_date=" + m_aPoint,
                           m_b, download);
                     }});
  }
  // Mixed ownership: A's run id on B's own folder, ending A's run, reading A's run detail, and B's
  // own folder asked at A's restore point date.
  cases.push_back({"A's run with B's folder", [&] {
                     return post("/service/orb/autobackup/" + m_bComputer + "/upload", m_b,
                                 backupUploadBody(part), kMultipartType, aRunParts);
                   }});
  cases.push_back({"end A's run", [&] {
                     return post("/service/orb/autobackup/end", m_b, "error_status=0",
                                 "application/x-www-form-urlencoded",
                                 {{"X-ORB-Autobackup-id", m_aRun}});
                   }});
  cases.push_back(
      {"A's run detail",
       [&] { return get("/service/orb/autobackup/" + m_aRun + "/history?limit=0&offset=", m_b); }});
  cases.push_back({"B's folder at A's date", [&] {
                     return get("/service/orb/autobackup/" + m_bComputer +
                                    "/restore?target_date=" + m_aPoint + "&limit=0&offset=0",
                                m_b);
                   }});
  // Every attempt must get 404, the same answer as an id that does not exist, and no body may
  // contain A's file content.
  for (auto& c : cases) {
    Answer a = c.call();
    EXPECT_EQ(a.status, 404) << c.name << ": " << a.body;
    EXPECT_EQ(a.body.find("secret"), std::string::npos) << c.name;
  }
  // Nothing of B's tries reached A's data, and A still sees all of it.
  EXPECT_EQ(
      get("/service/orb/autobackup/" + m_aFile + "/download?target_date=" + m_aPoint, m_a, download)
          .body,
      "secret");
  // A still lists its one subfolder under the top folder.
  Answer aList = get("/service/orb/folder/" + m_aMy + list, m_a);
  EXPECT_NE(aList.body.find("<folders count=\"1\">"), std::string::npos);
  // B's history holds only his own open run and no id of A's.
  Answer bHistory = get("/service/orb/autobackup/history?limit=0&offset=", m_b);
  EXPECT_NE(bHistory.body.find("<histories count=\"1\">"), std::string::npos);
  EXPECT_EQ(bHistory.body.find(m_aRun), std::string::npos);
  // B has no tags after all those attempts.
  Answer bTags = get("/service/orb/tag?order_by=&sort_by=", m_b);
  EXPECT_NE(bTags.body.find("<tags count=\"0\">"), std::string::npos);
}
}  // namespace
