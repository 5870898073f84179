// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>

#include "core/tcp_row.h"

namespace tarvelin {

// The computer's TCP endpoints, IPv4 and IPv6, listening and connected,
// with their owning processes; IPv4 connections of IPv6 sockets count as the
// IPv4 endpoints they are, and a dual-stack listener on :: as both 0.0.0.0
// and ::. From netlink sock_diag, or `<root>/proc/net/tcp` and
// `tcp6` where netlink is refused.
// `root` is "/" on a live system; tests pass a fixture tree.
TcpTable ReadTcpTable(const std::string& root = "/");

// The full path of the executable of process `pid` (`<root>/proc/PID/exe`),
// without the kernel's " (deleted)" when the file has gone since, or empty
// text when it cannot be read.
std::string ProcessImagePath(int pid, const std::string& root = "/");

}  // namespace tarvelin
