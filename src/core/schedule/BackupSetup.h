#pragma once
#include <array>
#include <ctime>

class BackupSettings;

// The changes that the setup steps and `tessara-cli schedule` make to the backup settings,
// shared so that both front ends leave the same files behind.
namespace BackupSetup {

// A backup timing as the user chooses it.
struct Timing {
  char kind = '1';             // '1' monthly, '2' weekly
  int day = 1;                 // 1-31, monthly
  std::array<bool, 7> week{};  // Monday first, weekly
  int hour = 0;                // 0-23
  int minute = 0;              // 0-59

  // Monthly on the day, hour and minute of `now` (local time).
  static Timing monthlyAt(std::time_t now);
  // What `settings` hold; a day below 1 reads as 1.
  static Timing of(const BackupSettings& settings);
  // Whether the timing can be stored: monthly with day, hour and minute in range, or weekly
  // with at least one weekday and hour and minute in range.
  bool complete() const;
};

// Stores `timing` (the day only when above 0); the first timing also switches the automatic
// backup on, as the last first-run step does.
void applyTiming(BackupSettings& settings, const Timing& timing);

// Skipping the setup: no destination, no folders, automatic backup off, monthly at `now`.
// 0, or the code of a failed folder delete (the settings may then be half changed: do not
// save them).
int applySkip(BackupSettings& settings, std::time_t now);

// Saves and, once the setup is complete, writes the next due time that follows. 0 or the
// first failure. Reads the settings only, so it may run on a worker while nothing changes them.
int saveAndReschedule(BackupSettings& settings);

}  // namespace BackupSetup
