/*
 * Parses the tessara-cli command line with CLI11 and runs the one command chosen. Each subcommand
 * callback runs during parsing and fills the shared Action with a closure and its locking needs.
 * Option values live in shared_ptrs that the closures capture, so they outlive the parse. runCli
 * then builds the output, the secret store and the CliContext, plus an ApiAccountService where the
 * environment supplies no services. It prepares the context, takes the instance lock for commands
 * that need it, runs the action, prints damaged-file notices, and returns the code from
 * output.finish.
 */
#include "cli/CliApp.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <climits>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/AccountCommands.h"
#include "cli/BackupCommands.h"
#include "cli/CliContext.h"
#include "cli/DaemonCommand.h"
#include "cli/RestoreCommands.h"
#include "cli/SettingsCommands.h"
#include "cli/StatusCommand.h"
#include "cli/UploadCommand.h"
#include "localfiles/DamagedFile.h"
#include "platform/SecretStore.h"
#include "serviceclient/ApiAccountService.h"
#include "serviceclient/ServiceConfig.h"

namespace {

// The services a command may use, made once the data directory is known.
struct Services {
  // These fields are filled only after parsing. Closures reach them through a pointer to this
  // struct, so at run time they see the final values.
  AccountService* service = nullptr;
  AutobackupService* runService = nullptr;
  std::istream* in = nullptr;
};

// The command chosen on the command line: what it runs, and whether it must own the data
// directory (it writes settings or histories).
struct Action {
  // An empty run means no command set a closure, and runCli only prints notices and finishes.
  std::function<int(CliContext&)> run;
  // When true, runCli calls lockInstance before running the command.
  bool locks = false;
  // The refusal while the owner of the data directory backs up a configured folder.
  int whileBackupRuns = 0;
};

// Puts the starting directory back when runCli returns (the binary exits anyway; the tests
// go on in the same process).
class CwdGuard {
 public:
  // If getcwd fails, dir_ stays empty and the destructor changes nothing.
  CwdGuard() {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf)) dir_ = buf;
  }
  ~CwdGuard() {
    if (!dir_.empty() && ::chdir(dir_.c_str()) != 0) {
      // Nothing sensible to do while returning.
    }
  }

 private:
  std::string dir_;
};

// Callbacks capture `action` by reference, so it must outlive app.parse; runCli keeps it as a
// local next to the app.
void addSettingsCommands(CLI::App& app, Action& action) {
  auto* folders = app.add_subcommand("folders", "List, add or remove the backup folders");
  folders->require_subcommand(1);
  folders->add_subcommand("list", "List the backup folders")->callback([&action] {
    // Listing does not write, so it does not lock.
    action = {[](CliContext& c) { return SettingsCommands::foldersList(c); }, false};
  });
  auto* add = folders->add_subcommand("add", "Add a local folder to back up");
  // Shared storage outlives this function. CLI11 writes into it while parsing, and the closure
  // reads it when the command runs.
  auto addPath = std::make_shared<std::string>();
  auto addYes = std::make_shared<bool>(false);
  add->add_option("PATH", *addPath, "Local folder")->required();
  add->add_flag("--yes", *addYes,
                "Accept the questions for program folders (8015) and "
                "folders outside your home (8016)");
  add->callback([&action, addPath, addYes] {
    action = {[addPath, addYes](CliContext& c) {
                return SettingsCommands::foldersAdd(c, *addPath, *addYes);
              },
              true};
  });
  auto* remove = folders->add_subcommand("remove", "Remove a backup folder");
  auto removePath = std::make_shared<std::string>();
  remove->add_option("PATH", *removePath, "Configured folder")->required();
  remove->callback([&action, removePath] {
    // Removing a folder is refused with kUserRunRefused. The schedule, hidden and setup commands
    // use kSettingsChangeRefused.
    action = {
        [removePath](CliContext& c) { return SettingsCommands::foldersRemove(c, *removePath); },
        true, BackupRunGuard::kUserRunRefused};
  });

  auto* schedule = app.add_subcommand("schedule", "Set the automatic-backup timing or switch it");
  schedule->require_subcommand(1);
  auto* monthly = schedule->add_subcommand("monthly", "Monthly on DAY at HH:MM");
  auto day = std::make_shared<int>(0);
  auto monthlyTime = std::make_shared<std::string>();
  // DAY is not range-checked here; it is passed unchanged to scheduleMonthly.
  monthly->add_option("DAY", *day, "Day of the month, 1-31")->required();
  monthly->add_option("HH:MM", *monthlyTime, "Time of day")->required();
  monthly->callback([&action, day, monthlyTime] {
    action = {[day, monthlyTime](CliContext& c) {
                return SettingsCommands::scheduleMonthly(c, *day, *monthlyTime);
              },
              true, BackupRunGuard::kSettingsChangeRefused};
  });
  auto* weekly = schedule->add_subcommand("weekly", "Weekly on DAYS at HH:MM");
  auto days = std::make_shared<std::string>();
  auto weeklyTime = std::make_shared<std::string>();
  weekly->add_option("DAYS", *days, "Weekdays like mon,wed,fri")->required();
  weekly->add_option("HH:MM", *weeklyTime, "Time of day")->required();
  weekly->callback([&action, days, weeklyTime] {
    action = {[days, weeklyTime](CliContext& c) {
                return SettingsCommands::scheduleWeekly(c, *days, *weeklyTime);
              },
              true, BackupRunGuard::kSettingsChangeRefused};
  });
  schedule->add_subcommand("on", "Switch the automatic backup on")->callback([&action] {
    action = {[](CliContext& c) { return SettingsCommands::scheduleSwitch(c, true); }, true,
              BackupRunGuard::kSettingsChangeRefused};
  });
  schedule->add_subcommand("off", "Switch the automatic backup off")->callback([&action] {
    action = {[](CliContext& c) { return SettingsCommands::scheduleSwitch(c, false); }, true,
              BackupRunGuard::kSettingsChangeRefused};
  });

  auto* hidden = app.add_subcommand("hidden", "Back up hidden files (on) or skip them (off)");
  hidden->require_subcommand(1);
  hidden->add_subcommand("on", "Back up hidden files")->callback([&action] {
    action = {[](CliContext& c) { return SettingsCommands::hidden(c, true); }, true,
              BackupRunGuard::kSettingsChangeRefused};
  });
  hidden->add_subcommand("off", "Skip hidden files")->callback([&action] {
    action = {[](CliContext& c) { return SettingsCommands::hidden(c, false); }, true,
              BackupRunGuard::kSettingsChangeRefused};
  });

  app.add_subcommand("status", "Account, destination, folders, timing and running work")
      ->callback([&action] {
        action = {[](CliContext& c) { return StatusCommand::run(c); }, false};
      });
}

void addServiceCommands(CLI::App& app, Action& action, Services& services) {
  // The closures capture this pointer rather than the service values, because those values are set
  // only after parsing.
  Services* sv = &services;
  auto* login = app.add_subcommand("login", "Sign in and save the login settings");
  auto loginId = std::make_shared<std::string>();
  auto passwordStdin = std::make_shared<bool>(false);
  login->add_option("LOGIN_ID", *loginId, "Login id")->required();
  // The flag is required, so login is refused without it. Its value is never read: the password
  // always comes from sv->in.
  login->add_flag("--password-stdin", *passwordStdin, "Read the password from standard input")
      ->required();
  // The option storage lives as long as the callbacks that hold it.
  login->callback([&action, sv, loginId, passwordStdin] {
    action = {[sv, loginId](CliContext& c) {
                return AccountCommands::login(c, *sv->service, *loginId, *sv->in);
              },
              true};
  });
  app.add_subcommand("logout", "Forget the saved login")->callback([&action] {
    action = {[](CliContext& c) { return AccountCommands::logout(c); }, true};
  });

  auto* setup = app.add_subcommand("setup", "Create or find the destination folder");
  auto toFolder = std::make_shared<std::string>();
  setup->add_option("--to-folder", *toFolder, "Destination folder name on the service")->required();
  setup->callback([&action, sv, toFolder] {
    action = {[sv, toFolder](CliContext& c) {
                return AccountCommands::setupToFolder(c, *sv->service, *toFolder);
              },
              true, BackupRunGuard::kSettingsChangeRefused};
  });

  auto* backup = app.add_subcommand("backup", "Run, list or cancel backups");
  backup->require_subcommand(1);
  auto* backupRun = backup->add_subcommand("run", "Back up the given backup folders, or all");
  auto backupPaths = std::make_shared<std::vector<std::string>>();
  // PATH is optional, and an empty list makes backup run take every configured folder.
  backupRun->add_option("PATH", *backupPaths, "Configured backup folders");
  backupRun->callback([&action, sv, backupPaths] {
    action = {[sv, backupPaths](CliContext& c) {
                return BackupCommands::run(c, *sv->service, *sv->runService, *backupPaths);
              },
              true, BackupRunGuard::kUserRunRefused};
  });
  auto* backupHistory = backup->add_subcommand("history", "The backup history, newest first");
  auto details = std::make_shared<int>(0);
  // Without --details the value stays 0 and the runs are listed; N greater than 0 shows the files
  // of entry N.
  backupHistory->add_option("--details", *details, "The file list of entry N (1 = newest)");
  backupHistory->callback([&action, details] {
    action = {[details](CliContext& c) { return BackupCommands::history(c, *details); }, false};
  });
  // cancel takes no lock, because it signals the process that holds the lock.
  backup->add_subcommand("cancel", "Cancel the running backups (daemon or backup run)")
      ->callback([&action] {
        action = {[](CliContext& c) { return BackupCommands::cancel(c); }, false};
      });

  auto* restore = app.add_subcommand("restore", "Restore points, restore runs and history");
  restore->require_subcommand(1);
  auto* points = restore->add_subcommand("points", "The restore points of ITEM");
  auto pointsItem = std::make_shared<std::string>();
  points->add_option("ITEM", *pointsItem, "Path in the automatic-backup area, or a file id")
      ->required();
  points->callback([&action, sv, pointsItem] {
    action = {[sv, pointsItem](CliContext& c) {
                return RestoreCommands::points(c, *sv->service, *pointsItem);
              },
              false};
  });
  auto* restoreRun = restore->add_subcommand("run", "Restore ITEM as of a restore point");
  auto runItem = std::make_shared<std::string>();
  auto point = std::make_shared<std::string>();
  auto toDir = std::make_shared<std::string>();
  auto downloadMissing = std::make_shared<bool>(false);
  restoreRun->add_option("ITEM", *runItem, "Path in the automatic-backup area, or a file id")
      ->required();
  restoreRun->add_option("--point", *point, "Restore point (14 digits)")->required();
  restoreRun->add_option("--to", *toDir, "Local destination folder")->required();
  restoreRun->add_flag("--download-missing", *downloadMissing,
                       "Also download files that do not exist in the destination");
  // Restore run locks with whileBackupRuns left at 0.
  restoreRun->callback([&action, sv, runItem, point, toDir, downloadMissing] {
    action = {[sv, runItem, point, toDir, downloadMissing](CliContext& c) {
                return RestoreCommands::run(c, *sv->service, *sv->runService, *runItem, *point,
                                            *toDir, *downloadMissing);
              },
              true};
  });
  restore->add_subcommand("history", "The restore history, newest first")->callback([&action] {
    action = {[](CliContext& c) { return RestoreCommands::history(c); }, false};
  });

  auto* upload = app.add_subcommand("upload", "Upload files and folders");
  auto uploadPaths = std::make_shared<std::vector<std::string>>();
  auto uploadTo = std::make_shared<std::string>();
  auto tags = std::make_shared<std::vector<std::string>>();
  upload->add_option("PATH", *uploadPaths, "Files or folders")->required();
  auto* toOption = upload->add_option("--to", *uploadTo, "Destination folder id");
  // The limit of 10 tags is not checked here.
  upload->add_option("--tag", *tags, "Tag (up to 10)");
  upload->callback([&action, sv, uploadPaths, uploadTo, tags, toOption] {
    std::optional<std::string> to;
    // count() tells an absent --to from a given one; for example, `upload a.txt` gives no value,
    // while `upload a.txt --to X` gives "X".
    if (toOption->count()) to = *uploadTo;
    action = {[sv, uploadPaths, to, tags](CliContext& c) {
                return UploadCommand::run(c, *sv->service, *uploadPaths, to, *tags);
              },
              false};
  });

  app.add_subcommand("daemon", "Run the automatic backups until SIGINT/SIGTERM")
      ->callback([&action, sv] {
        action = {
            [sv](CliContext& c) { return DaemonCommand::run(c, *sv->service, *sv->runService); },
            true};
      });
}

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
  // Created first, so the directory is restored on every return path, including parse errors.
  CwdGuard cwdGuard;
  CLI::App app{"tessara from a terminal: sign in, configure, back up, restore, upload",
               "tessara-cli"};
  // Exactly one top-level command must be given.
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every command");

  CliOptions options;
  std::string dataDir, service, caFile;
  auto* dataDirOption =
      app.add_option("--data-dir", dataDir, "Data directory (default $XDG_DATA_HOME/tessara)");
  auto* serviceOption =
      app.add_option("--service", service, "Service origin, e.g. https://host:port");
  auto* caOption = app.add_option("--ca-file", caFile, "Extra trusted CA certificates (PEM)");
  int parallel = 0;
  auto* parallelOption =
      app.add_option("--parallel", parallel,
                     "Requests a backup or restore keeps in flight (1-32; default "
                     "parallel_requests of service.conf, else 4)")
          ->check(CLI::Range(1, ServiceConfig::kMaxParallelRequests));
  app.add_flag("--json", options.json, "Print one JSON object instead of text");
  bool noKeyring = false;
  app.add_flag("--no-keyring", noKeyring,
               "Keep the password in the data directory (scrambled, owner-only file) instead of "
               "the desktop's Secret Service");

  Action action;
  Services services;
  addSettingsCommands(app, action);
  addServiceCommands(app, action, services);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 signals help requests and parse errors alike through ParseError. app.exit prints the
    // help or error text and returns the exit code.
    return app.exit(e, out, err);
  }
  // Options are copied only when given on the command line, so CliOptions keeps its defaults
  // otherwise.
  if (dataDirOption->count()) options.dataDir = dataDir;
  if (serviceOption->count()) options.service = service;
  if (caOption->count()) options.caFile = caFile;
  if (parallelOption->count()) options.parallelRequests = parallel;

  CliOutput output(out, err, options.json, environment.terminal);
  std::unique_ptr<SecretStore> systemSecrets;
  SecretStore* secrets = environment.secrets;
  // Secrets from the environment win. Otherwise the Secret Service store is used unless
  // --no-keyring is set, which leaves secrets null.
  if (!secrets && !noKeyring) {
    systemSecrets = std::make_unique<SecretServiceStore>();
    secrets = systemSecrets.get();
  }
  CliContext context(options, output, secrets);
  // Once prepare fails, the services are not built and neither the lock nor the command runs.
  // Notices are still printed, and finish receives that code.
  int rc = context.prepare();
  std::unique_ptr<ApiAccountService> api;
  services.in = environment.in ? environment.in : &std::cin;
  services.service = environment.service;
  services.runService = environment.runService;
  // The API service is built only when at least one of the two services is missing. It fills only
  // the missing ones.
  if (rc == 0 && (!services.service || !services.runService)) {
    api = std::make_unique<ApiAccountService>(context.dataDir(), secrets);
    if (!services.service) services.service = api.get();
    if (!services.runService) services.runService = &api->runService();
  }
  // The command's refusal code is handed to lockInstance for use while the owner backs up.
  if (rc == 0 && action.locks) rc = context.lockInstance(action.whileBackupRuns);
  if (rc == 0 && action.run) rc = action.run(context);
  // Notices are printed after the command, whatever its result.
  for (const DamagedFile::Notice& notice : DamagedFile::takeNotices()) {
    output.notice(DamagedFile::noticeText(notice));
  }
  // finish turns the command's code into the process exit code.
  return output.finish(rc);
}
