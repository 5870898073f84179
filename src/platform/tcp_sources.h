// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>
#include <vector>

#include "core/proc_net_tcp.h"
#include "platform/kernel_sockets.h"

namespace tarvelin {

// The two readers behind ReadTcpTable, and the owner lookup, each usable on
// its own.
using TcpSourceResult = SocketSourceResult;

// TCP endpoints, listening and connected, from netlink sock_diag: those of
// IPv4 sockets, then those of IPv6 sockets, whose IPv4 endpoints
// (IPv4-mapped addresses, dual-stack listeners on ::) are IPv4 rows and the
// others IPv6 rows; a dual-stack listener on :: is both (AppendRowsOfIpv6Endpoint).
TcpSourceResult ReadTcpEndpointsNetlink(std::vector<TcpEndpoint>& endpoints);

// The same from `<root>/proc/net/tcp` and `<root>/proc/net/tcp6`.
TcpSourceResult ReadTcpEndpointsProc(const std::string& root, std::vector<TcpEndpoint>& endpoints);

// Sets the pid of every endpoint whose socket inode one of the processes
// under `<root>/proc` holds open (the first process found when several do).
void AssignOwningProcesses(std::vector<TcpEndpoint>& endpoints, const std::string& root);

}  // namespace tarvelin
