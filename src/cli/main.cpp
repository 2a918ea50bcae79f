/*
 * Runs the CLI on the standard streams, noting whether stdout is a terminal.
 */
#include <unistd.h>

#include <iostream>

#include "cli/CliApp.h"

int main(int argc, char** argv) {
  CliEnvironment environment;
  environment.terminal = ::isatty(STDOUT_FILENO) != 0;
  return runCli(argc, argv, std::cout, std::cerr, environment);
}
