/*
 * Tests four helpers used during a run: the status texts for elapsed and remaining time, file
 * counts and sizes; a throttle that decides when a detail save is due; an index that hands out the
 * previous run's entries by path; and the splitting and temporary naming of restore paths. Each
 * test feeds fixed numbers, times or lists and checks the exact result, so the cases also record
 * the formats and limits these helpers keep.
 */
#include <gtest/gtest.h>

#include "engine/DetailSaveThrottle.h"
#include "engine/PreviousRunIndex.h"
#include "engine/RestorePath.h"
#include "records/BackupFileList.h"
#include "runs/RunStatusText.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Minutes and hours are left out when they are zero, but seconds always appear: 3600 gives hours
// and seconds with no minutes, and 0 still gives a seconds text.
TEST(RunStatusTextTest, ElapsedShowsHoursAndMinutesOnlyWhenThereAreAny) {
  const std::pair<long long, const char*> cases[] = {
      {0, "0秒"}, {59, "59秒"}, {60, "1分0秒"}, {3600, "1時間0秒"}, {3661, "1時間1分1秒"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(RunStatusText::elapsed(seconds), text);
}

TEST(RunStatusTextTest, RemainingEstimate) {
  // count is the number of files (-1 while still unknown), done the files finished, all and sent
  // the bytes in total and so far, seconds the time spent.
  struct Case {
    int count, done;
    long long all, sent, seconds;
    const char* text;
  } cases[] = {
      {-1, 0, 0, 0, 5, "-"},                        // count not known yet
      {2, 2, 100, 100, 5, "-"},                     // nothing left
      {2, 0, 100, 0, 5, "計算中..."},               // no byte yet
      {2, 0, 100, 10, 0, "計算中..."},              // no whole second yet
      {2, 1, 1000, 100, 10, "約1分30秒..."},        // 10 B/s: 100 s in all, 90 left
      {2, 1, 100, 50, 1, "約1分0秒..."},            // never under a minute
      {2, 1, 100, 1, 10, "約1分0秒..."},            // a rate of 0 B/s
      {2, 1, 73220, 100, 10, "約2時間1分52秒..."},  // 7322 s in all
  };
  // Trace of the 10 B/s case: 100 bytes in 10 s is 10 B/s, so 1000 bytes need 100 s, and 90 s are
  // left. In the last case 7322 s in all minus the 10 s spent leaves 7312 s, which is 2 h, 1 min
  // and 52 s. An estimate under a minute, or a rate that rounds down to 0, is shown as one minute.
  for (const Case& c : cases) {
    EXPECT_EQ(RunStatusText::remaining(c.count, c.done, c.all, c.sent, c.seconds), c.text)
        << c.all << "/" << c.sent << "/" << c.seconds;
  }
}

// timeLine drops the remaining part when its text is empty. For the labels, false means counting
// is still going on, so the value is wrapped in the counting text. Sizes use the same 1024-step
// text as Common::getSizeText.
TEST(RunStatusTextTest, LinesAndLabels) {
  EXPECT_EQ(RunStatusText::timeLine("1分0秒", "-"), "経過時間：1分0秒 / 残り時間：-");
  EXPECT_EQ(RunStatusText::timeLine("1分0秒", ""), "経過時間：1分0秒");
  EXPECT_EQ(RunStatusText::progressLine(3, 1), "現在3ファイル中1ファイルが完了しています。");
  EXPECT_EQ(RunStatusText::fileCountLabel(false, 5), "計算中（5ファイル）");
  EXPECT_EQ(RunStatusText::fileCountLabel(true, 5), "5ファイル");
  EXPECT_EQ(RunStatusText::fileSizeLabel(false, 1024), "計算中（1.0KB）");
  EXPECT_EQ(RunStatusText::fileSizeLabel(true, 500), "500B");
}

// After a 10 ms save, the next one is not due at 500 ms but is due by 1010 ms. After a 1 s save,
// the next is held until 10 s after construction, so saving takes at most a tenth of the time
// since then.
TEST(DetailSaveThrottleTest, AtMostOnceASecondAndUnderATenthOfTheRun) {
  const auto t0 = std::chrono::steady_clock::time_point{} + seconds(100);
  DetailSaveThrottle fast(t0);
  EXPECT_TRUE(fast.due(t0));
  fast.saved(t0, t0 + milliseconds(10));
  EXPECT_FALSE(fast.due(t0 + milliseconds(500)));
  EXPECT_TRUE(fast.due(t0 + milliseconds(1010)));

  DetailSaveThrottle slow(t0);
  slow.saved(t0, t0 + seconds(1));  // one slow save
  EXPECT_FALSE(slow.due(t0 + seconds(2)));
  EXPECT_FALSE(slow.due(t0 + milliseconds(9999)));
  EXPECT_TRUE(slow.due(t0 + seconds(10)));
}

// take hands out the list's own entries (the pointers compare equal). It returns equal paths one
// at a time in list order, and each only once. An empty path never matches, even though one entry
// has it.
TEST(PreviousRunIndexTest, EachEntryMatchesOnceInListOrder) {
  BackupFileList base;
  for (const char* path : {"/a", "/b", "/a", ""}) {
    BackupFileData e;
    e.setFilePath(path);
    e.setFileName(path);
    base.addBackupFileData(e);
  }
  PreviousRunIndex index(base);
  EXPECT_EQ(index.take("/a"), base.getBackupFileData(0));
  EXPECT_EQ(index.take("/a"), base.getBackupFileData(2));
  EXPECT_EQ(index.take("/a"), nullptr);
  EXPECT_EQ(index.take(""), nullptr);
  EXPECT_EQ(index.take("/b"), base.getBackupFileData(1));
  EXPECT_EQ(index.take("/c"), nullptr);
}

// Paths split only at ':'. Empty parts, "." or "..", any '/' and an embedded NUL byte are
// rejected.
TEST(RestorePathTest, SplitsSafeRelativePathsOnly) {
  std::vector<std::string> parts;
  ASSERT_TRUE(RestorePath::split("photos:2010:a.jpg", parts));
  EXPECT_EQ(parts, (std::vector<std::string>{"photos", "2010", "a.jpg"}));
  ASSERT_TRUE(RestorePath::split("..a:b..", parts));  // dots inside names are fine
  for (const std::string& bad :
       std::vector<std::string>{"", ":", "a:", ":a", "a::b", ".", "..", "a:..", "a:.:b", "/a",
                                "a/b", "a:b/c", std::string("a\0b", 3)}) {
    EXPECT_FALSE(RestorePath::split(bad, parts)) << bad;
    // A failed split leaves parts empty, even though the earlier successful call had filled it.
    EXPECT_TRUE(parts.empty());
  }
}

// The name gets '.', the time and, when the counter is nonzero, '-' and the counter, and it is cut
// so the whole fits in 255 bytes: 255 'n's keep 244, plus the 11-byte suffix makes 255.
TEST(RestorePathTest, TemporaryNamesFitBesideEveryName) {
  EXPECT_EQ(RestorePath::temporaryName("a.jpg", 1700000000, 0), "a.jpg.1700000000");
  EXPECT_EQ(RestorePath::temporaryName("a.jpg", 1700000000, 2), "a.jpg.1700000000-2");
  const std::string longest(255, 'n');
  EXPECT_EQ(RestorePath::temporaryName(longest, 1700000000, 0),
            std::string(244, 'n') + ".1700000000");
  // Cut at a whole character: "\xe3\x81\x82" is one.
  std::string japanese;
  for (int i = 0; i < 85; ++i) japanese += "\xe3\x81\x82";
  // 85 three-byte characters are 255 bytes. The 13-byte suffix leaves room for 242, which is cut
  // back to 240 so that 80 whole characters stay.
  const std::string cut = RestorePath::temporaryName(japanese, 1700000000, 1);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut, japanese.substr(0, 240) + ".1700000000-1");
}

}  // namespace
