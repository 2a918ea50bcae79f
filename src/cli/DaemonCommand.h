#pragma once

class AutobackupService;
class CliContext;
class AccountService;

// `daemon`: signs in with the saved login, repairs the backup history for missed runs, then
// runs the once-a-minute trigger and the automatic backups until SIGINT/SIGTERM, which cancel
// a running backup and wait for it to end cleanly. SIGUSR1 cancels the running backups only.
// REQUIRES: context prepared and the instance lock held.
namespace DaemonCommand {
int run(CliContext& context, AccountService& service, AutobackupService& runService);
}
