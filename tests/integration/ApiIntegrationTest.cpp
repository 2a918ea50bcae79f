// The client's service operations against tessara-server: each test signs in on a fresh
// service and checks what the client ends up holding, not which requests it sent.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "IntegrationFixture.h"
#include "foundation/ErrorInfo.h"
#include "records/BackupFileList.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/HistoryData.h"
#include "records/LoginData.h"
#include "records/RestorePointList.h"
#include "records/TagList.h"
#include "server/MessageStore.h"
#include "settings/NoticeList.h"

namespace {

// True only when text has exactly `length` characters, each a digit or a lowercase a-f; an
// uppercase hex digit fails, so the checks below also pin the case of the identifiers the service
// returns.
bool isHex(const std::string& text, size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Builds a TagList with one TagData per name, in the given order, with only the tag name set.
TagList tagsOf(std::initializer_list<const char*> names) {
  TagList tags;
  for (const char* name : names) {
    TagData tag;
    tag.setTagName(name);
    tags.addTagData(tag);
  }
  return tags;
}

// A set makes the comparison ignore tag order, and repeated names count once.
std::set<std::string> tagNames(const FileData& file) {
  std::set<std::string> names;
  for (int i = 0; i < file.getTagDataCount(); ++i) names.insert(file.getTagData(i)->getTagName());
  return names;
}

// name -> entry of a folder's listing.
std::map<std::string, FileData> listing(const ApiContext& context, const std::string& session,
                                        const std::string& folderId) {
  // Lists every entry of folderId and keys it by file name, so an entry whose name repeats keeps
  // only the last one; callers check the map size to catch that. EXPECT is used because gtest
  // allows ASSERT only in void functions, so a failed listing records the failure and returns an
  // empty map.
  FileList list;
  EXPECT_EQ(Api::getFileList(list, context, session, folderId, "", "", -1, -1, "all", "", "", ""),
            0);
  std::map<std::string, FileData> byName;
  for (int i = 0; i < list.getFileDataCount(); ++i) {
    const FileData* file = list.getFileData(i);
    byName[file->getFileName()] = *file;
  }
  return byName;
}

}  // namespace

TEST_F(IntegrationTest, LoginFillsTheAccountAndWrongCredentialsFail) {
  LoginData login;
  ASSERT_EQ(Api::login(login, m_context, kLogin, kPassword), 0);
  ASSERT_TRUE(login.getSessionId().has_value());
  EXPECT_TRUE(isHex(*login.getSessionId(), 64)) << *login.getSessionId();
  EXPECT_EQ(login.getLoginId().value_or(""), kLogin);
  EXPECT_TRUE(isHex(login.getAccountId().value_or(""), 32));
  EXPECT_EQ(login.getRegistration(), '1');
  EXPECT_EQ(login.getUserStatus(), '1');

  // Both a wrong password for kLogin and an unknown login id must give the same 8002 and leave no
  // session id in the record.
  struct Case {
    const char* loginId;
    const char* password;
  };
  for (const Case& c : {Case{kLogin, "not-the-password"}, Case{"nobody", kPassword}}) {
    // Labels a failure with the login id, since the two cases would otherwise report identically.
    SCOPED_TRACE(c.loginId);
    LoginData refused;
    EXPECT_EQ(Api::login(refused, m_context, c.loginId, c.password), 8002);
    EXPECT_FALSE(refused.getSessionId().has_value());
  }
}

TEST_F(IntegrationTest, LogoutEndsTheSession) {
  const std::string session = signIn();
  bool valid = false;
  ASSERT_EQ(Api::checkLogin(valid, m_context, session), 0);
  EXPECT_TRUE(valid);

  ASSERT_EQ(Api::logout(m_context, session), 0);
  // Set to the opposite of the expected result first, so EXPECT_FALSE shows that checkLogin itself
  // wrote the flag rather than leaving an old value.
  valid = true;
  // The ended session now gets 9997 instead of 0.
  EXPECT_EQ(Api::checkLogin(valid, m_context, session), 9997);
  EXPECT_FALSE(valid);
  // A second session of the same account is not touched by the first one's end.
  const std::string other = signIn();
  EXPECT_NE(other, session);
  ASSERT_EQ(Api::checkLogin(valid, m_context, other), 0);
  EXPECT_TRUE(valid);
}

TEST_F(IntegrationTest, TopFoldersAndTheComputersFolder) {
  const std::string session = signIn();
  FileData mine;
  FileData backups;
  ASSERT_EQ(Api::getMyfolder(mine, m_context, session), 0);
  ASSERT_EQ(Api::getAutobackupfolder(backups, m_context, session), 0);
  // My folder has type '1' and the automatic-backup folder has type '3'; both are distinct 32-hex
  // ids.
  EXPECT_EQ(mine.getFileType(), '1');
  EXPECT_EQ(backups.getFileType(), '3');
  EXPECT_TRUE(isHex(mine.getFileId(), 32));
  EXPECT_NE(mine.getFileId(), backups.getFileId());

  ErrorInfo error;
  std::string computer;
  ASSERT_EQ(Api::createToFolder(computer, m_context, session, "tessara-pc", &error), 0);
  EXPECT_TRUE(isHex(computer, 32));
  std::string again;
  // Asking again for the same computer name must return the first id.
  ASSERT_EQ(Api::createToFolder(again, m_context, session, "tessara-pc", &error), 0);
  EXPECT_EQ(again, computer) << "an existing computer folder is found, not made twice";
  std::string otherComputer;
  ASSERT_EQ(Api::createToFolder(otherComputer, m_context, session, "laptop", &error), 0);
  EXPECT_NE(otherComputer, computer);

  // The backup folder then holds exactly the two computer folders, each of type '2', keyed by the
  // names given above.
  const auto below = listing(m_context, session, backups.getFileId());
  ASSERT_EQ(below.size(), 2u);
  ASSERT_TRUE(below.count("tessara-pc"));
  EXPECT_EQ(below.at("tessara-pc").getFileId(), computer);
  EXPECT_EQ(below.at("tessara-pc").getFileType(), '2');
  EXPECT_EQ(below.at("laptop").getFileId(), otherComputer);
}

TEST_F(IntegrationTest, UploadedFilesAreListedBackWithTagsAndSizes) {
  const std::string session = signIn();
  FileData mine;
  ASSERT_EQ(Api::getMyfolder(mine, m_context, session), 0);

  const std::string small = "hello, tessara\n";
  // A 5 MiB pattern (5,242,880 bytes) next to the 15-byte text, so a tiny upload and a large one
  // both go through the same uploadFile call with the same two tags.
  const std::string big = patternBytes(5 * 1024 * 1024, 7);
  const TagList tags = tagsOf({"travel", "2024"});
  ErrorInfo error;
  std::string smallId;
  std::string bigId;
  ASSERT_EQ(Api::uploadFile(smallId, m_context, session, mine.getFileId(),
                            writeFile("note.txt", small), &tags, &error),
            0);
  ASSERT_EQ(Api::uploadFile(bigId, m_context, session, mine.getFileId(), writeFile("big.bin", big),
                            &tags, &error),
            0);
  EXPECT_TRUE(isHex(smallId, 32));
  EXPECT_TRUE(isHex(bigId, 32));
  EXPECT_NE(smallId, bigId);

  const auto files = listing(m_context, session, mine.getFileId());
  ASSERT_EQ(files.size(), 2u);
  struct Expected {
    const char* name;
    const std::string* id;
    size_t size;
  };
  for (const Expected& e :
       {Expected{"note.txt", &smallId, small.size()}, Expected{"big.bin", &bigId, big.size()}}) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(files.count(e.name));
    EXPECT_EQ(files.at(e.name).getFileId(), *e.id);
    EXPECT_EQ(files.at(e.name).getFileSize(), static_cast<int64_t>(e.size));
    // In a listing, type '2' marks a file and type '1' marks a folder, as the folder upload test
    // below also checks.
    EXPECT_EQ(files.at(e.name).getType(), '2');  // a file, not a folder

    // The detail fetched by id must agree with the listing on name and size and carry exactly both
    // tags.
    FileData detail;
    ASSERT_EQ(Api::getFileDetail(detail, m_context, session, *e.id), 0);
    EXPECT_EQ(detail.getFileName(), e.name);
    EXPECT_EQ(detail.getFileSize(), static_cast<int64_t>(e.size));
    EXPECT_EQ(tagNames(detail), (std::set<std::string>{"travel", "2024"}));
  }

  TagList used;
  // With empty filters, the account's used tags must be exactly the two uploaded, and each has a
  // 14-character use time.
  ASSERT_EQ(Api::getTagList(used, m_context, session, "", ""), 0);
  std::set<std::string> names;
  for (int i = 0; i < used.getTagDataCount(); ++i) {
    names.insert(used.getTagData(i)->getTagName());
    EXPECT_EQ(used.getTagData(i)->getUseTime().size(), 14u);
  }
  EXPECT_EQ(names, (std::set<std::string>{"travel", "2024"}));
}

TEST_F(IntegrationTest, UploadOfAFolderKeepsItsTreeAndLeavesOutARefusedName) {
  const std::string session = signIn();
  FileData mine;
  ASSERT_EQ(Api::getMyfolder(mine, m_context, session), 0);
  writeFile("album/a.jpg", "AAAA");
  writeFile("album/inner/b.jpg", "BB");
  writeFile("album/what?/c.jpg", "C");  // the service refuses '?' in a name

  ErrorInfo error;
  std::string albumId;
  bool skipped = false;
  // Tags are nullptr here. The call still returns 0 when a name is refused, and it reports the
  // refusal only through `skipped`.
  ASSERT_EQ(Api::upload(albumId, skipped, m_context, session, mine.getFileId(),
                        (work() / "album").string(), nullptr, &error),
            0);
  EXPECT_TRUE(skipped);
  const auto top = listing(m_context, session, mine.getFileId());
  ASSERT_EQ(top.count("album"), 1u);
  EXPECT_EQ(top.at("album").getFileId(), albumId);
  const auto album = listing(m_context, session, albumId);
  // Only a.jpg (4 bytes, "AAAA") and inner remain. The "what?" folder and c.jpg below it are
  // absent.
  ASSERT_EQ(album.size(), 2u) << "the refused folder and its file stay out";
  ASSERT_TRUE(album.count("a.jpg"));
  EXPECT_EQ(album.at("a.jpg").getFileSize(), 4);
  ASSERT_TRUE(album.count("inner"));
  EXPECT_EQ(album.at("inner").getType(), '1');
  const auto inner = listing(m_context, session, album.at("inner").getFileId());
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner.at("b.jpg").getFileSize(), 2);
}

TEST_F(IntegrationTest, AutomaticBackupRunRestoresTheSameBytes) {
  const std::string session = signIn();
  ErrorInfo error;
  std::string computer;
  ASSERT_EQ(Api::createToFolder(computer, m_context, session, "tessara-pc", &error), 0);

  // Three parts: two whole ones and a short last one.
  const std::string content = patternBytes(2 * Api::kPartSize + 1000, 11);
  const std::string source = (work() / "docs").string();
  writeFile("docs/report.bin", content);

  std::string run;
  // A fixed 32-hex client-side id and the total byte count open the run. The id returned for the
  // run is echoed later by the history.
  ASSERT_EQ(Api::autobackupStart(run, m_context, session, "0123456789abcdef0123456789abcdef",
                                 source, computer, 1, static_cast<long long>(content.size())),
            0);
  ASSERT_TRUE(isHex(run, 32));
  std::string docs;
  // Creates the folder for `source` under the computer folder within this run; its id is where the
  // file's parts go.
  ASSERT_EQ(Api::autobackupUploadFolder(docs, m_context, session, run, computer, source, &error),
            0);
  std::string fileId;
  // Offsets 0, kPartSize and 2*kPartSize. substr clamps the last part to the remaining 1000 bytes.
  // Every call passes the same total size and names, and fileId is overwritten each time, so the
  // value kept is the one from the last part.
  for (size_t offset = 0; offset < content.size(); offset += Api::kPartSize) {
    BinaryData part;
    part.setBinary(content.substr(offset, Api::kPartSize));
    ASSERT_EQ(
        Api::autobackupUpload(fileId, m_context, session, run, docs, static_cast<long long>(offset),
                              static_cast<long long>(content.size()), "report.bin", "report.bin",
                              1700000000, 1700000100, false, part, &error),
        0)
        << "part at " << offset;
  }
  ASSERT_TRUE(isHex(fileId, 32));

  HistoryData history;
  // Ending the run returns its history: run id, client id, source folder, one file, the total size
  // and a 14-character end date. That date is the restore point queried below.
  ASSERT_EQ(Api::autobackupEnd(history, m_context, session, run, '0'), 0);
  EXPECT_EQ(history.getAutobackupId(), run);
  EXPECT_EQ(history.getClientAutobackupId(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(history.getFromFolder(), source);
  EXPECT_EQ(history.getFileCount(), 1);
  EXPECT_EQ(history.getFileSize(), static_cast<int64_t>(content.size()));
  const std::string date = history.getEndAt();
  ASSERT_EQ(date.size(), 14u);

  // Both the backed-up folder and the file must have exactly one restore point, dated at the run's
  // end.
  for (const std::string& id : {docs, fileId}) {
    RestorePointList points;
    ASSERT_EQ(Api::getRestorePointList(points, m_context, session, id), 0);
    ASSERT_EQ(points.getRestorePointDataCount(), 1);
    EXPECT_EQ(points.getRestorePointData(0)->getTargetDate(), date);
  }

  BackupFileList files;
  ASSERT_EQ(Api::getRestoreFileList(files, m_context, session, docs, date, -1, 0, ""), 0);
  EXPECT_EQ(files.getFileCount(), 1);
  EXPECT_EQ(files.getFileSize(), static_cast<int64_t>(content.size()));
  const BackupFileData* restored = nullptr;
  for (int i = 0; i < files.getBackupFileDataCount(); ++i) {
    // Keeps the last entry that is not a folder. The list may also hold the folder itself.
    if (!files.getBackupFileData(i)->getFolderFlg()) restored = files.getBackupFileData(i);
  }
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->getFileId(), fileId);
  // The service names a restored file from the backed-up folder down, joined with ':'.
  EXPECT_EQ(restored->getFileRelativePath(), "docs:report.bin");
  EXPECT_EQ(restored->getFileSize(), static_cast<int64_t>(content.size()));
  // The second of the two times passed with each part comes back as the file's mtime.
  EXPECT_EQ(restored->getMtime(), 1700000100);

  std::string bytes;
  // Downloads in kPartSize chunks from the same offsets as the upload. Each chunk must be
  // non-empty, and their concatenation must match the original in size and bytes.
  for (long long offset = 0; offset < static_cast<long long>(content.size());
       offset += Api::kPartSize) {
    BinaryData part;
    ASSERT_EQ(
        Api::autobackupDownload(part, m_context, session, offset, Api::kPartSize, fileId, date), 0);
    ASSERT_GT(part.getSize(), 0u);
    bytes.append(part.view());
  }
  EXPECT_EQ(bytes.size(), content.size());
  // EXPECT_TRUE on the comparison avoids printing two multi-megabyte strings when they differ.
  EXPECT_TRUE(bytes == content) << "restored bytes differ from the backed-up ones";
}

TEST_F(IntegrationTest, NoticesStartWithTheUsageNoticeThenTheMessages) {
  {
    Database db((work().parent_path() / "data" / "tessara.db").string());
    Message message;
    message.title = "Maintenance";
    message.contents = "Sunday 2:00-4:00";
    message.area = "large";
    MessageStore(db).add(message);
  }
  LoginData login;
  ASSERT_EQ(Api::login(login, m_context, kLogin, kPassword), 0);
  NoticeList notices(login.getAccountId().value_or(""), work().string());
  // Passing true keeps the usage notice, so the list must hold exactly two entries: first the
  // usage notice (type '1', threshold 0, capacity and free space filled), then the stored message
  // (type '2').
  ASSERT_EQ(Api::getNoticeList(notices, m_context, *login.getSessionId(), true), 0);
  ASSERT_EQ(notices.getNoticeDataCount(), 2);
  const NoticeData* usage = notices.getNoticeData(0);
  EXPECT_EQ(usage->getNoticeType(), '1');
  EXPECT_EQ(usage->getThreshold(), 0);
  EXPECT_FALSE(usage->getCapacity().empty());
  EXPECT_FALSE(usage->getFreeSpace().empty());
  const NoticeData* message = notices.getNoticeData(1);
  EXPECT_EQ(message->getNoticeType(), '2');
  EXPECT_EQ(message->getTitle(), "Maintenance");
  EXPECT_EQ(message->getContents(), "Sunday 2:00-4:00");
  EXPECT_FALSE(message->getNoticeId().empty());

  // Below the threshold and not asked to keep it, the usage notice is left out.
  NoticeList messagesOnly(login.getAccountId().value_or(""), work().string());
  ASSERT_EQ(Api::getNoticeList(messagesOnly, m_context, *login.getSessionId(), false), 0);
  ASSERT_EQ(messagesOnly.getNoticeDataCount(), 1);
  EXPECT_EQ(messagesOnly.getNoticeData(0)->getNoticeType(), '2');
}

class LoadBalancerCookieTest : public IntegrationTest {
 protected:
  // SetUp calls configure before it constructs the server, so the flag is in place from the first
  // request.
  void configure(ServiceOptions& options) override { options.lbCookies = true; }
};

TEST_F(LoadBalancerCookieTest, CookiesOfOneAnswerComeBackWithTheNextRequests) {
  const std::string session = signIn();
  FileData mine;
  ASSERT_EQ(Api::getMyfolder(mine, m_context, session), 0);
  bool valid = false;
  ASSERT_EQ(Api::checkLogin(valid, m_context, session), 0);
  ASSERT_EQ(Api::logout(m_context, session), 0);

  // Only the very first request went out without them.
  EXPECT_EQ(service().cookieMisses(), 1);
  // Four requests in all: signIn's login, getMyfolder, checkLogin and logout. That makes one miss
  // plus three returns, and any extra request made by these calls would change the counts.
  EXPECT_EQ(service().cookieReturns(), 3);
  // The client keeps its cookies in this file in the working directory, which SetUp made the
  // current directory.
  EXPECT_TRUE(std::filesystem::exists(work() / "ORBCookieData.dat"));
}
