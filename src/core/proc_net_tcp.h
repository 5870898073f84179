// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ip_address.h"
#include "core/tcp_row.h"

namespace tarvelin {

// An endpoint with the inode of its socket (0 when it has none, as in TIME_WAIT).
struct TcpEndpoint {
  TcpRow row;  // state already mapped to the list's state numbers; pid 0
  std::uint64_t inode = 0;
};

struct ProcNetTcp {
  bool ok = true;
  std::string error;  // what was wrong, with its line number, when !ok
  std::vector<TcpEndpoint> endpoints;
};

// Parses the text of /proc/net/tcp, as written by the kernel of this
// computer (addresses are the kernel's network-order words, printed in the
// computer's own byte order). The heading line is skipped.
ProcNetTcp ParseProcNetTcp(std::string_view text);

// An IPv6 address as the kernel holds it: four words, each in network byte
// order like the IPv4 addresses of TcpRow.
using Ipv6Words = std::array<std::uint32_t, 4>;

// Whether an endpoint of an IPv6 socket is an IPv4 endpoint, and which: both
// addresses IPv4-mapped (::ffff:a.b.c.d) or unspecified (::), where an
// unspecified local address counts only for a socket that also takes IPv4
// (`dualStack`, IPV6_V6ONLY off) and stands for 0.0.0.0. Sets the row's
// IPv4 addresses when it is.
bool Ipv4EndpointOfIpv6(const Ipv6Words& local, const Ipv6Words& remote, bool dualStack,
                        TcpRow& row);

// Whether an endpoint of an IPv6 socket is an IPv6 endpoint: neither address
// IPv4-mapped. Sets the row's IPv6 addresses and marks it `ipv6` when it is.
bool Ipv6EndpointOfIpv6(const Ipv6Words& local, const Ipv6Words& remote, TcpRow& row);

// Appends the rows of `families` that an endpoint of an IPv6 socket stands
// for: the IPv4 row by Ipv4EndpointOfIpv6, then the IPv6 row by
// Ipv6EndpointOfIpv6, each a copy of `endpoint` (ports, state, pid) with its
// addresses. A dual-stack listener on :: gives both: 0.0.0.0 and ::.
void AppendRowsOfIpv6Endpoint(const TcpRow& endpoint, const Ipv6Words& local,
                              const Ipv6Words& remote, bool dualStack, IpFamilies families,
                              std::vector<TcpRow>& rows);

// Parses the text of /proc/net/tcp6 into the rows of `families` by
// AppendRowsOfIpv6Endpoint; the IPv4 rows carry their IPv4 addresses. The
// table does not tell whether a listener on :: takes IPv4;
// `dualStackDefault` (the system's default, net.ipv6.bindv6only off)
// decides for them.
ProcNetTcp ParseProcNetTcp6(std::string_view text, bool dualStackDefault,
                            IpFamilies families = IpFamilies::kIpv4Only);

}  // namespace tarvelin
