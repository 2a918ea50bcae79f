#pragma once
// The operator's command line of tessara-server (usage in doc/server.md).

#include <iosfwd>
#include <string>
#include <vector>

// Runs one command; returns the process exit status. `in` supplies the password of
// "user add"; messages go to `out` and `err`.
int runServerCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                     std::ostream& err);
