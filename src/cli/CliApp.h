#pragma once
#include <istream>
#include <ostream>

class AutobackupService;
class AccountService;
class SecretStore;

// What tessara-cli takes from its surroundings, so that the tests can run it in-process.
struct CliEnvironment {
  // Where passwords go; null asks the desktop's Secret Service (and falls back to the
  // scrambled file form when none answers).
  SecretStore* secrets = nullptr;
  // `out` is a terminal (progress lines are drawn).
  bool terminal = false;
  // Where `login --password-stdin` reads; null: std::cin.
  std::istream* in = nullptr;
  // The services; null: Api with the data directory's connection settings.
  AccountService* service = nullptr;
  AutobackupService* runService = nullptr;
};

// Parses argv, runs one command and returns the process exit code (0 success, 1 failure with
// the code's message printed, CLI11's codes for usage errors). Changes the working directory
// to the data directory and puts the starting one back before returning.
// REQUIRES: called on the thread that owns the process's main loop.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment = {});
