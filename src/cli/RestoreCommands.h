#pragma once
#include <string>

class AutobackupService;
class CliContext;
class AccountService;
class FileData;
struct RestoreRunOptions;

// restore points / run / history (the restore wizard without its windows). ITEM is a path
// inside the automatic-backup area as the service shows it ("/..."), or a file id.
// REQUIRES: context prepared; `run` also the instance lock.
namespace RestoreCommands {

int points(CliContext& context, AccountService& service, const std::string& item);
int run(CliContext& context, AccountService& service, AutobackupService& runService,
        const std::string& item, const std::string& targetDate, const std::string& toDir,
        bool downloadMissing);
int history(CliContext& context);

// "20261212143000" -> "2026年12月12日 14時30分 時点", as the restore point list shows it.
// False for a text that is not 14 digits.
bool pointText(const std::string& targetDate, std::string& out);

// Finds ITEM on the service: a path is walked down from the automatic-backup folder by
// names; anything else is taken as a file id. 0, 1004 when no such item, or the service's code.
int resolveItem(AccountService& service, const std::string& sessionId, const std::string& item,
                FileData& out);

}  // namespace RestoreCommands
