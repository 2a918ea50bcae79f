#pragma once
#include <cstdint>
#include <string>

// One progress report of a backup or restore run. `code` tells which fields mean something.
struct RunReport {
  static constexpr int kStartTime = -1;       // text: "YYYY/MM/DD hh:mm:ss"
  static constexpr int kEndTime = -2;         // text ("" while running)
  static constexpr int kFromFolder = -3;      // text: backup: local folder; restore: service path
  static constexpr int kToFolder = -4;        // text: backup: service path; restore: local folder
  static constexpr int kFileCount = -5;       // value: entries (backup only)
  static constexpr int kFileSize = -6;        // size: bytes of all entries (backup only)
  static constexpr int kListReady = -8;       // index: entries; the entry list will not grow
  static constexpr int kEntryStatus = -9;     // index, value: display code, errorStatus
  static constexpr int kEntryProgress = -10;  // index, value: percent 0..100

  // Display codes of kEntryStatus.
  static constexpr int kShowNone = 0;  // "対象外" for a restore
  static constexpr int kShowRunning = 1;
  static constexpr int kShowUploading = 2;
  static constexpr int kShowRestoring = 3;
  static constexpr int kShowDone = 4;
  static constexpr int kShowNotDone = 5;
  static constexpr int kShowWaiting = 6;
  static constexpr int kShowExcluded = 7;
  static constexpr int kShowNoDifference = 8;
  static constexpr int kShowNotRun = 9;

  int code = 0;
  std::string text;
  std::int32_t index = 0;
  int value = 0;
  char errorStatus = 0;
  long long size = 0;
};

// Where a run sends its reports. Called on the worker thread, must not block: keep what is
// needed and draw on your own timer. Reports of one run arrive in order.
class RunProgress {
 public:
  virtual ~RunProgress() = default;
  virtual void report(const RunReport& report) { (void)report; }

  // A reporter that ignores everything (the default).
  static RunProgress& none() {
    static RunProgress silent;
    return silent;
  }
};
