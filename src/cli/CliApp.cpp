#include "cli/CliApp.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/SettingsCommands.h"
#include "cli/StatusCommand.h"
#include "platform/SecretStore.h"

namespace {

// The command chosen on the command line: what it runs, and whether it must own the data
// directory (it writes settings or histories).
struct Action {
  std::function<int(CliContext&)> run;
  bool locks = false;
};

// Puts the starting directory back when runCli returns (the binary exits anyway; the tests
// go on in the same process).
class CwdGuard {
 public:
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

void addSettingsCommands(CLI::App& app, Action& action) {
  auto* folders = app.add_subcommand("folders", "List, add or remove the backup folders");
  folders->require_subcommand(1);
  folders->add_subcommand("list", "List the backup folders")->callback([&action] {
    action = {[](CliContext& c) { return SettingsCommands::foldersList(c); }, false};
  });
  auto* add = folders->add_subcommand("add", "Add a local folder to back up");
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
    action = {
        [removePath](CliContext& c) { return SettingsCommands::foldersRemove(c, *removePath); },
        true};
  });

  auto* schedule = app.add_subcommand("schedule", "Set the automatic-backup timing or switch it");
  schedule->require_subcommand(1);
  auto* monthly = schedule->add_subcommand("monthly", "Monthly on DAY at HH:MM");
  auto day = std::make_shared<int>(0);
  auto monthlyTime = std::make_shared<std::string>();
  monthly->add_option("DAY", *day, "Day of the month, 1-31")->required();
  monthly->add_option("HH:MM", *monthlyTime, "Time of day")->required();
  monthly->callback([&action, day, monthlyTime] {
    action = {[day, monthlyTime](CliContext& c) {
                return SettingsCommands::scheduleMonthly(c, *day, *monthlyTime);
              },
              true};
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
              true};
  });
  schedule->add_subcommand("on", "Switch the automatic backup on")->callback([&action] {
    action = {[](CliContext& c) { return SettingsCommands::scheduleSwitch(c, true); }, true};
  });
  schedule->add_subcommand("off", "Switch the automatic backup off")->callback([&action] {
    action = {[](CliContext& c) { return SettingsCommands::scheduleSwitch(c, false); }, true};
  });

  auto* hidden = app.add_subcommand("hidden", "Back up hidden files (on) or skip them (off)");
  hidden->require_subcommand(1);
  hidden->add_subcommand("on", "Back up hidden files")->callback([&action] {
    action = {[](CliContext& c) { return SettingsCommands::hidden(c, true); }, true};
  });
  hidden->add_subcommand("off", "Skip hidden files")->callback([&action] {
    action = {[](CliContext& c) { return SettingsCommands::hidden(c, false); }, true};
  });

  app.add_subcommand("status", "Account, destination, folders, timing and running work")
      ->callback([&action] {
        action = {[](CliContext& c) { return StatusCommand::run(c); }, false};
      });
}

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
  CwdGuard cwdGuard;
  CLI::App app{"tessara from a terminal: sign in, configure, back up, restore, upload",
               "tessara-cli"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every command");

  CliOptions options;
  std::string dataDir, service, caFile;
  auto* dataDirOption =
      app.add_option("--data-dir", dataDir, "Data directory (default $XDG_DATA_HOME/tessara)");
  auto* serviceOption =
      app.add_option("--service", service, "Service origin, e.g. https://host:port");
  auto* caOption = app.add_option("--ca-file", caFile, "Extra trusted CA certificates (PEM)");
  app.add_flag("--json", options.json, "Print one JSON object instead of text");

  Action action;
  addSettingsCommands(app, action);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err);
  }
  if (dataDirOption->count()) options.dataDir = dataDir;
  if (serviceOption->count()) options.service = service;
  if (caOption->count()) options.caFile = caFile;

  CliOutput output(out, err, options.json, environment.terminal);
  std::unique_ptr<SecretStore> systemSecrets;
  SecretStore* secrets = environment.secrets;
  if (!secrets) {
    systemSecrets = std::make_unique<SecretServiceStore>();
    secrets = systemSecrets.get();
  }
  CliContext context(options, output, secrets);
  int rc = context.prepare();
  if (rc == 0 && action.locks) rc = context.lockInstance();
  if (rc == 0 && action.run) rc = action.run(context);
  return output.finish(rc);
}
