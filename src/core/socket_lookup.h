// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/ip_address.h"

namespace tarvelin {

// A TCP or UDP socket of the computer, as the kernel's socket table gives it.
// Addresses are 16 bytes: an IPv4 address as its IPv4-mapped IPv6 address
// (::ffff:a.b.c.d), the IPv4 wildcard 0.0.0.0 as ::ffff:0.0.0.0.
struct SocketEntry {
  std::uint8_t protocol = 0;  // IPPROTO_TCP (6) or IPPROTO_UDP (17)
  bool ipv6Socket = false;    // an AF_INET6 socket (which may carry IPv4)
  bool ipv6Only = false;      // an AF_INET6 socket that takes no IPv4 (IPV6_V6ONLY)
  Ipv6Address local{};
  std::uint16_t localPort = 0;  // host byte order
  Ipv6Address remote{};         // all zero (or ::ffff:0.0.0.0): not connected
  std::uint16_t remotePort = 0;
  std::uint64_t inode = 0;
  std::uint32_t uid = 0;
};

// The two ends of a datagram: addresses as in SocketEntry, ports in host
// byte order.
struct Flow {
  std::uint8_t protocol = 0;
  Ipv6Address source{};
  std::uint16_t sourcePort = 0;
  Ipv6Address destination{};
  std::uint16_t destinationPort = 0;
};

// Which end of a flow is the computer's own.
enum class FlowEnds {
  kSourceOwn,       // the computer sent it
  kDestinationOwn,  // the computer received it
  kBothOwn,         // between two of its own addresses (loopback): either end
  kUnknown,         // no own address known on either end: either end
};

// The IPv4-mapped form of the 4-byte IPv4 address at `address`.
Ipv6Address MappedIpv4(const std::uint8_t* address);

// The sockets of one reading of the table, found by a datagram's ends.
// A datagram belongs to a socket whose local end is the datagram's own end:
//   1. the socket connected to exactly the datagram's other end;
//   2. else the socket bound to the own end's address and port and connected
//      to no one (an unconnected UDP socket, a TCP listener);
//   3. else the socket bound to the port on every address (0.0.0.0, or :: for
//      IPv6 and, unless it is IPv6-only, for IPv4 too).
// When both ends may be own (loopback, or own addresses unknown), each step
// tries the source end first, then the destination end: a datagram between
// two local programs goes to the one whose socket it matches best, and to
// its sender when both match alike.
class SocketLookup {
 public:
  void Assign(std::vector<SocketEntry> sockets);
  const std::vector<SocketEntry>& Sockets() const { return sockets_; }

  // The socket `flow` belongs to, or null. `exact`, when given, tells whether
  // it was found by step 1, the connected ends.
  const SocketEntry* Find(const Flow& flow, FlowEnds ends, bool* exact = nullptr) const;

 private:
  struct Key {
    std::uint8_t protocol;
    std::uint16_t localPort;
    std::uint16_t remotePort;
    Ipv6Address local;
    Ipv6Address remote;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };
  // Step 3's key: the protocol, the port and the datagram's IP version.
  static std::uint32_t WildcardKey(std::uint8_t protocol, std::uint16_t port, bool ipv4) {
    return (std::uint32_t{protocol} << 17) | (std::uint32_t{ipv4} << 16) | port;
  }
  const SocketEntry* FindEnd(int step, const Ipv6Address& local, std::uint16_t localPort,
                             const Ipv6Address& remote, std::uint16_t remotePort,
                             std::uint8_t protocol) const;

  std::vector<SocketEntry> sockets_;
  std::unordered_map<Key, std::uint32_t, KeyHash> connected_;
  std::unordered_map<Key, std::uint32_t, KeyHash> bound_;
  std::unordered_map<std::uint32_t, std::uint32_t> wildcard_;
};

}  // namespace tarvelin
