/*
 * Tests RequestBodies, which builds service paths and form bodies. Login, folder-creation and
 * default-folder values are percent-encoded. List paths keep every query key in a fixed order even
 * when empty, send a negative limit as 0 and a negative offset as nothing, and pass values through
 * unencoded. Upload bodies come as a multipart head and tail placed around the file bytes, with
 * size() giving the total. The field, fileHead and kTail helpers rebuild the expected multipart
 * text independently of the code under test.
 */
#include "serviceclient/RequestBodies.h"

#include <gtest/gtest.h>

#include <string>

#include "records/TagData.h"
#include "records/TagList.h"

namespace {

// Builds a TagList with one TagData per name, in the given order.
TagList tags(std::initializer_list<const char*> names) {
  TagList list;
  for (const char* name : names) {
    TagData tag;
    tag.setTagName(name);
    list.addTagData(&tag);
  }
  return list;
}

// Every part opens with "--" plus this boundary and CRLF.
const std::string B = "----------ThIs_Is_tHe_bouNdaRY";

std::string field(const std::string& name, const std::string& value) {
  return "--" + B + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
         "\r\n";
}

std::string fileHead(const std::string& name, std::size_t bytes) {
  return "--" + B + "\r\nContent-Disposition: form-data; name=\"upload_file\"; filename=\"" + name +
         "\"\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
         "binary\r\nContent-Length: " +
         std::to_string(bytes) + "\r\n\r\n";
}

// The closing delimiter follows the file bytes, with its own leading CRLF and a trailing "--".
const std::string kTail = "\r\n--" + B + "--\r\n";

TEST(RequestBodiesTest, LoginEncodesReservedAndNonAsciiBytes) {
  // "é" decomposed (e + U+0301) reaches the service composed, as U+00E9.
  EXPECT_EQ(RequestBodies::loginBody("a&b=c%d+e f~",
                                     "p\xE3\x83\x91"
                                     "e\xCC\x81"),
            "login_id=a%26b%3Dc%25d%2Be%20f%7E&password=p%E3%83%91%C3%A9");
  // Empty values still produce both keys.
  EXPECT_EQ(RequestBodies::loginBody("", ""), "login_id=&password=");
}

TEST(RequestBodiesTest, FileListQueryKeepsEveryKeyInOrder) {
  struct Case {
    std::string folderId;
    int limit;
    long long offset;
    std::string fileTypes;
    std::string expected;
  };
  // An empty folder id drops the folder segment. Limit -1 becomes 0 and offset -1 becomes empty.
  // Each character of fileTypes adds its own file_type[] entry, so "12" gives 1 then 2.
  const Case cases[] = {
      {"", -1, -1, "",
       "/service/orb/folder/list?order_by=&sort_by=&limit=0&offset=&kind=&from_date_time="
       "&to_date_time="},
      {"F1", 20, 40, "12",
       "/service/orb/folder/F1/list?order_by=&sort_by=&limit=20&offset=40&kind=&from_date_time="
       "&to_date_time=&file_type[]=1&file_type[]=2"},
      {"F1", 0, 0, "",
       "/service/orb/folder/F1/list?order_by=&sort_by=&limit=0&offset=0&kind="
       "&from_date_time=&to_date_time="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        RequestBodies::fileListPath(c.folderId, "", "", c.limit, c.offset, "", "", "", c.fileTypes),
        c.expected);
  }
  // Values go out unencoded.
  EXPECT_EQ(RequestBodies::fileListPath("", "name", "asc", 5, 6, "a&b", "20240101000000",
                                        "20241231235959", ""),
            "/service/orb/folder/list?order_by=name&sort_by=asc&limit=5&offset=6&kind=a&b"
            "&from_date_time=20240101000000&to_date_time=20241231235959");
}

TEST(RequestBodiesTest, PagingQueriesSendNegativeLimitAsZeroAndNegativeOffsetEmpty) {
  EXPECT_EQ(RequestBodies::historyListPath(-5, -1),
            "/service/orb/autobackup/history?limit=0&offset=");
  // An offset above 32 bits is written whole.
  EXPECT_EQ(RequestBodies::historyListPath(10, 9000000000LL),
            "/service/orb/autobackup/history?limit=10&offset=9000000000");
  EXPECT_EQ(RequestBodies::historyDetailListPath("AB", -1, -2),
            "/service/orb/autobackup/AB/history?limit=0&offset=");
  EXPECT_EQ(RequestBodies::restoreFileListPath("F", "20240102030405", 100, -1),
            "/service/orb/autobackup/F/restore?target_date=20240102030405&limit=100&offset=");
  EXPECT_EQ(RequestBodies::autobackupDownloadPath("X", "20240102030405"),
            "/service/orb/autobackup/X/download?target_date=20240102030405");
  EXPECT_EQ(RequestBodies::restorePointListPath("F"), "/service/orb/autobackup/F/restorepoint");
  EXPECT_EQ(RequestBodies::tagListPath("", "desc"), "/service/orb/tag?order_by=&sort_by=desc");
  // This path percent-encodes model_number: the space and '&' become %20 and %26.
  EXPECT_EQ(RequestBodies::setUploadFolderPath("PC 1&2", "backup"),
            "/service/orb/defaultfolder?model_number=PC%201%262&target_folder=backup");
}

TEST(RequestBodiesTest, CreateFolderBody) {
  const TagList two = tags({"a b", "タグ"});
  // Tags become repeated tag[] fields between file_type and atime, with names encoded.
  EXPECT_EQ(RequestBodies::createFolderBody("x&y", '9', &two, 100, 200, true),
            "folder_name=x%26y&exists_flg=1&file_type=9&tag[]=a%20b&tag[]=%E3%82%BF%E3%82%B0"
            "&atime=100&mtime=200&hidden_flg=1");
  // With no tag list, no tag[] fields appear. atime -1 is sent empty while mtime 0 stays "0", and
  // false gives hidden_flg=0.
  EXPECT_EQ(RequestBodies::createFolderBody("d", '1', nullptr, -1, 0, false),
            "folder_name=d&exists_flg=1&file_type=1&atime=&mtime=0&hidden_flg=0");
}

TEST(RequestBodiesTest, UploadBodyCarriesTagsThenTheFilePart) {
  const TagList two = tags({"t1", "日本"});
  const RequestBodies::MultipartBody body = RequestBodies::uploadBody("a b.txt", 0, &two);
  // Tag fields precede the file part, and the file part's Content-Length is the size given.
  EXPECT_EQ(body.head, field("tag[]", "t1") + field("tag[]", "日本") + fileHead("a b.txt", 0));
  EXPECT_EQ(body.tail, kTail);
  const RequestBodies::MultipartBody bare = RequestBodies::uploadBody("f", 2097152, nullptr);
  EXPECT_EQ(bare.head, fileHead("f", 2097152));
  // size(n) adds the head, n file bytes and the tail. Here that is head + 2097152 + kTail.size().
  EXPECT_EQ(bare.size(2097152), bare.head.size() + 2097152 + kTail.size());
}

TEST(RequestBodiesTest, AutobackupUploadBodyHasTheFixedLayout) {
  const RequestBodies::MultipartBody body =
      RequestBodies::autobackupUploadBody("dir/f.bin", 11, 22, false, "f.bin", 5);
  EXPECT_EQ(body.head, field("file_relative_path", "dir/f.bin") + field("atime", "11") +
                           field("mtime", "22") + field("hidden_flg", "0") + fileHead("f.bin", 5));
  EXPECT_EQ(body.tail, kTail);
  // 587 bytes of fixed text (the hidden flag's character included) plus the values.
  const std::size_t values = 9 + 2 + 2 + 5 + 1 + 5;
  EXPECT_EQ(body.size(5), 587 + values);
}

TEST(RequestBodiesTest, AutobackupStartAndEndBodies) {
  // Values in this body are not encoded: the '&' in the folder path goes out as is.
  EXPECT_EQ(RequestBodies::autobackupStartBody("c0ffee", "/home/u/a&b", "F9", 3, 4096),
            "client_autobackup_id=c0ffee&from_folder=/home/u/a&b&to_folder_id=F9"
            "&backup_file_count=3&backup_file_size=4096");
  EXPECT_EQ(RequestBodies::autobackupEndBody('0'), "error_status=0");
  EXPECT_EQ(RequestBodies::autobackupEndBody('0').size(), 14u);
  // A NUL status adds no character, so the body is 13 bytes against 14 for '0'.
  EXPECT_EQ(RequestBodies::autobackupEndBody('\0'), "error_status=");
  EXPECT_EQ(RequestBodies::autobackupEndBody('\0').size(), 13u);
}

}  // namespace
