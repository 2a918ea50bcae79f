// The service facade against a loopback service: attempts, parts, walks, downloads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/LoginData.h"
#include "records/NoticeData.h"
#include "records/TagList.h"
#include "records/VersionData.h"
#include "serviceclient/CurlErrorMap.h"
#include "serviceclient/ServiceTestFixture.h"
#include "settings/NoticeList.h"
#include "support/TestCerts.h"

namespace {

using namespace std::chrono_literals;

// The peer closes the connection without answering, which the client counts as a communication
// failure.
CannedResponse dropped() {
  CannedResponse response;
  response.drop = true;
  return response;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class ApiTest : public ServiceTest {};

// Two drops and then an answer give three connections. sleeper_ records one 5000 ms wait before
// each retry.
TEST_F(ApiTest, ACallSucceedsOnTheThirdAttemptAfterTwoDroppedConnections) {
  peer_.respond(dropped());
  peer_.respond(dropped());
  peer_.respond(200, {}, "<tags count=\"1\"><tag><tag_name>x</tag_name></tag></tags>");
  TagList tags;
  ASSERT_EQ(Api::getTagList(tags, context_, "S", "", ""), 0);
  EXPECT_EQ(tags.getTagDataCount(), 1);
  EXPECT_EQ(peer_.connectionCount(), 3);
  EXPECT_EQ(sleeper_.waits(), (std::vector<std::chrono::milliseconds>{5000ms, 5000ms}));
}

// Ordinary calls stop after three attempts, with a wait between each pair.
TEST_F(ApiTest, ThreeDroppedConnectionsEndWithTheCommunicationError) {
  peer_.setDefaultResponse(dropped());
  TagList tags;
  const int rc = Api::getTagList(tags, context_, "S", "", "");
  EXPECT_TRUE(isCommunicationError(rc)) << rc;
  EXPECT_EQ(peer_.connectionCount(), 3);
  EXPECT_EQ(sleeper_.waits().size(), 2u);
}

// Login gets eleven attempts and so waits ten times.
TEST_F(ApiTest, LoginStopsAfterElevenAttempts) {
  peer_.setDefaultResponse(dropped());
  LoginData login;
  const int rc = Api::login(login, context_, "u", "p");
  EXPECT_TRUE(isCommunicationError(rc)) << rc;
  EXPECT_EQ(peer_.connectionCount(), 11);
  EXPECT_EQ(sleeper_.waits().size(), 10u);
}

// The refusal that answer(409, 5) prepares comes back from login as 8002, after a single request
// and no wait.
TEST_F(ApiTest, ARefusalIsNeverTriedAgain) {
  answer(409, 5);
  LoginData login;
  EXPECT_EQ(Api::login(login, context_, "u", "p"), 8002);
  EXPECT_EQ(peer_.requests().size(), 1u);
  EXPECT_TRUE(sleeper_.waits().empty());
}

// Both TLS failures must return their CurlErrorMap code at once. Each makes at most one connection
// and adds no wait.
TEST_F(ApiTest, ACertificateThatFailsVerificationIsNotTriedAgain) {
  TestCerts certs;
  LoopbackPeer tls(certs);
  const struct {
    const char* what;
    std::string caFile;
    int code;
  } cases[] = {
      {"untrusted certificate", "", CurlErrorMap::kUntrusted},
      {"authorities that cannot be read", dir() + "/missing.pem", CurlErrorMap::kCaFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    config_.serviceOrigin = tls.origin();
    config_.caFile = c.caFile;
    const std::size_t waits = sleeper_.waits().size();
    const int before = tls.connectionCount();
    LoginData login;
    EXPECT_EQ(Api::login(login, context_, "u", "p"), c.code);
    EXPECT_LE(tls.connectionCount() - before, 1);
    EXPECT_EQ(sleeper_.waits().size(), waits);  // said at once, not after 11 attempts
  }
}

// 1301 through 1324 are communication errors. The neighbours 1300 and 1325 are not.
TEST_F(ApiTest, CommunicationErrorRange) {
  EXPECT_FALSE(isCommunicationError(1300));
  EXPECT_TRUE(isCommunicationError(1301));
  EXPECT_TRUE(isCommunicationError(1324));
  EXPECT_FALSE(isCommunicationError(1325));
}

// Each call lacks something it needs and returns 1001 without sending a request.
TEST_F(ApiTest, MissingArgumentsSendNothing) {
  std::string id;
  bool skipped = false;
  ErrorInfo info;
  BinaryData data;
  EXPECT_EQ(Api::logout(context_, ""), 1001);
  EXPECT_EQ(Api::logout(ApiContext{}, "S"), 1001);
  EXPECT_EQ(Api::upload(id, skipped, context_, "S", "P", dir(), nullptr, nullptr), 1001);
  EXPECT_EQ(Api::autobackupStart(id, context_, "S", "c", "/f", "T", 0, -1), 1001);
  EXPECT_EQ(
      Api::autobackupUpload(id, context_, "S", "A", "P", 0, 0, "n", "r", -1, 0, false, data, &info),
      1001);
  EXPECT_TRUE(peer_.requests().empty());
}

TEST_F(ApiTest, WholeFileUploadUsesOneConnectionForAllParts) {
  const std::string path = dir() + "/big.bin";
  // Parts are 2097152 bytes (2 MiB), so 64 MiB + 5 bytes makes 32 full parts and one 5-byte part,
  // 33 requests in all.
  const long long size = 64LL * 1024 * 1024 + 5;  // 32 full parts and a short one
  {
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i % 251);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 64; ++i)
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.write("tail!", 5);
  }
  CannedResponse ok;
  ok.body = "<file_id>FILE</file_id>";
  peer_.setDefaultResponse(ok);
  std::string id;
  ErrorInfo info;
  ASSERT_EQ(Api::uploadFile(id, context_, "S", "P", path, nullptr, &info), 0);
  EXPECT_EQ(id, "FILE");
  // All 33 requests travel over a single connection.
  EXPECT_EQ(peer_.connectionCount(), 1);
  const std::vector<RecordedRequest> all = peer_.requests();
  ASSERT_EQ(all.size(), 33u);
  for (std::size_t k = 0; k < all.size(); ++k) {
    // Part k starts at k * 2097152, and every part carries the whole file size.
    EXPECT_EQ(all[k].header("X-ORB-File-Offset"), std::to_string(k * 2097152));
    EXPECT_EQ(all[k].header("X-ORB-File-Size"), std::to_string(size));
    const std::string length = k == 32 ? "5" : "2097152";
    EXPECT_NE(all[k].body.find("Content-Length: " + length + "\r\n"), std::string::npos);
  }
  // The last part carries the five tail bytes as its body.
  EXPECT_NE(all[32].body.find("\r\n\r\ntail!\r\n"), std::string::npos);
}

// An empty file is still sent as one part, at offset 0 with a zero-length body.
TEST_F(ApiTest, EmptyFileIsOnePartAtOffsetZero) {
  const std::string path = dir() + "/empty";
  writeFile(path, "");
  peer_.respond(200, {}, "<file_id>E</file_id>");
  std::string id;
  ErrorInfo info;
  ASSERT_EQ(Api::uploadFile(id, context_, "S", "P", path, nullptr, &info), 0);
  const RecordedRequest r = only();
  EXPECT_EQ(r.header("X-ORB-File-Offset"), "0");
  EXPECT_NE(r.body.find("Content-Length: 0\r\n\r\n\r\n"), std::string::npos);
}

// The first answer creates top as TOP. The second refuses the folder bad, so the upload sets
// skipped, sends nothing from inside bad, and records the path and parent of bad in info.
TEST_F(ApiTest, FolderWhoseNameIsRefusedIsSkippedWithItsContents) {
  const std::string top = dir() + "/top";
  std::filesystem::create_directories(top + "/bad");
  writeFile(top + "/bad/inside.txt", "x");
  peer_.respond(200, {}, "<file_id>TOP</file_id>");
  answer(409, 16);
  std::string id;
  bool skipped = false;
  ErrorInfo info;
  TagList tags;
  ASSERT_EQ(Api::upload(id, skipped, context_, "S", "P", top, &tags, &info), 0);
  EXPECT_TRUE(skipped);
  EXPECT_EQ(id, "TOP");
  const std::vector<RecordedRequest> all = peer_.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].target, "/service/orb/folder/P");
  EXPECT_NE(all[0].body.find("folder_name=top&exists_flg=1&file_type=9&"), std::string::npos);
  EXPECT_EQ(all[1].target, "/service/orb/folder/TOP");
  EXPECT_EQ(info.getFilePath().value_or(""), top + "/bad");
  EXPECT_EQ(info.getParentId().value_or(""), "TOP");
}

// loop points back at top. The plain upload makes one request, for top only. The backup form sends
// top and the link entry, 3 requests in all, but never walks below the link.
TEST_F(ApiTest, ALinkBackUpTheTreeIsNotFollowedForEver) {
  const std::string top = dir() + "/top";
  std::filesystem::create_directories(top);
  std::filesystem::create_directory_symlink(top, top + "/loop");
  CannedResponse ok;
  ok.body = "<file_id>D</file_id>";
  peer_.setDefaultResponse(ok);
  std::string id;
  bool skipped = false;
  ErrorInfo info;
  ASSERT_EQ(Api::upload(id, skipped, context_, "S", "P", top, nullptr, &info), 0);
  EXPECT_EQ(peer_.requests().size(), 1u);
  ASSERT_EQ(Api::autobackupUpload(id, context_, "S", "AB", "P", top, dir(), false, true, &info), 0);
  EXPECT_EQ(peer_.requests().size(), 3u);  // top and the link itself, nothing below the link
}

// A FIFO would block the upload for ever, a device would never end: both are left out.
TEST_F(ApiTest, UploadLeavesFifosAndDevicesOut) {
  const std::string top = dir() + "/top";
  std::filesystem::create_directories(top);
  ASSERT_EQ(mkfifo((top + "/fifo").c_str(), 0600), 0);
  // /dev/zero reached through a symlink is still a device and is left out.
  std::filesystem::create_symlink("/dev/zero", top + "/zeros");
  writeFile(top + "/real.txt", "r");
  CannedResponse ok;
  ok.body = "<file_id>D</file_id>";
  peer_.setDefaultResponse(ok);
  std::string id;
  bool skipped = false;
  ErrorInfo info;
  ASSERT_EQ(Api::upload(id, skipped, context_, "S", "P", top, nullptr, &info), 0);
  EXPECT_FALSE(skipped);
  const std::vector<RecordedRequest> all = peer_.requests();
  ASSERT_EQ(all.size(), 2u);  // the folder and real.txt
  // The second request is real.txt's single part.
  EXPECT_EQ(all[1].header("X-ORB-File-Offset"), "0");
}

// A path that does not exist gives 1004 before anything is sent. info records the path with size
// -1.
TEST_F(ApiTest, UploadOfAFileThatVanishedRecordsItsPath) {
  std::string id;
  bool skipped = false;
  ErrorInfo info;
  EXPECT_EQ(Api::upload(id, skipped, context_, "S", "P", dir() + "/gone", nullptr, &info), 1004);
  EXPECT_EQ(info.getErrorCode(), 1004);
  EXPECT_EQ(info.getFilePath().value_or(""), dir() + "/gone");
  EXPECT_EQ(info.getFileSize(), -1);
  EXPECT_TRUE(peer_.requests().empty());
}

// The folder is created with the plain folder request, without the autobackup header. The file
// goes to the autobackup upload path under the new folder id, with its path written relative to
// base.
TEST_F(ApiTest, BackupEntryFormCreatesTheFolderAndSendsItsFilesBelowTheBase) {
  const std::string base = dir() + "/root";
  std::filesystem::create_directories(base + "/sub");
  writeFile(base + "/sub/f.txt", "hello");
  peer_.respond(200, {}, "<file_id>SUB</file_id>");
  peer_.respond(200, {}, "<file_id>F</file_id>");
  std::string id;
  ErrorInfo info;
  ASSERT_EQ(
      Api::autobackupUpload(id, context_, "S", "AB", "P", base + "/sub", base, false, true, &info),
      0);
  EXPECT_EQ(id, "SUB");
  const std::vector<RecordedRequest> all = peer_.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].target, "/service/orb/folder/P");
  EXPECT_FALSE(all[0].hasHeader("X-ORB-Autobackup-id"));
  EXPECT_EQ(all[1].target, "/service/orb/autobackup/SUB/upload");
  EXPECT_EQ(all[1].header("X-ORB-Autobackup-id"), "AB");
  EXPECT_NE(all[1].body.find("name=\"file_relative_path\"\r\n\r\nsub/f.txt\r\n"),
            std::string::npos);
  // A path outside the base is no backup entry.
  EXPECT_EQ(Api::autobackupUploadFile(id, context_, "S", "AB", "P", base + "/sub/f.txt",
                                      dir() + "/other", &info),
            9999);
}

// The three answers serve mine, backup and none, in that order. My folder is the folder entry with
// file_type 1 and the backup folder the one with type 3. Entries under files never count, so the
// third listing ends in 1004.
TEST_F(ApiTest, TopFolderSearch) {
  const std::string listing =
      "<folders count=\"2\"><folder><file_id>A</file_id><file_type>3</file_type></folder>"
      "<folder><file_id>M</file_id><file_type>1</file_type></folder></folders>"
      "<files count=\"1\"><file><file_id>Z</file_id><file_type>1</file_type></file></files>";
  peer_.respond(200, {}, listing);
  peer_.respond(200, {}, listing);
  peer_.respond(200, {},
                "<folders count=\"0\"></folders><files count=\"1\"><file><file_id>Z"
                "</file_id><file_type>1</file_type></file></files>");
  FileData mine;
  FileData backup;
  FileData none;
  ASSERT_EQ(Api::getMyfolder(mine, context_, "S"), 0);
  EXPECT_EQ(mine.getFileId(), "M");
  ASSERT_EQ(Api::getAutobackupfolder(backup, context_, "S"), 0);
  EXPECT_EQ(backup.getFileId(), "A");
  EXPECT_EQ(Api::getMyfolder(none, context_, "S"), 1004);
  // The listing request sends every query key, even the empty ones, and asks with limit 0.
  EXPECT_EQ(peer_.requests()[0].target,
            "/service/orb/folder/list?order_by=&sort_by=&limit=0&offset=&kind=&from_date_time="
            "&to_date_time=");
}

// getNoticeList asks for usage and then for messages. A failure on messages repeats both, and the
// list must hold one notice of each kind, not two usage notices.
TEST_F(ApiTest, NoticesAreNotDoubledByARetry) {
  peer_.respond(200, {}, "<threshold>5</threshold>");
  answer(407);  // 1302: a communication failure, so both requests go again
  peer_.respond(200, {}, "<threshold>5</threshold>");
  peer_.respond(200, {}, "<messages count=\"1\"><message_id>M1</message_id></messages>");
  NoticeList notices("", "");
  ASSERT_EQ(Api::getNoticeList(notices, context_, "S", false), 0);
  ASSERT_EQ(notices.getNoticeDataCount(), 2);
  EXPECT_EQ(notices.getNoticeData(0)->getNoticeType(), '1');
  EXPECT_EQ(notices.getNoticeData(1)->getMessageId(), "M1");
}

// A full address to another host gives 9999 and this path gives 1001, neither sending a request. A
// plain path is fetched from the service origin.
TEST_F(ApiTest, DownloadAddresses) {
  BinaryData data;
  EXPECT_EQ(Api::getBinary(data, context_, "http://example.com/x"), 9999);
  EXPECT_EQ(Api::getBinary(data, context_, "/download/http.bin"), 1001);
  EXPECT_TRUE(peer_.requests().empty());
  peer_.respond(200, {}, "bytes");
  ASSERT_EQ(Api::getBinary(data, context_, "/download/a.bin"), 0);
  EXPECT_EQ(data.view(), "bytes");
  EXPECT_EQ(only().target, "/download/a.bin");
}

TEST_F(ApiTest, VersionDocument) {
  peer_.respond(200, {},
                "<version>1.2.3.4</version><download_url>https://d/x.deb"
                "</download_url><download_port>443</download_port>");
  VersionData version;
  ASSERT_EQ(Api::getVersion(version, context_), 0);
  EXPECT_EQ(version.getVersion(), "1.2.3.4");
  EXPECT_EQ(version.getDownloadUrl(), "https://d/x.deb");
  EXPECT_EQ(version.getDownloadPort(), 443);
  // The version document is fetched from this fixed path.
  EXPECT_EQ(only().target, "/pc_version_linux.xml");
}

// Pointing TMPDIR at the test directory makes it hold the installer's private directory.
TEST_F(ApiTest, InstallerGoesIntoAPrivateDirectoryAndIsNotRun) {
  ::setenv("TMPDIR", dir().c_str(), 1);
  peer_.respond(200, {}, "#!/bin/sh\nexit 0\n");
  std::string path;
  ASSERT_EQ(Api::getInstaller(path, context_, peer_.origin() + "/dl/x%20y;rm.deb?v=1"), 0);
  const std::filesystem::path file(path);
  // The file name keeps only the last path segment without its query, with % and ; turned into
  // '_': x%20y;rm.deb?v=1 becomes x_20y_rm.deb.
  EXPECT_EQ(file.filename(), "x_20y_rm.deb");
  // The installer sits in one new directory directly inside TMPDIR.
  EXPECT_EQ(file.parent_path().parent_path(), std::filesystem::path(dir()));
  struct stat st {};
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // private, never made executable
  // The 17 bytes are exactly the script the peer returned.
  EXPECT_EQ(std::filesystem::file_size(file), 17u);

  // With a 404 prepared and a path ending in '..', the call fails with 1004 and leaves path empty.
  answer(404);
  EXPECT_EQ(Api::getInstaller(path, context_, peer_.origin() + "/dl/.."), 1004);
  EXPECT_EQ(path, "");
  ::unsetenv("TMPDIR");
}

}  // namespace
