/*
 * Tests the storage API: top folders, the default backup folder, folder creation, uploads in
 * parts, name rules, staging cleanup, quotas, usage and listing. Each test starts with the server
 * running, alice logged in and her own folder (file type 1) in m_my. upload sends one part of a
 * plain folder upload, and setAccount edits her account directly in the database.
 */
#include <filesystem>

#include "ServerFixture.h"
#include "server/AccountStore.h"

namespace {
// Every list parameter is present but empty, with limit 0.
constexpr const char* kListQuery =
    "?order_by=&sort_by=&limit=0&offset=&kind=&from_date_time=&to_date_time=";

class StorageTest : public ServerFixture {
 protected:
  void SetUp() override {
    // The base SetUp must run first, because it starts the server and sets the data directory that
    // addUser writes to.
    ServerFixture::SetUp();
    addUser("alice");
    m_session = login("alice");
    m_my = topFolder(m_session, '1');
  }
  // data is this part only; size is the whole file's length and offset is where this part starts
  // in it.
  Answer upload(const std::string& folder, const std::string& name, const std::string& data,
                int64_t offset, int64_t size, const std::vector<std::string>& tags = {}) {
    return post(
        "/service/orb/folder/" + folder + "/upload", m_session, uploadBody(tags, name, data),
        kMultipartType,
        {{"X-ORB-File-Offset", std::to_string(offset)}, {"X-ORB-File-Size", std::to_string(size)}});
  }
  // The database handle lives only for the call, so the change is written before the next request.
  void setAccount(const std::function<void(AccountStore&)>& change) {
    Database db((m_dir.path() / "data" / "tessara.db").string());
    AccountStore store(db);
    change(store);
  }
  std::string m_session;
  std::string m_my;
};

TEST_F(StorageTest, RootListsTheOwnFolderAndTheAutomaticBackupFolder) {
  Answer a = get(std::string("/service/orb/folder/list") + kListQuery, m_session);
  ASSERT_EQ(a.status, 200);
  // The root holds exactly two folders, the own folder and the automatic backup folder, and no
  // files.
  EXPECT_NE(a.body.find("<folders count=\"2\">"), std::string::npos);
  EXPECT_NE(a.body.find("<files count=\"0\">"), std::string::npos);
  EXPECT_EQ(m_my.size(), 32u);
  EXPECT_EQ(topFolder(m_session, '3').size(), 32u);
  EXPECT_NE(m_my, topFolder(m_session, '3'));
}

TEST_F(StorageTest, DefaultFolderIsFoundOrCreatedUnderTheAutomaticBackupFolder) {
  // The model is sent percent-encoded, and the folder is named with the decoded "my pc" and given
  // file type 2. Asking again returns the same id, while another model gets a different one.
  std::string first = computerFolder(m_session, "my%20pc");
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(computerFolder(m_session, "my%20pc"), first);
  EXPECT_NE(computerFolder(m_session, "other"), first);
  Answer list =
      get("/service/orb/folder/" + topFolder(m_session, '3') + "/list" + kListQuery, m_session);
  EXPECT_NE(list.body.find("<folder_name>my pc</folder_name>"), std::string::npos);
  EXPECT_NE(list.body.find("<file_type>2</file_type>"), std::string::npos);
  // A model that decodes to "a/b" is refused with code 16.
  Answer bad = get("/service/orb/defaultfolder?model_number=a%2Fb&target_folder=backup", m_session);
  EXPECT_EQ(bad.status, 409);
  EXPECT_EQ(bad.errorCode, 16);
}

TEST_F(StorageTest, CreateFolderReturnsTheExistingFolderWithExistsFlag) {
  std::string id = createFolder(m_session, m_my, "photos");
  // With exists_flg=1 the same name returns the same id; with exists_flg=0 it is refused with 409.
  EXPECT_EQ(createFolder(m_session, m_my, "photos"), id);
  Answer again = post("/service/orb/folder/" + m_my, m_session,
                      "folder_name=photos&exists_flg=0&file_type=9&atime=&mtime=&hidden_flg=0");
  EXPECT_EQ(again.status, 409);
  Answer detail = get("/service/orb/file/" + id, m_session);
  ASSERT_EQ(detail.status, 200);
  EXPECT_EQ(detail.element("folder_flg"), "1");
  // file_path starts with the own folder's name.
  EXPECT_EQ(detail.element("file_path"), "/マイフォルダ/photos");
  // An unknown parent id of 32 zeros answers 404.
  EXPECT_EQ(post("/service/orb/folder/" + std::string(32, '0'), m_session,
                 "folder_name=x&exists_flg=1&file_type=9")
                .status,
            404);
}

TEST_F(StorageTest, FolderNamesWithForbiddenCharactersAre409Code16) {
  // Folder names refuse backslash, slash, colon, comma, semicolon, asterisk, question mark, quote,
  // angle brackets and bar, and also the empty name, ".." and a newline. The asterisk is sent
  // unencoded.
  for (const char* encoded : {"a%5Cb", "a%2Fb", "a%3Ab", "a%2Cb", "a%3Bb", "a*b", "a%3Fb", "a%22b",
                              "a%3Cb", "a%3Eb", "a%7Cb", "", "..", "%0A"}) {
    Answer a = post("/service/orb/folder/" + m_my, m_session,
                    std::string("folder_name=") + encoded + "&exists_flg=1&file_type=9");
    EXPECT_EQ(a.status, 409) << encoded;
    EXPECT_EQ(a.errorCode, 16) << encoded;
  }
  // Non-ASCII text, a space and an ampersand are accepted.
  EXPECT_FALSE(createFolder(m_session, m_my, "%E5%86%99%E7%9C%9F%20%26%20more").empty());
}

TEST_F(StorageTest, MoreThanTenTagsAre409Code15) {
  std::string tags;
  // Eleven tags exceed the limit of ten, both when creating a folder and when uploading.
  for (int i = 0; i < 11; ++i) tags += "&tag[]=t" + std::to_string(i);
  Answer a = post("/service/orb/folder/" + m_my, m_session,
                  "folder_name=tagged&exists_flg=1&file_type=9" + tags);
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.errorCode, 15);
  std::vector<std::string> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back("t" + std::to_string(i));
  Answer u = upload(m_my, "a.txt", "abc", 0, 3, eleven);
  EXPECT_EQ(u.status, 409);
  EXPECT_EQ(u.errorCode, 15);
}

TEST_F(StorageTest, MultipartUploadIsAssembledInOrderAndMakesVersions) {
  // The first 6 bytes of an 11-byte file are accepted, but there is no file_id until the upload is
  // complete.
  Answer part1 = upload(m_my, "notes.txt", "hello ", 0, 11, {"work", "2024"});
  ASSERT_EQ(part1.status, 200) << part1.body;
  EXPECT_EQ(part1.element("file_id"), "");
  // Nothing is visible before the upload is complete.
  Answer during = get("/service/orb/folder/" + m_my + "/list" + kListQuery, m_session);
  EXPECT_NE(during.body.find("<files count=\"0\">"), std::string::npos);
  // Offset 6 plus 5 bytes reaches the size of 11, which completes the file and returns its id.
  Answer part2 = upload(m_my, "notes.txt", "world", 6, 11, {"work", "2024"});
  ASSERT_EQ(part2.status, 200);
  std::string id = part2.element("file_id");
  ASSERT_EQ(id.size(), 32u);

  Answer detail = get("/service/orb/file/" + id, m_session);
  EXPECT_EQ(detail.element("file_size"), "11");
  EXPECT_EQ(detail.element("folder_flg"), "2");
  EXPECT_EQ(detail.element("extension"), "txt");
  EXPECT_NE(detail.body.find("<tags count=\"2\">"), std::string::npos);

  // Uploading again under the same name in the same folder keeps the id and replaces the content,
  // now 3 bytes.
  Answer again = upload(m_my, "notes.txt", "new", 0, 3);
  EXPECT_EQ(again.element("file_id"), id) << "same name, same file, new version";
  EXPECT_EQ(get("/service/orb/file/" + id, m_session).element("file_size"), "3");

  Answer tags = get("/service/orb/tag?order_by=use_time&sort_by=desc", m_session);
  EXPECT_NE(tags.body.find("<tags count=\"2\">"), std::string::npos);
  EXPECT_EQ(tags.element("use_time").size(), 14u);
}

TEST_F(StorageTest, PartsOutOfOrderOrPastTheSizeAreRefused) {
  struct Case {
    int64_t offset, size;
    std::string data;
    int code;
  } cases[] = {
      {5, 10, "abcde", 40},  // no upload in progress
      {0, 3, "abcd", 41},    // runs past the size
      {-1, 3, "abc", 0},     // not a number for the service
  };
  // For the negative offset only a non-200 status is checked.
  for (auto& c : cases) {
    Answer a = upload(m_my, "x.bin", c.data, c.offset, c.size);
    EXPECT_NE(a.status, 200) << c.offset;
    if (c.code) {
      EXPECT_EQ(a.errorCode, c.code) << c.offset;
    }
  }
  ASSERT_EQ(upload(m_my, "y.bin", "abc", 0, 9).status, 200);
  // Bytes 0 to 3 are stored, and offset 6 skips bytes 3 to 6, so the part is refused with 40.
  Answer gap = upload(m_my, "y.bin", "ghi", 6, 9);
  EXPECT_EQ(gap.status, 409);
  EXPECT_EQ(gap.errorCode, 40);
  // A part sent again after a lost answer replaces itself.
  ASSERT_EQ(upload(m_my, "y.bin", "abc", 0, 9).status, 200);
  ASSERT_EQ(upload(m_my, "y.bin", "def", 3, 9).status, 200);
  // The parts at 0, 3 and 6 together make the declared 9 bytes.
  Answer done = upload(m_my, "y.bin", "ghi", 6, 9);
  ASSERT_EQ(done.status, 200);
  EXPECT_EQ(get("/service/orb/file/" + done.element("file_id"), m_session).element("file_size"),
            "9");
}

TEST_F(StorageTest, FileNamesKeepTheirUtf8BytesAndAreEscapedInAnswers) {
  // The ampersand and apostrophes come back as &amp; and &#039;, and the extension is taken after
  // the last dot.
  Answer a = upload(m_my, "写真 & 'x'.jpg", "jpeg", 0, 4);
  ASSERT_EQ(a.status, 200) << a.body;
  Answer detail = get("/service/orb/file/" + a.element("file_id"), m_session);
  EXPECT_EQ(detail.element("file_name"), "写真 &amp; &#039;x&#039;.jpg");
  EXPECT_EQ(detail.element("extension"), "jpg");
  // A colon is refused in file names as well.
  Answer bad = upload(m_my, "a:b", "x", 0, 1);
  EXPECT_EQ(bad.status, 409);
  EXPECT_EQ(bad.errorCode, 16);
}

TEST_F(StorageTest, FileNamesTakeEveryCharacterButTheRestoreListSeparator) {
  // Unlike folder names, file names accept comma, semicolon, asterisk, question mark, quotes,
  // angle brackets, bar, backslash and a trailing space.
  for (const char* name : {"notes, 2024.txt", "a;b", "a*b", "what?", "say \"hi\"", "<tag>", "a|b",
                           "back\\slash", "ends with space "}) {
    Answer a = upload(m_my, name, "x", 0, 1);
    ASSERT_EQ(a.status, 200) << name << a.body;
    EXPECT_EQ(get("/service/orb/file/" + a.element("file_id"), m_session).element("file_size"), "1")
        << name;
  }
  // Colon, slash, tab, the empty name, "." and ".." are refused.
  for (const char* name : {"a:b", "a/b", "tab\there", "", "..", "."}) {
    Answer a = upload(m_my, name, "x", 0, 1);
    EXPECT_EQ(a.status, 409) << name;
    EXPECT_EQ(a.errorCode, 16) << name;
  }
}

TEST_F(StorageTest, AnUploadLeftForAnHourGivesItsStagingSpaceBack) {
  // With a capacity of 1000, the parked upload declares 900 and sends 600, and a further 500-byte
  // file does not fit while it is held.
  setAccount([](AccountStore& s) { s.setCapacity("alice", 1000); });
  ASSERT_EQ(upload(m_my, "parked", std::string(600, 'p'), 0, 900).status, 200);
  Answer refused = upload(m_my, "next", std::string(500, 'n'), 0, 500);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.errorCode, 13);
  auto stagingFiles = [&] {
    auto dir = m_dir.path() / "data" / "staging";
    return std::distance(std::filesystem::directory_iterator(dir),
                         std::filesystem::directory_iterator());
  };
  // Only the parked part sits in staging.
  EXPECT_EQ(stagingFiles(), 1);
  // 3599 seconds is under the hour, so the space is still held. A new login is needed because the
  // 600-second idle limit has passed.
  m_now += 3599;
  m_session = login("alice");
  EXPECT_EQ(upload(m_my, "next", std::string(500, 'n'), 0, 500).errorCode, 13);
  // 3660 seconds in total is past the hour, and the once-a-minute sweep has run since.
  m_now += 61;  // swept once a minute
  m_session = login("alice");
  EXPECT_EQ(upload(m_my, "next", std::string(500, 'n'), 0, 500).status, 200);
  // The parked staging file is gone, and the completed upload left none behind.
  EXPECT_EQ(stagingFiles(), 0);
  setAccount([](AccountStore& s) { s.setCapacity("alice", 2000); });
  // With capacity raised to 2000, resuming the parked upload at offset 600 gets code 40 because
  // that upload is no longer in progress.
  EXPECT_EQ(upload(m_my, "parked", std::string(300, 'p'), 600, 900).errorCode, 40);
}

TEST_F(StorageTest, EmptyFileIsOneEmptyPart) {
  // Offset 0 and size 0 in one empty part complete the file.
  Answer a = upload(m_my, "empty", "", 0, 0);
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(get("/service/orb/file/" + a.element("file_id"), m_session).element("file_size"), "0");
}

TEST_F(StorageTest, QuotaRefusesAnUploadThatWouldPassTheCapacity) {
  // With a capacity of 10 bytes, 6 fits, 6+5=11 does not (code 13), and 6+4=10 fits exactly.
  setAccount([](AccountStore& s) { s.setCapacity("alice", 10); });
  ASSERT_EQ(upload(m_my, "a", "123456", 0, 6).status, 200);
  Answer over = upload(m_my, "b", "12345", 0, 5);
  EXPECT_EQ(over.status, 409);
  EXPECT_EQ(over.errorCode, 13);
  EXPECT_EQ(upload(m_my, "c", "1234", 0, 4).status, 200);

  Answer usage = get("/service/orb/usage", m_session);
  ASSERT_EQ(usage.status, 200);
  // Full usage reads 10B used of 10B, 0B free, 100.0 percent and threshold 1.
  EXPECT_EQ(usage.element("capacity"), "10B");
  EXPECT_EQ(usage.element("used_capacity"), "10B");
  EXPECT_EQ(usage.element("free_space"), "0B");
  EXPECT_EQ(usage.element("used_rate"), "100.0");
  EXPECT_EQ(usage.element("threshold"), "1");
}

TEST_F(StorageTest, UsageThresholdIsZeroWithPlentyOfSpace) {
  Answer usage = get("/service/orb/usage", m_session);
  ASSERT_EQ(usage.status, 200);
  EXPECT_EQ(usage.element("threshold"), "0");
  // With no capacity set, the account shows 5.0GB.
  EXPECT_EQ(usage.element("capacity"), "5.0GB");
  EXPECT_FALSE(usage.element("plan_name").empty());
}

TEST_F(StorageTest, AccountWithoutContractCannotUpload) {
  // With the contract flag cleared, uploads are refused with code 32.
  setAccount([](AccountStore& s) { s.setFlag("alice", "contract", false); });
  Answer a = upload(m_my, "a", "1", 0, 1);
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.errorCode, 32);
}

TEST_F(StorageTest, ListingFiltersSortsAndPages) {
  createFolder(m_session, m_my, "b-folder");
  createFolder(m_session, m_my, "a-folder");
  upload(m_my, "z.txt", "1", 0, 1);
  upload(m_my, "y.txt", "22", 0, 2);
  std::string base = "/service/orb/folder/" + m_my + "/list";
  Answer folders = get(
      base + "?order_by=name&sort_by=asc&limit=0&offset=&kind=folder&from_date_time=&to_date_time=",
      m_session);
  EXPECT_NE(folders.body.find("<folders count=\"2\">"), std::string::npos);
  EXPECT_NE(folders.body.find("<files count=\"0\">"), std::string::npos);
  // Ascending name order puts a-folder before b-folder.
  EXPECT_LT(folders.body.find("a-folder"), folders.body.find("b-folder"));
  // file_type[]=0 with kind=all keeps the two files and drops the folders.
  Answer typed = get(base +
                         "?order_by=&sort_by=&limit=0&offset=&kind=all&from_date_time=&to_date_"
                         "time=&file_type[]=0",
                     m_session);
  EXPECT_NE(typed.body.find("<folders count=\"0\">"), std::string::npos);
  EXPECT_NE(typed.body.find("<files count=\"2\">"), std::string::npos);
  // There are four entries in all. The expected y.txt is the fourth when the two folders come
  // first and each group runs by name descending.
  Answer page = get(
      base + "?order_by=name&sort_by=desc&limit=1&offset=3&kind=all&from_date_time=&to_date_time=",
      m_session);
  EXPECT_NE(page.body.find("<files count=\"1\">"), std::string::npos);
  EXPECT_EQ(page.element("file_name"), "y.txt");
  EXPECT_EQ(page.element("file_size"), "2");
}
}  // namespace
