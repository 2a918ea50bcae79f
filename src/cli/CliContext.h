#pragma once
#include <memory>
#include <optional>
#include <string>

#include "cli/CliOutput.h"
#include "localfiles/InstanceLock.h"
#include "runs/BackupRunGuard.h"

class BackupSettings;
class HistoryList;
class SecretStore;

// The global options of tessara-cli.
struct CliOptions {
  std::optional<std::string> dataDir;
  std::optional<std::string> service;
  std::optional<std::string> caFile;
  std::optional<int> parallelRequests;
  bool json = false;
};

// What every command shares: the data directory (the working directory once prepare() ran),
// the instance lock, the secret store, the account of the last login and the output.
// Main thread only.
class CliContext {
 public:
  // The account of the last successful login, kept by the command line in the data
  // directory so that the settings commands work without the service. Lines: account id,
  // login id.
  static constexpr const char* kAccountFile = "ORBCliAccount.dat";

  // `secrets` may be null (no keyring); it must outlive the context.
  CliContext(const CliOptions& options, CliOutput& output, SecretStore* secrets);

  // Resolves the data directory (--data-dir, else $XDG_DATA_HOME/tessara, else
  // ~/.local/share/tessara), creates it 0700, changes into it and makes the service
  // configuration active. Relative paths given later are taken against the directory the
  // program started in. 0, 1203 (cannot create or enter it) or 1101 (service.conf unreadable).
  int prepare();

  const std::string& dataDir() const { return dataDir_; }
  const CliOptions& options() const { return options_; }
  CliOutput& output() { return output_; }
  SecretStore* secrets() { return secrets_; }

  // An absolute form of a path the user typed (relative to the starting directory), with
  // repeated and trailing "/" dropped. "" for "".
  std::string absolutePath(const std::string& userPath) const;

  // For commands that write settings or histories. 0 or 9007 (another process owns the data
  // directory), 1101. A command that must not run beside a backup passes the code it refuses
  // with (8004, 8005); that code replaces 9007 while the owner backs up a configured folder.
  int lockInstance(int whileBackupRuns = 0);

  // The run answers of the process that owns the data directory, read from the backup history
  // it keeps saved (`history` receives the list and must outlive the answer). Every answer is
  // '0' when no process owns the directory: entries of an ended process still say running.
  BackupRunGuard::RunAnswer savedRunAnswer(const std::string& accountId,
                                           HistoryList& history) const;

  // The signed-in account as recorded by `login`. 0; a non-zero code after setting the
  // output's failure text when nobody signed in yet.
  int requireAccount(std::string& accountId);
  int readAccount(std::string& accountId, std::string& loginId) const;
  int writeAccount(const std::string& accountId, const std::string& loginId);
  void forgetAccount();

  // The account's backup settings, loaded. A damaged file is an error here: the command
  // would otherwise save the defaults over it.
  int loadBackupSettings(std::unique_ptr<BackupSettings>& out);

 private:
  CliOptions options_;
  CliOutput& output_;
  SecretStore* secrets_;
  std::string startDir_;
  std::string dataDir_;
  std::unique_ptr<InstanceLock> lock_;
};
