// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/ip_address.h"
#include "core/socket_lookup.h"

namespace tarvelin {

// The TCP or UDP ends of the IPv4 or IPv6 datagram of `length` captured
// bytes at `ip`; nothing for another protocol, for a fragment that is not the
// first, and when the ports were not captured. Reads nothing past `length`.
std::optional<Flow> TransportFlow(const std::uint8_t* ip, std::size_t length);

// The computer's own addresses, as Flow holds them (IPv4 as IPv4-mapped),
// and which end of a flow they make own. Loopback addresses (127.0.0.0/8,
// ::1) are always own.
class OwnAddresses {
 public:
  void Add(const Ipv6Address& address);
  bool Contains(const Ipv6Address& address) const;
  // kUnknown when neither end is known to be own.
  FlowEnds EndsOf(const Flow& flow) const;

 private:
  std::vector<Ipv6Address> addresses_;
};

}  // namespace tarvelin
