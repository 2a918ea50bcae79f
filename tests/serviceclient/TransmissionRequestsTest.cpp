// The service requests on the wire: request line, the headers each request names, the body.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/ErrorInfo.h"
#include "records/BackupFileList.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "records/LoginData.h"
#include "records/RestorePointList.h"
#include "records/TagData.h"
#include "records/TagList.h"
#include "serviceclient/ServiceTestFixture.h"
#include "settings/NoticeList.h"

namespace {

const std::string B = "----------ThIs_Is_tHe_bouNdaRY";

std::string requestLine(const RecordedRequest& r) { return r.raw.substr(0, r.raw.find("\r\n")); }

std::string filePart(const std::string& name, const std::string& bytes) {
  return "--" + B + "\r\nContent-Disposition: form-data; name=\"upload_file\"; filename=\"" + name +
         "\"\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
         "binary\r\nContent-Length: " +
         std::to_string(bytes.size()) + "\r\n\r\n" + bytes + "\r\n--" + B + "--\r\n";
}

std::string field(const std::string& name, const std::string& value) {
  return "--" + B + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
         "\r\n";
}

class TransmissionRequestsTest : public ServiceTest {};

TEST_F(TransmissionRequestsTest, LoginSendsEncodedFormAndReadsSessionFromHeader) {
  peer_.respond(200, {{"X-ORB-Session-id", "S123"}},
                "<login><account_id>A1</account_id><login_id>u&amp;1</login_id>"
                "<registration>1</registration></login>");
  LoginData login;
  ASSERT_EQ(t().login(login, "u&1 =%+", "pä\xE3\x81\x82"), 0);
  EXPECT_EQ(login.getSessionId().value_or("?"), "S123");
  EXPECT_EQ(login.getAccountId().value_or("?"), "A1");
  EXPECT_EQ(login.getLoginId().value_or("?"), "u&1");
  EXPECT_EQ(login.getRegistration(), '1');

  const RecordedRequest r = only();
  EXPECT_EQ(requestLine(r), "POST /service/orb/login HTTP/1.1");
  EXPECT_EQ(r.body, "login_id=u%261%20%3D%25%2B&password=p%C3%A4%E3%81%82");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.header("User-Agent"), "tes-client/1.0.5.0 (Corvane; Linux 12; [1920x1080])");
  EXPECT_EQ(r.header("X-ORB-Company-id"), "qel-pc");
  EXPECT_EQ(r.header("X-ORB-Service-id"), "q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le");
  for (const char* absent : {"X-ORB-Session-id", "X-ORB-Autobackup-id", "X-ORB-File-Offset",
                             "X-ORB-File-Size", "X-ORB-Filepart-Size", "Expect", "Cookie"}) {
    EXPECT_FALSE(r.hasHeader(absent)) << absent;
  }
}

TEST_F(TransmissionRequestsTest, SessionRequestsCarryTheSessionHeader) {
  bool valid = false;
  NoticeList notices("", "");
  peer_.respond(200);
  peer_.respond(200);
  peer_.respond(200, {}, "<messages count=\"0\"></messages>");
  peer_.respond(200, {}, "<threshold>2</threshold>");
  EXPECT_EQ(t().logout("S1"), 0);
  EXPECT_EQ(t().checkLogin(valid, "S1"), 0);
  EXPECT_TRUE(valid);
  EXPECT_EQ(t().getMessage(notices, "S1"), 0);
  EXPECT_EQ(t().getUsage(notices, "S1", false), 0);
  const std::vector<RecordedRequest> all = peer_.requests();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(requestLine(all[0]), "DELETE /service/orb/login HTTP/1.1");
  EXPECT_EQ(requestLine(all[1]), "GET /service/orb/login HTTP/1.1");
  EXPECT_EQ(requestLine(all[2]), "GET /service/orb/messages?device=2 HTTP/1.1");
  EXPECT_EQ(requestLine(all[3]), "GET /service/orb/usage HTTP/1.1");
  for (const RecordedRequest& r : all) {
    EXPECT_EQ(r.header("X-ORB-Session-id"), "S1");
    EXPECT_EQ(r.body, "");
  }
  EXPECT_EQ(notices.getNoticeDataCount(), 1);
}

TEST_F(TransmissionRequestsTest, CreateFolderBodyWithTags) {
  peer_.respond(200, {}, "<file_id>NEW</file_id>");
  TagList tags;
  for (const char* name : {"夏", "a&b"}) {
    TagData tag;
    tag.setTagName(name);
    tags.addTagData(&tag);
  }
  std::string id;
  ASSERT_EQ(t().createFolder(id, "S", "P1", "x y&z", '9', &tags, 10, -1, true, nullptr), 0);
  EXPECT_EQ(id, "NEW");
  const RecordedRequest r = only();
  EXPECT_EQ(requestLine(r), "POST /service/orb/folder/P1 HTTP/1.1");
  EXPECT_EQ(r.body,
            "folder_name=x%20y%26z&exists_flg=1&file_type=9&tag[]=%E5%A4%8F&tag[]=a%26b"
            "&atime=10&mtime=&hidden_flg=1");
  EXPECT_EQ(r.header("X-ORB-Session-id"), "S");
}

TEST_F(TransmissionRequestsTest, UploadBodiesWithEmptyAndFullPart) {
  TagList tags;
  TagData tag;
  tag.setTagName("t");
  tags.addTagData(&tag);
  std::string full(2097152, '\0');
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>(i * 7 + 3);

  for (const std::string& bytes : {std::string(), full}) {
    SCOPED_TRACE(bytes.size());
    BinaryData part;
    part.setBinary(bytes.data(), bytes.size());
    peer_.respond(200, {}, "<file_id>F1</file_id>");
    peer_.respond(200, {}, "<file_id>F2</file_id>");
    std::string id;
    ASSERT_EQ(t().upload(id, "S", "D", 0, 9999999, "e f.txt", part, &tags, nullptr), 0);
    EXPECT_EQ(id, "F1");
    ASSERT_EQ(t().autobackupUpload(id, "S", "AB", "D", 4194304, 9999999, "f.bin", "sub/f.bin", 5, 6,
                                   true, part, nullptr),
              0);
    EXPECT_EQ(id, "F2");
  }

  const std::vector<RecordedRequest> all = peer_.requests();
  ASSERT_EQ(all.size(), 4u);
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string bytes = k == 0 ? std::string() : full;
    const RecordedRequest& user = all[2 * k];
    const RecordedRequest& backup = all[2 * k + 1];
    EXPECT_EQ(requestLine(user), "POST /service/orb/folder/D/upload HTTP/1.1");
    EXPECT_EQ(user.header("Content-Type"), "multipart/form-data; boundary=" + B);
    EXPECT_EQ(user.header("X-ORB-Session-id"), "S");
    EXPECT_EQ(user.header("X-ORB-File-Offset"), "0");
    EXPECT_EQ(user.header("X-ORB-File-Size"), "9999999");
    EXPECT_FALSE(user.hasHeader("X-ORB-Filepart-Size"));
    EXPECT_FALSE(user.hasHeader("X-ORB-Autobackup-id"));
    EXPECT_TRUE(user.body == field("tag[]", "t") + filePart("e f.txt", bytes));

    EXPECT_EQ(requestLine(backup), "POST /service/orb/autobackup/D/upload HTTP/1.1");
    EXPECT_EQ(backup.header("Content-Type"), "multipart/form-data; boundary=" + B);
    EXPECT_EQ(backup.header("X-ORB-Autobackup-id"), "AB");
    EXPECT_EQ(backup.header("X-ORB-File-Offset"), "4194304");
    EXPECT_EQ(backup.header("X-ORB-File-Size"), "9999999");
    EXPECT_FALSE(backup.hasHeader("X-ORB-Filepart-Size"));
    const std::string expected = field("file_relative_path", "sub/f.bin") + field("atime", "5") +
                                 field("mtime", "6") + field("hidden_flg", "1") +
                                 filePart("f.bin", bytes);
    EXPECT_EQ(backup.body.size(), expected.size());
    EXPECT_TRUE(backup.body == expected);
    EXPECT_EQ(backup.header("Content-Length"), std::to_string(expected.size()));
  }
}

TEST_F(TransmissionRequestsTest, AutobackupEndBodyWithStatusZeroAndTheZeroCharacter) {
  peer_.respond(200, {}, "<status>1</status>");
  peer_.respond(200, {}, "<status>2</status>");
  HistoryData history;
  ASSERT_EQ(t().autobackupEnd(history, "S", "AB", '0'), 0);
  EXPECT_EQ(history.getStatus(), '1');
  ASSERT_EQ(t().autobackupEnd(history, "S", "AB", '\0'), 0);
  const std::vector<RecordedRequest> all = peer_.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(requestLine(all[0]), "POST /service/orb/autobackup/end HTTP/1.1");
  EXPECT_EQ(all[0].body, "error_status=0");
  EXPECT_EQ(all[0].header("Content-Length"), "14");
  EXPECT_EQ(all[0].header("X-ORB-Autobackup-id"), "AB");
  EXPECT_EQ(all[1].body, "error_status=");
  EXPECT_EQ(all[1].header("Content-Length"), "13");
}

TEST_F(TransmissionRequestsTest, QueryStringsOfTheListRequests) {
  FileList files;
  HistoryList histories;
  BackupFileList details;
  BackupFileList restore;
  RestorePointList points;
  TagList tags;
  FileData detail;
  std::string id;
  for (int i = 0; i < 9; ++i) peer_.respond(200);
  EXPECT_EQ(t().getFileList(files, "S", "", "", "", -3, -4, "", "", "", "12"), 0);
  EXPECT_EQ(t().getAutobackupHistoryList(histories, "S", -1, -1), 0);
  EXPECT_EQ(t().getAutobackupHistoryDetailList(details, "S", "AB", 7, 8), 0);
  EXPECT_EQ(t().getRestoreFileList(restore, "S", "F", "20240101000000", -1, -1, ""), 0);
  EXPECT_EQ(t().getRestorePointList(points, "S", "F"), 0);
  EXPECT_EQ(t().getTagList(tags, "S", "use_time", "desc"), 0);
  EXPECT_EQ(t().getFileDetail(detail, "S", "X9"), 0);
  EXPECT_EQ(t().setUploadFolder(id, "S", "my pc", "backup", nullptr), 0);
  EXPECT_EQ(t().autobackupStart(id, "S", "cid", "/home/u/a&b", "T", 2, 30), 0);
  const std::vector<RecordedRequest> all = peer_.requests();
  ASSERT_EQ(all.size(), 9u);
  const char* lines[] = {
      "GET /service/orb/folder/list?order_by=&sort_by=&limit=0&offset=&kind=&from_date_time="
      "&to_date_time=&file_type[]=1&file_type[]=2 HTTP/1.1",
      "GET /service/orb/autobackup/history?limit=0&offset= HTTP/1.1",
      "GET /service/orb/autobackup/AB/history?limit=7&offset=8 HTTP/1.1",
      "GET /service/orb/autobackup/F/restore?target_date=20240101000000&limit=0&offset= HTTP/1.1",
      "GET /service/orb/autobackup/F/restorepoint HTTP/1.1",
      "GET /service/orb/tag?order_by=use_time&sort_by=desc HTTP/1.1",
      "GET /service/orb/file/X9 HTTP/1.1",
      "GET /service/orb/defaultfolder?model_number=my%20pc&target_folder=backup HTTP/1.1",
      "POST /service/orb/autobackup/start HTTP/1.1",
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(requestLine(all[i]), lines[i]);
    EXPECT_EQ(all[i].header("X-ORB-Session-id"), "S");
  }
  EXPECT_EQ(all[8].body,
            "client_autobackup_id=cid&from_folder=/home/u/a&b&to_folder_id=T"
            "&backup_file_count=2&backup_file_size=30");
}

TEST_F(TransmissionRequestsTest, DownloadChecksTheAnnouncedSize) {
  BinaryData data;
  data.setBinary("old", 3);
  peer_.respond(200, {{"Content-Type", "application/octet-stream"}, {"X-ORB-File-Size", "5"}},
                "abcd");
  EXPECT_EQ(t().autobackupDownload(data, "S", 0, 2097152, "X", "20240101000000"), 9999);
  EXPECT_EQ(data.view(), "old");
  peer_.respond(200, {{"Content-Type", "application/octet-stream"}, {"X-Orb-File-Size", "4"}},
                "abcd");
  EXPECT_EQ(t().autobackupDownload(data, "S", 2097152, 2097152, "X", "20240101000000"), 0);
  EXPECT_EQ(data.view(), "abcd");
  const std::vector<RecordedRequest> all = peer_.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(requestLine(all[1]),
            "GET /service/orb/autobackup/X/download?target_date=20240101000000 HTTP/1.1");
  EXPECT_EQ(all[1].header("X-ORB-File-Offset"), "2097152");
  EXPECT_EQ(all[1].header("X-ORB-Filepart-Size"), "2097152");
  EXPECT_FALSE(all[1].hasHeader("X-ORB-File-Size"));
}

TEST_F(TransmissionRequestsTest, RequiredTextsAreCheckedBeforeSending) {
  std::string id;
  bool valid = true;
  BinaryData data;
  HistoryData history;
  EXPECT_EQ(t().checkLogin(valid, ""), 1001);
  EXPECT_EQ(t().createFolder(id, "S", "", "n", '9', nullptr, 0, 0, false, nullptr), 1001);
  EXPECT_EQ(t().upload(id, "S", "D", 0, 0, "", data, nullptr, nullptr), 1001);
  EXPECT_EQ(t().autobackupStart(id, "S", "c", "/f", "T", -1, 0), 1001);
  EXPECT_EQ(t().autobackupEnd(history, "S", "", '0'), 1001);
  EXPECT_EQ(t().autobackupDownload(data, "S", -1, 1, "X", "D"), 1001);
  EXPECT_EQ(t().getBinary(nullptr, "", peer_.origin() + "/x"), 1001);
  EXPECT_TRUE(peer_.requests().empty());
}

// ---- Status mappings, one table per request ----

struct StatusCase {
  int status;
  int errorCode;  // -1: no X-ORB-Error-Code header
  int expected;
};

class StatusMappingTest : public ServiceTest {
 protected:
  void check(const std::vector<StatusCase>& cases, const std::function<int()>& request) {
    for (const StatusCase& c : cases) {
      answer(c.status, c.errorCode);
      EXPECT_EQ(request(), c.expected) << "status " << c.status << " code " << c.errorCode;
    }
  }
};

TEST_F(StatusMappingTest, Login) {
  LoginData login;
  check({{407, -1, 1302},
         {409, 30, 8008},
         {409, 31, 8008},
         {409, 5, 8002},
         {500, -1, 8002},
         {401, 3, 8002}},
        [&] { return t().login(login, "u", "p"); });
}

TEST_F(StatusMappingTest, LogoutAlwaysSucceeds) {
  check({{500, -1, 0}, {407, -1, 0}, {409, 31, 0}}, [&] { return t().logout("S"); });
}

TEST_F(StatusMappingTest, CheckLogin) {
  bool valid = true;
  check({{401, 3, 9997}, {401, 4, 0}, {407, -1, 0}, {500, -1, 0}},
        [&] { return t().checkLogin(valid, "S"); });
  EXPECT_FALSE(valid);
}

TEST_F(StatusMappingTest, MessagesUsageAndLists) {
  NoticeList notices("", "");
  HistoryList histories;
  const std::vector<StatusCase> common = {
      {407, -1, 1302}, {409, 31, 8008}, {409, 30, 9999}, {404, -1, 9999}, {500, -1, 9999}};
  check(common, [&] { return t().getMessage(notices, "S"); });
  check(common, [&] { return t().getUsage(notices, "S", true); });
  check(common, [&] { return t().getAutobackupHistoryList(histories, "S", 1, 0); });
}

TEST_F(StatusMappingTest, NotFoundRequests) {
  FileData file;
  RestorePointList points;
  BinaryData data;
  const std::vector<StatusCase> cases = {
      {404, -1, 1004}, {407, -1, 1302}, {409, 31, 8008}, {409, 1, 9999}, {503, -1, 9999}};
  check(cases, [&] { return t().getFileDetail(file, "S", "X"); });
  check(cases, [&] { return t().getRestorePointList(points, "S", "F"); });
  check(cases, [&] { return t().autobackupDownload(data, "S", 0, 1, "X", "D"); });
  check(cases, [&] { return t().getBinary(&data, "", peer_.origin() + "/x"); });
}

TEST_F(StatusMappingTest, CreateFolder) {
  std::string id;
  check({{404, -1, 1004},
         {407, -1, 1302},
         {409, 31, 8008},
         {409, 16, 8011},
         {409, 2, 9999},
         {500, 16, 9999}},
        [&] { return t().createFolder(id, "S", "P", "n", '9', nullptr, 0, 0, false, nullptr); });
}

TEST_F(StatusMappingTest, UploadAndAutobackupUpload) {
  std::string id;
  BinaryData data;
  check({{409, 9, 1004},
         {409, 13, 9004},
         {409, 15, 8019},
         {409, 31, 8008},
         {409, 32, 9006},
         {409, 40, 9005},
         {500, 404, 1004},
         {407, -1, 1302},
         {500, -1, 9005}},
        [&] { return t().upload(id, "S", "D", 0, 0, "f", data, nullptr, nullptr); });
  check({{409, 9, 1004},
         {409, 13, 9001},
         {409, 15, 8019},
         {409, 16, 8011},  // a file's name refused, as a folder's
         {409, 31, 8008},
         {409, 32, 9003},
         {409, 40, 9002},
         {500, 404, 1004},
         {407, -1, 1302},
         {500, -1, 9002}},
        [&] {
          return t().autobackupUpload(id, "S", "A", "D", 0, 0, "f", "f", 0, 0, false, data,
                                      nullptr);
        });
}

TEST_F(StatusMappingTest, AutobackupStart) {
  std::string id;
  check({{407, -1, 1302}, {409, 32, 9003}, {409, 31, 8008}, {409, 1, 9999}, {500, -1, 9999}},
        [&] { return t().autobackupStart(id, "S", "c", "/f", "T", 0, 0); });
}

TEST_F(StatusMappingTest, FailuresGoIntoTheErrorInfoWithTheServiceCodes) {
  std::string id;
  BinaryData data;
  ErrorInfo info;
  answer(409, 13);
  EXPECT_EQ(t().upload(id, "S", "D", 0, 0, "f", data, nullptr, &info), 9004);
  EXPECT_EQ(info.getErrorCode(), 9004);
  EXPECT_EQ(info.getServerStatusCode(), 409);
  EXPECT_EQ(info.getServerErrorCode(), 13);
  EXPECT_EQ(info.getFunc().value_or(""), "upload");
}

TEST_F(TransmissionRequestsTest, GetBinaryIntoFileLeavesNothingBehindOnFailure) {
  const std::string path = dir() + "/doc.bin";
  answer(404);
  EXPECT_EQ(t().getBinary(nullptr, path, peer_.origin() + "/doc.bin"), 1004);
  EXPECT_FALSE(std::filesystem::exists(path));
  peer_.respond(200, {}, "content");
  EXPECT_EQ(t().getBinary(nullptr, path, peer_.origin() + "/doc.bin"), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 7u);
  peer_.respond(200);
  EXPECT_EQ(t().getBinary(nullptr, path, peer_.origin() + "/empty"), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace
