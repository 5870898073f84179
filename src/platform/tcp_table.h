#pragma once

#include <string>

#include "core/tcp_row.h"

namespace tarvelin {

// The computer's IPv4 TCP endpoints, every state, with their owning processes:
// netlink sock_diag, or `<root>/proc/net/tcp` where netlink is refused.
// `root` is "/" on a live system; tests pass a fixture tree.
TcpTable ReadTcpTable(const std::string& root = "/");

// The full path of the executable of process `pid` (`<root>/proc/PID/exe`),
// or empty text when it cannot be read.
std::string ProcessImagePath(int pid, const std::string& root = "/");

}  // namespace tarvelin
