/*
 * Tests each AnswerParsers function against hand-written service answers. A parser fills its
 * record or list from the element texts. Along the way it unescapes entities and reduces dates
 * such as 2024/01/02 03:04:05 to digits only. List parsers take the items actually present and
 * ignore the count attribute, even a forged one in front of megabytes of filler. Some parsers keep
 * values the caller already set, check download addresses, or mark restore entries that exist on
 * the local disk.
 */
#include "serviceclient/AnswerParsers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "records/LoginData.h"
#include "records/NoticeData.h"
#include "records/RestorePointData.h"
#include "records/RestorePointList.h"
#include "records/TagData.h"
#include "records/TagList.h"
#include "records/VersionData.h"
#include "settings/NoticeList.h"

namespace {

TEST(AnswerParsersTest, Login) {
  LoginData login;
  ASSERT_EQ(
      AnswerParsers::parseLoginXml(login,
                                   "<r><account_id>42</account_id><nickname>a&lt;b</nickname>"
                                   "<authority>9x</authority><email attr=\"1\">hidden</email></r>"),
      0);
  // The account id and the unescaped nickname come straight from their elements.
  EXPECT_EQ(login.getAccountId().value_or("?"), "42");
  EXPECT_EQ(login.getNickname().value_or("?"), "a<b");
  // Authority keeps only the first character of "9x". The email element has an attribute, so the
  // value stays an empty string. Registration was never sent and stays NUL.
  EXPECT_EQ(login.getAuthority(), '9');
  EXPECT_EQ(login.getEmail().value_or("?"), "");  // written with an attribute: not found
  EXPECT_EQ(login.getRegistration(), '\0');
}

TEST(AnswerParsersTest, MessagesEndWithTheLastItemWhateverTheCount) {
  NoticeList list("", "");
  ASSERT_EQ(AnswerParsers::parseMessageXml(
                list,
                "<messages count=\"3\"><message><message_id>m1</message_id>"
                "<image_width>10</image_width><next>1</next>"
                "<start_date_time>2024/01/02 03:04:05</start_date_time></message>"
                "<message><message_id>m2</message_id><image_width>30</image_width></message>"
                "</messages>"),
            0);
  // The first message has next and a date, which loses its separators. A notice read from messages
  // gets type '2'.
  ASSERT_EQ(list.getNoticeDataCount(), 2);  // not 3 with an empty one: the count is not kept
  const NoticeData* first = list.getNoticeData(0);
  EXPECT_EQ(first->getNoticeId(), "m1");
  EXPECT_TRUE(first->getNext());
  EXPECT_EQ(first->getStartDateTime(), "20240102030405");
  EXPECT_EQ(first->getNoticeType(), '2');
  EXPECT_EQ(list.getNoticeData(1)->getImageWidth(), 30);

  // A message_id outside any message element makes no notice.
  NoticeList none("", "");
  EXPECT_EQ(AnswerParsers::parseMessageXml(none,
                                           "<messages count=\"0\"><message_id>x"
                                           "</message_id></messages>"),
            0);
  EXPECT_EQ(none.getNoticeDataCount(), 0);
}

// A forged count over megabytes of filler once made the reading quadratic (every missing
// element searched to the end again for each of millions of promised items).
TEST(AnswerParsersTest, AForgedCountReadsOnlyTheItemsThereInOnePass) {
  // 8u << 20 is 8 MiB of spaces placed between the items and the closing tag.
  const std::string filler(8u << 20, ' ');
  struct Case {
    const char* list;
    const char* item;                            // one real item
    // Each parse runs one list parser, checks that it returned 0, and gives back how many records
    // it read.
    std::function<int(std::string_view)> parse;  // the number of records read
  };
  const std::vector<Case> cases = {
      {"histories", "<history><autobackup_id>A</autobackup_id></history>",
       [](std::string_view text) {
         HistoryList list;
         EXPECT_EQ(AnswerParsers::parseAutobackupHistoryListXml(list, text), 0);
         return list.getHistoryDataCount();
       }},
      {"backup_files", "<backup_file><file_id>F</file_id></backup_file>",
       [](std::string_view text) {
         BackupFileList list;
         EXPECT_EQ(AnswerParsers::parseRestoreFileListXml(list, text, ""), 0);
         return list.getBackupFileDataCount();
       }},
      {"backup_files", "<backup_file><file_id>F</file_id></backup_file>",
       [](std::string_view text) {
         BackupFileList list;
         EXPECT_EQ(AnswerParsers::parseAutobackupHistoryDetailListXml(list, text), 0);
         return list.getBackupFileDataCount();
       }},
      {"restore_points", "<target_date>20240203040506</target_date>",
       [](std::string_view text) {
         RestorePointList list;
         EXPECT_EQ(AnswerParsers::parseRestorePointListXml(list, text), 0);
         return list.getRestorePointDataCount();
       }},
      {"messages", "<message><message_id>m</message_id></message>",
       [](std::string_view text) {
         NoticeList list("", "");
         EXPECT_EQ(AnswerParsers::parseMessageXml(list, text), 0);
         return list.getNoticeDataCount();
       }},
      {"tags", "<tag_name>t</tag_name>",
       [](std::string_view text) {
         TagList list;
         EXPECT_EQ(AnswerParsers::parseTagListXml(list, text), 0);
         return list.getTagDataCount();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // The count of two billion promises far more items than exist. Every parser must return 1 when
    // one item is present and 0 when none is.
    const std::string open = std::string("<") + c.list + " count=\"2000000000\">";
    const std::string close = std::string("</") + c.list + ">";
    EXPECT_EQ(c.parse(open + c.item + filler + close), 1);
    EXPECT_EQ(c.parse(open + filler + close), 0);
  }
}

TEST(AnswerParsersTest, Usage) {
  NoticeList list("", "");
  // With false and only a plan name, nothing is added.
  ASSERT_EQ(AnswerParsers::parseUsageXml(list, "<plan_name>p</plan_name>", false), 0);
  EXPECT_EQ(list.getNoticeDataCount(), 0);
  // used_rate with true adds one usage notice that has no next, a threshold of -1 and the parsed
  // rate. Later calls append to the same list.
  ASSERT_EQ(AnswerParsers::parseUsageXml(list, "<used_rate>0.5</used_rate>", true), 0);
  ASSERT_EQ(list.getNoticeDataCount(), 1);
  EXPECT_EQ(list.getNoticeData(0)->getTitle(), "利用状況のご案内");
  EXPECT_EQ(list.getNoticeData(0)->getThreshold(), -1);
  EXPECT_FALSE(list.getNoticeData(0)->getNext());
  EXPECT_DOUBLE_EQ(list.getNoticeData(0)->getUsedRate(), 0.5);
  // A threshold adds a second notice of type '1', with next set, area large and a six-character
  // id.
  ASSERT_EQ(AnswerParsers::parseUsageXml(list, "<threshold>2</threshold>", false), 0);
  ASSERT_EQ(list.getNoticeDataCount(), 2);
  const NoticeData* warning = list.getNoticeData(1);
  EXPECT_EQ(warning->getTitle(), "空き容量が少なくなってきました");
  EXPECT_TRUE(warning->getNext());
  EXPECT_EQ(warning->getArea(), "large");
  EXPECT_EQ(warning->getNoticeType(), '1');
  EXPECT_EQ(warning->getNoticeId().size(), 6u);
}

// A download_url that is not http(s) fails with 9999. The url and the port both stay at their
// defaults, so port 21 is not kept either.
TEST(AnswerParsersTest, VersionNeedsAnHttpAddress) {
  VersionData version;
  EXPECT_EQ(
      AnswerParsers::parseVersionXml(version,
                                     "<version>2.0</version><download_url>ftp://x</download_url>"
                                     "<download_port>21</download_port>"),
      9999);
  EXPECT_EQ(version.getDownloadUrl(), "");
  EXPECT_EQ(version.getDownloadPort(), 0);
}

// Folders come before files. The folder gets type '1' and a digits-only save time. The file, which
// has no file_type, gets '2'. 12345678901 needs more than 32 bits.
TEST(AnswerParsersTest, FileListReadsFoldersThenFiles) {
  FileList list;
  ASSERT_EQ(AnswerParsers::parseFileListXml(
                list,
                "<folders count=\"1\"><folder><file_id>D</file_id><file_type>1</file_type>"
                "<folder_name>dir</folder_name><save_time>2024/01/01 00:00:00</save_time>"
                "</folder></folders><files count=\"1\"><file><file_id>F</file_id>"
                "<file_name>f.txt</file_name><file_size>12345678901</file_size>"
                "<share_status>2</share_status></file></files>"),
            0);
  ASSERT_EQ(list.getFileDataCount(), 2);
  EXPECT_EQ(list.getFileData(0)->getType(), '1');
  EXPECT_EQ(list.getFileData(0)->getFileName(), "dir");
  EXPECT_EQ(list.getFileData(0)->getSaveTime(), "20240101000000");
  EXPECT_EQ(list.getFileData(1)->getType(), '2');
  EXPECT_EQ(list.getFileData(1)->getFileSize(), 12345678901LL);
  EXPECT_EQ(list.getFileData(1)->getShareStatus(), '2');
}

// A folder_flg other than '1' leaves the caller's type '7' unchanged. '1' sets the type to folder.
// Tags are kept in document order.
TEST(AnswerParsersTest, FileDetailTypeFollowsTheFolderFlag) {
  FileData file;
  file.setType('7');
  ASSERT_EQ(AnswerParsers::parseFileDetailXml(
                file,
                "<folder_flg>x</folder_flg><tags count=\"2\"><tag_name>a</tag_name>"
                "<tag_name>b</tag_name></tags>"),
            0);
  EXPECT_EQ(file.getType(), '7');
  ASSERT_EQ(file.getTagDataCount(), 2);
  EXPECT_EQ(file.getTagData(1)->getTagName(), "b");
  FileData folder;
  ASSERT_EQ(AnswerParsers::parseFileDetailXml(folder, "<folder_flg>1</folder_flg>"), 0);
  EXPECT_EQ(folder.getType(), '1');
}

// start_at and file_count keep the caller's values even though the answer carries others. The id,
// end time, size and status come from the answer.
TEST(AnswerParsersTest, AutobackupEndKeepsTheClientsOwnValues) {
  HistoryData history;
  history.setStartAt("20240101000000");
  history.setFileCount(3);
  ASSERT_EQ(AnswerParsers::parseAutobackupEndXml(
                history,
                "<autobackup_id>A</autobackup_id><backup_start_at>2025/01/01 "
                "00:00:00</backup_start_at><backup_end_at>2025/01/01 00:10:00"
                "</backup_end_at><backup_file_count>9</backup_file_count>"
                "<backup_file_size>100</backup_file_size><status>1</status>"),
            0);
  EXPECT_EQ(history.getAutobackupId(), "A");
  EXPECT_EQ(history.getStartAt(), "20240101000000");
  EXPECT_EQ(history.getEndAt(), "20250101001000");
  EXPECT_EQ(history.getFileCount(), 3);
  EXPECT_EQ(history.getFileSize(), 100);
  EXPECT_EQ(history.getStatus(), '1');
}

TEST(AnswerParsersTest, HistoryListWithAMissingItem) {
  HistoryList list;
  ASSERT_EQ(AnswerParsers::parseAutobackupHistoryListXml(
                list,
                "<histories count=\"2\"><history><autobackup_id>A</autobackup_id>"
                "<backup_file_size_text>1.0KB</backup_file_size_text></history>"
                "</histories>"),
            0);
  // Only the one history present is read, whatever the count says.
  ASSERT_EQ(list.getHistoryDataCount(), 1);  // the count said 2
  EXPECT_EQ(list.getHistoryData(0)->getAutobackupId(), "A");
  EXPECT_EQ(list.getHistoryData(0)->getFileSizeText(), "1.0KB");
}

TEST(AnswerParsersTest, RestorePointsAndTags) {
  RestorePointList points;
  ASSERT_EQ(AnswerParsers::parseRestorePointListXml(
                points,
                "<restore_points count=\"1\"><target_date>2024/02/03 04:05:06"
                "</target_date></restore_points>"),
            0);
  ASSERT_EQ(points.getRestorePointDataCount(), 1);
  // target_date is stored digits only, and use_time stays as text.
  EXPECT_EQ(points.getRestorePointData(0)->getTargetDate(), "20240203040506");
  TagList tags;
  ASSERT_EQ(AnswerParsers::parseTagListXml(tags,
                                           "<tags count=\"1\"><tag_name>t</tag_name>"
                                           "<use_time>5</use_time></tags>"),
            0);
  ASSERT_EQ(tags.getTagDataCount(), 1);
  EXPECT_EQ(tags.getTagData(0)->getUseTime(), "5");
}

TEST(AnswerParsersTest, RestoreFileListMarksEntriesThatExistLocally) {
  // The process id keeps parallel runs from sharing a directory. Only dir/a/b is created.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tessara-parse-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "a" / "b");
  BackupFileList list;
  ASSERT_EQ(AnswerParsers::parseRestoreFileListXml(
                list,
                "<backup_file_count>1</backup_file_count><backup_file_size>10"
                "</backup_file_size><backup_files count=\"2\"><backup_file>"
                "<file_relative_path>a:b</file_relative_path><folder_flg>1</folder_flg>"
                "<mtime>1</mtime><hidden_flg>0</hidden_flg>"
                "</backup_file><backup_file><file_relative_path>a:c</file_relative_path>"
                "<mtime>77</mtime><hidden_flg>1</hidden_flg></backup_file></backup_files>",
                dir.string()),
            0);
  // The directory is removed right after parsing, so failed checks below cannot leave it behind.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(list.getFileCount(), 1);
  EXPECT_EQ(list.getFolderCount(), 1);
  ASSERT_EQ(list.getBackupFileDataCount(), 2);
  // Relative paths separate their parts with ':', so a:b names dir/a/b. It exists and becomes a
  // target, while a:c does not.
  EXPECT_TRUE(list.getBackupFileData(0)->getTarget());
  EXPECT_TRUE(list.getBackupFileData(0)->getFolderFlg());
  EXPECT_FALSE(list.getBackupFileData(0)->getHiddenFlg());
  EXPECT_FALSE(list.getBackupFileData(1)->getTarget());
  EXPECT_EQ(list.getBackupFileData(1)->getMtime(), 77);
  EXPECT_TRUE(list.getBackupFileData(1)->getHiddenFlg());
  EXPECT_EQ(list.getBackupFileData(1)->getStatus(), '5');
}

}  // namespace
