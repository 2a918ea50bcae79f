// Replays the inputs kept under tests/data/fuzz-regressions/<loader>/ (crashers found by the
// fuzzers in fuzz/, and hostile hand-made files) through the same checks as the fuzzers: the
// loader gives 0 or its damage code without reading past the input, and what it loaded writes
// back to bytes that load to the same bytes again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "history/Local.h"
#include "records/BackupFileList.h"
#include "records/HistoryList.h"
#include "settings/BackupSettings.h"
#include "settings/ConnectSettings.h"
#include "settings/LoginSettings.h"
#include "settings/NoticeSettings.h"
#include "settings/WidgetSettings.h"

namespace {

using Check = std::function<void(std::string_view)>;

// Builds a check for one settings type: make gives a fresh object and bytesOf writes it out.
// Loading the input must give 0 or 1102. When it loads, its written bytes must load again and
// write the same bytes, so writing and loading reach a fixed point even when the input itself was
// not in that form.
template <typename Settings, typename Make, typename Bytes>
Check settingsCheck(Make make, Bytes bytesOf) {
  return [=](std::string_view input) {
    Settings first = make();
    const int rc = first.loadFromBytes(input);
    // An ASSERT here ends only the lambda; the failure is still recorded for the test.
    ASSERT_TRUE(rc == 0 || rc == 1102) << rc;
    if (rc != 0) return;
    const std::string written = bytesOf(first);
    Settings second = make();
    ASSERT_EQ(second.loadFromBytes(written), 0);
    EXPECT_EQ(bytesOf(second), written);
  };
}

// Builds a check for a list reader and writer that take a count and an offset. The four pairs read
// the whole list, one entry, two from offset 1 and zero from offset 3, and each read must return 0
// or 1102.
template <typename List>
Check listCheck(int (*read)(std::string_view, List&, std::int32_t, std::int64_t),
                std::string (*write)(const List&)) {
  return [=](std::string_view input) {
    for (const auto& [count, offset] : {std::pair<int, int>{-1, -1}, {1, -1}, {2, 1}, {0, 3}}) {
      List page;
      const int rc = read(input, page, count, offset);
      ASSERT_TRUE(rc == 0 || rc == 1102) << rc;
    }
    // The full read is written back even after 1102, because a reader keeps the entries it
    // finished before the damage; what it kept must then load cleanly and write the same bytes.
    List all;
    const int rc = read(input, all, -1, -1);
    ASSERT_TRUE(rc == 0 || rc == 1102) << rc;
    const std::string written = write(all);
    List again;
    ASSERT_EQ(read(written, again, -1, -1), 0);
    EXPECT_EQ(write(again), written);
  };
}

// Built once on first call and shared by both tests.
const std::map<std::string, Check>& checks() {
  // The login and connect settings take the secret to write as an argument; passing back the
  // loaded one keeps it in the round trip.
  static const std::map<std::string, Check> table = {
      {"login_settings", settingsCheck<LoginSettings>(
                             [] { return LoginSettings(); },
                             [](const LoginSettings& s) { return s.toBytes(s.getPassword()); })},
      {"connect_settings", settingsCheck<ConnectSettings>([] { return ConnectSettings(); },
                                                          [](const ConnectSettings& s) {
                                                            return s.toBytes(s.getProxyPassword());
                                                          })},
      {"notice_settings",
       settingsCheck<NoticeSettings>([] { return NoticeSettings("", ""); },
                                     [](const NoticeSettings& s) { return s.toBytes(); })},
      {"widget_settings",
       settingsCheck<WidgetSettings>([] { return WidgetSettings("", ""); },
                                     [](const WidgetSettings& s) { return s.toBytes(); })},
      {"backup_history_list",
       listCheck<HistoryList>(Local::readBackupHistoryList, Local::backupHistoryListBytes)},
      {"restore_history_list",
       listCheck<HistoryList>(Local::readRestoreHistoryList, Local::restoreHistoryListBytes)},
      {"backup_history_file_list", listCheck<BackupFileList>(Local::readBackupHistoryFileList,
                                                             Local::backupHistoryFileListBytes)},
      {"restore_history_file_list", listCheck<BackupFileList>(Local::readRestoreHistoryFileList,
                                                              Local::restoreHistoryFileListBytes)},
  };
  return table;
}

// BackupSettings owns its folders and cannot be returned by value from a factory.
void checkBackupSettings(std::string_view input) {
  BackupSettings first("", "");
  const int rc = first.loadFromBytes(input);
  ASSERT_TRUE(rc == 0 || rc == 1102) << rc;
  if (rc != 0) return;
  const std::string written = first.toBytes();
  BackupSettings second("", "");
  ASSERT_EQ(second.loadFromBytes(written), 0);
  EXPECT_EQ(second.toBytes(), written);
}

// Dispatches on the data directory's name; a name with no loader fails the test rather than being
// skipped.
void runCheck(const std::string& loader, std::string_view input) {
  if (loader == "backup_settings") {
    checkBackupSettings(input);
    return;
  }
  auto it = checks().find(loader);
  ASSERT_NE(it, checks().end()) << "no loader named " << loader;
  it->second(input);
}

TEST(LocalFilesFuzzRegressionTest, KeptInputsLoadSafely) {
  const std::filesystem::path root =
      std::filesystem::path(TESSARA_TEST_DATA_DIR) / "fuzz-regressions";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  int replayed = 0;
  // Each subdirectory names a loader and each regular file in it is one input; other entries are
  // skipped.
  for (const auto& dir : std::filesystem::directory_iterator(root)) {
    if (!dir.is_directory()) continue;
    const std::string loader = dir.path().filename().string();
    for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
      if (!file.is_regular_file()) continue;
      std::ifstream in(file.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      // Adds the input's path to any failure reported inside runCheck.
      SCOPED_TRACE(file.path().string());
      runCheck(loader, bytes.str());
      ++replayed;
    }
  }
  // Fails when the tree holds no inputs, so a wrong data path cannot pass unnoticed.
  EXPECT_GT(replayed, 0);
}

// Inputs every loader must survive, whatever the kept files hold.
TEST(LocalFilesFuzzRegressionTest, HostileInputs) {
  // Empty and single-byte inputs, runs of 0xFF, 4-byte prefixes at the ends of the signed 32-bit
  // range with little or no data behind them, all zeros, and 1200 bytes of one letter.
  const std::string inputs[] = {
      std::string(),
      std::string(1, '\xFF'),
      std::string(4, '\xFF'),
      std::string("\x7F\xFF\xFF\xFF", 4) + std::string(64, '\xFF'),
      std::string("\x00\x00\x00\x01", 4) + std::string("\x7F\xFF\xFF\xFF", 4),
      std::string("1") + std::string("\x80\x00\x00\x00", 4),
      std::string(40, '\0'),
      std::string(1200, 'A'),
  };
  // Every loader, backup_settings included, meets every input.
  for (const char* loader :
       {"login_settings", "connect_settings", "backup_settings", "widget_settings",
        "notice_settings", "backup_history_list", "restore_history_list",
        "backup_history_file_list", "restore_history_file_list"}) {
    for (const auto& input : inputs) {
      SCOPED_TRACE(std::string(loader) + " input of " + std::to_string(input.size()) + " bytes");
      runCheck(loader, input);
    }
  }
}

}  // namespace
