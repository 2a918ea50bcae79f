#pragma once
#include <string>
#include <vector>

class AutobackupService;
class CliContext;
class AccountService;

// backup run / history / cancel. REQUIRES: context prepared; `run` also the instance lock.
namespace BackupCommands {

// Runs the given backup folders (all when empty) one after the other as runs by the user
// (execution '2'). SIGINT/SIGTERM cancel the running backup and stop; SIGUSR1 cancels it.
int run(CliContext& context, AccountService& service, AutobackupService& runService,
        const std::vector<std::string>& paths);
// The backup history, newest first; with detail > 0 the file list of that entry (1 = newest).
int history(CliContext& context, int detail);
// Asks the process that owns the data directory to cancel its running backups.
int cancel(CliContext& context);

}  // namespace BackupCommands
