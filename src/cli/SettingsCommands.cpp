/*
 * Implements the settings commands. Each one loads the account's backup settings through the
 * context, changes them, saves them, and writes both a JSON result and a text line. Folder, timing
 * and on/off changes save through BackupSetup::saveAndReschedule, while the hidden-files switch
 * only saves. The schedule commands parse their arguments first and return 1001 with a usage text
 * on malformed input; after that they share applyTiming, which ends by describing the stored
 * timing.
 */
#include "cli/SettingsCommands.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "cli/CliContext.h"
#include "cli/JsonWriter.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/HistoryList.h"
#include "schedule/BackupSetup.h"
#include "schedule/Schedule.h"
#include "settings/BackupPossible.h"
#include "settings/BackupSettings.h"

namespace SettingsCommands {
namespace {

// Writes the code's message to the error log under the caller's name and line, then returns the
// code unchanged so that callers can return it directly.
int failLogged(const char* function, int line, int code) {
  Log::writeErrorLog(__FILE__, function, line, Error::getErrorMessage(code));
  return code;
}

// Puts the timing text and the automatic-backup flag into the result; an empty timing text prints
// as "(no timing)".
void describeTiming(CliContext& context, const BackupSettings& settings) {
  std::string text;
  Common::getBackupTimingText(text, S_AUTOBACKUP_TIMING::fromSettings(settings));
  context.output().result().set("timing", text);
  context.output().result().set("automaticBackup", settings.getAutoBackupFlg());
  context.output().line(text.empty() ? "(no timing)" : text);
}

// Nothing is written if loading fails, and the timing is described only after the save and
// reschedule both succeed.
int applyTiming(CliContext& context, char kind, int day, const bool (&week)[7], int hour,
                int minute) {
  std::unique_ptr<BackupSettings> settings;
  int rc = context.loadBackupSettings(settings);
  if (rc != 0) return rc;
  BackupSetup::Timing timing;
  timing.kind = kind;
  timing.day = day;
  std::copy(std::begin(week), std::end(week), timing.week.begin());
  timing.hour = hour;
  timing.minute = minute;
  BackupSetup::applyTiming(*settings, timing);
  rc = BackupSetup::saveAndReschedule(*settings);
  if (rc != 0) return rc;
  describeTiming(context, *settings);
  return 0;
}

}  // namespace

bool parseTime(const std::string& text, int& hour, int& minute) {
  const auto colon = text.find(':');
  // One or two hour digits and exactly two minute digits: "9:05" and "09:05" pass, while ":05",
  // "123:00" and "9:5" fail.
  if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() - colon - 1 != 2) {
    return false;
  }
  // Every character other than the colon must be a digit, so signs and spaces are refused and stoi
  // only ever sees one or two digits.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != colon && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  hour = std::stoi(text.substr(0, colon));
  minute = std::stoi(text.substr(colon + 1));
  // The values cannot be negative here, so only the upper bounds are checked; "24:00" returns
  // false but still writes hour and minute.
  return hour <= 23 && minute <= 59;
}

bool parseWeekdays(const std::string& text, bool (&week)[7]) {
  static const char* const kNames[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  std::fill(std::begin(week), std::end(week), false);
  bool any = false;
  std::size_t pos = 0;
  // The loop also runs when pos equals the size, so an empty text or a trailing comma yields an
  // empty name, which matches no day: "" and "mon," return false. Names are compared in lower
  // case, so "Mon" passes, and repeats such as "mon,mon" are accepted.
  while (pos <= text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(pos, end - pos);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto* found = std::find_if(std::begin(kNames), std::end(kNames),
                                     [&](const char* n) { return name == n; });
    if (found == std::end(kNames)) return false;
    week[found - std::begin(kNames)] = true;
    any = true;
    pos = end + 1;
  }
  return any;
}

int foldersList(CliContext& context) {
  std::unique_ptr<BackupSettings> settings;
  int rc = context.loadBackupSettings(settings);
  if (rc != 0) return rc;
  HistoryList saved;
  // The saved run answer decides, folder by folder, whether a run is shown; any folder answer
  // other than '0' counts as running.
  const BackupRunGuard::RunAnswer answer = context.savedRunAnswer(settings->getAccountId(), saved);
  JsonArray folders;
  for (int i = 0; i < settings->getBackupFolderDataCount(); ++i) {
    const BackupFolderData* folder = settings->getBackupFolderData(i);
    const bool running = BackupRunGuard::folderAnswer(*folder, answer) != '0';
    folders.add(JsonObject()
                    .set("path", folder->getFolderPath())
                    .set("addDate", folder->getAddDate())
                    .set("clientAutobackupId", folder->getClientAutobackupId())
                    .set("running", running));
    context.output().line(folder->getFolderPath() + (running ? "  (running)" : ""));
  }
  context.output().result().setRaw("folders", folders.str());
  return 0;
}

int foldersAdd(CliContext& context, const std::string& userPath, bool accept) {
  std::unique_ptr<BackupSettings> settings;
  int rc = context.loadBackupSettings(settings);
  if (rc != 0) return rc;
  // A relative path is made absolute through the context and then normalised, so the same folder
  // compares equal to the stored paths in the duplicate check below and in foldersRemove.
  const std::string path = BackupPossible::normalise(context.absolutePath(userPath));
  if (!Common::isDir(path)) return failLogged("foldersAdd", __LINE__, 1004);

  rc = BackupPossible::checkBackupPossible(path, settings.get());
  // A question code stops the add unless accept is set, and with accept it falls through. Any
  // other nonzero code is mapped through backupFolderRefusal and logged only when isRefusalLogged
  // says so.
  if (BackupPossible::isQuestion(rc)) {
    // Questions in the window; here --yes is the answer "はい".
    if (!accept) {
      context.output().setFailureText(CliOutput::messageOf(rc) + "\n(--yes to accept)");
      return rc;
    }
  } else if (rc != 0) {
    const int shown = BackupPossible::backupFolderRefusal(rc);
    return BackupPossible::isRefusalLogged(shown) ? failLogged("foldersAdd", __LINE__, shown)
                                                  : shown;
  }

  // A path that is already configured returns 0 with added set to false, and nothing is saved.
  for (int i = 0; i < settings->getBackupFolderDataCount(); ++i) {
    if (settings->getBackupFolderData(i)->getFolderPath() == path) {
      context.output().result().set("path", path).set("added", false);
      context.output().line("already configured: " + path);
      return 0;
    }
  }
  BackupFolderData folder;
  folder.setFolderPath(path);
  folder.setAddDate(Common::getNowDate());
  rc = settings->addBackupFolderData(folder);
  // The save and reschedule run only if adding the folder succeeded.
  if (rc == 0) rc = BackupSetup::saveAndReschedule(*settings);
  if (rc != 0) return rc;
  context.output().result().set("path", path).set("added", true);
  context.output().line("added: " + path);
  return 0;
}

int foldersRemove(CliContext& context, const std::string& userPath) {
  std::unique_ptr<BackupSettings> settings;
  int rc = context.loadBackupSettings(settings);
  if (rc != 0) return rc;
  const std::string path = BackupPossible::normalise(context.absolutePath(userPath));
  // Only the first matching entry is removed. A path that is not configured gives a logged 1004.
  for (int i = 0; i < settings->getBackupFolderDataCount(); ++i) {
    if (settings->getBackupFolderData(i)->getFolderPath() != path) continue;
    rc = settings->deleteBackupFolderData(i);
    if (rc == 0) rc = BackupSetup::saveAndReschedule(*settings);
    if (rc != 0) return rc;
    context.output().result().set("path", path).set("removed", true);
    context.output().line("removed: " + path);
    return 0;
  }
  return failLogged("foldersRemove", __LINE__, 1004);
}

int scheduleMonthly(CliContext& context, int day, const std::string& time) {
  int hour = 0, minute = 0;
  // Any day from 1 to 31 is accepted without checking the length of the month.
  if (day < 1 || day > 31 || !parseTime(time, hour, minute)) {
    context.output().setFailureText("expected: schedule monthly DAY(1-31) HH:MM");
    return 1001;
  }
  // A monthly timing passes all-false weekday flags.
  const bool week[7] = {};
  return applyTiming(context, BackupSettings::kTimingMonthly, day, week, hour, minute);
}

int scheduleWeekly(CliContext& context, const std::string& days, const std::string& time) {
  int hour = 0, minute = 0;
  bool week[7] = {};
  if (!parseWeekdays(days, week) || !parseTime(time, hour, minute)) {
    context.output().setFailureText("expected: schedule weekly mon,tue,...,sun HH:MM");
    return 1001;
  }
  // A weekly timing keeps the stored day of the month for a later switch back.
  return applyTiming(context, BackupSettings::kTimingWeekly, 0, week, hour, minute);
}

int scheduleSwitch(CliContext& context, bool on) {
  std::unique_ptr<BackupSettings> settings;
  int rc = context.loadBackupSettings(settings);
  if (rc != 0) return rc;
  // Turning the switch on needs a destination folder id, otherwise it returns 8023 without saving;
  // turning it off is always allowed.
  if (on && settings->getToFolderId().empty()) return 8023;
  // The settings are saved only when the flag changes; an unchanged flag still prints the
  // description and returns 0.
  if (settings->getAutoBackupFlg() != on) {
    settings->setAutoBackupFlg(on);
    rc = BackupSetup::saveAndReschedule(*settings);
    if (rc != 0) return rc;
  }
  describeTiming(context, *settings);
  context.output().line(on ? "automatic backup: on" : "automatic backup: off");
  return 0;
}

int hidden(CliContext& context, bool on) {
  std::unique_ptr<BackupSettings> settings;
  int rc = context.loadBackupSettings(settings);
  if (rc != 0) return rc;
  // As in scheduleSwitch, the settings are saved only on a change, but through save() alone, with
  // no reschedule.
  if (settings->getHideFileBackupFlg() != on) {
    settings->setHideFileBackupFlg(on);
    rc = settings->save();
    if (rc != 0) return rc;
  }
  context.output().result().set("hiddenFiles", on);
  context.output().line(on ? "hidden files: backed up" : "hidden files: skipped");
  return 0;
}

}  // namespace SettingsCommands
