#pragma once
#include <cstdint>

class BackupSettings;

// A local date-time. Fields may be out of range before normalisation (day 0, month 13, ...);
// the schedule functions always hand back normalised values.
struct S_DATETIME {
  std::int32_t year = 0;
  std::int32_t month = 0;  // 1 to 12
  std::int32_t day = 0;    // 1 to 31
  std::int32_t hour = 0;   // 0 to 23
  std::int32_t minute = 0;
  std::int32_t second = 0;

  bool operator==(const S_DATETIME&) const = default;
};

// The timing fields of the backup settings that the due-time arithmetic reads.
struct S_AUTOBACKUP_TIMING {
  bool autoBackupFlg = false;
  char backupTiming = 0;  // '1' monthly, '2' weekly, anything else: not set up
  std::int32_t day = 0;   // day of the month for monthly timing, 1 to 31
  bool weekday[7] = {};   // indexed as tm_wday: 0 Sunday ... 6 Saturday
  std::int32_t hour = 0;
  std::int32_t minute = 0;

  static S_AUTOBACKUP_TIMING fromSettings(const BackupSettings& settings);
};
