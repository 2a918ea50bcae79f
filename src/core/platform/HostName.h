#pragma once
#include <string>

// The computer's name as its user knows it: PRETTY_HOSTNAME of /etc/machine-info (which
// may hold any UTF-8, "Alice's ThinkPad"), else the kernel's host name; "" when neither is
// set.
namespace HostName {

std::string computerName(const std::string& machineInfoPath = "/etc/machine-info");
// PRETTY_HOSTNAME of a machine-info text (shell-style quoting undone); "" when absent.
std::string prettyHostname(const std::string& machineInfo);

}  // namespace HostName
