#pragma once
#include <string>

class CliContext;

// The commands that change only the account's local backup settings (the CLI's form of the
// backup settings window and the first-run steps 2 and 3). Each returns a result code and
// leaves its answer in the context's output. REQUIRES: context prepared.
namespace SettingsCommands {

int foldersList(CliContext& context);
// `accept` answers the 8015/8016 questions with yes.
int foldersAdd(CliContext& context, const std::string& path, bool accept);
int foldersRemove(CliContext& context, const std::string& path);

// `days` like "mon,wed,fri"; `time` "HH:MM".
int scheduleMonthly(CliContext& context, int day, const std::string& time);
int scheduleWeekly(CliContext& context, const std::string& days, const std::string& time);
int scheduleSwitch(CliContext& context, bool on);

int hidden(CliContext& context, bool on);

// Parsers shared with the tests: false for a malformed text.
bool parseTime(const std::string& text, int& hour, int& minute);
// Monday first, as BackupSettings keeps them.
bool parseWeekdays(const std::string& text, bool (&week)[7]);

}  // namespace SettingsCommands
