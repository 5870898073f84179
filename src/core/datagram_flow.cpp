// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/datagram_flow.h"

#include <algorithm>
#include <cstring>

#include "core/ipv6_chain.h"

namespace tarvelin {
namespace {

std::uint16_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

bool IsLoopback(const Ipv6Address& address) {
  static constexpr Ipv6Address kLoopback6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (address == kLoopback6) return true;
  return std::memcmp(address.data(), kMappedPrefix, sizeof kMappedPrefix) == 0 &&
         address[12] == 127;
}

// The ports of a TCP or UDP header that starts `at` bytes into the datagram.
std::optional<Flow> WithPorts(Flow flow, const std::uint8_t* ip, std::size_t length,
                              std::size_t at) {
  if (flow.protocol != next_header::kTcp && flow.protocol != next_header::kUdp) return std::nullopt;
  if (at + 4 > length) return std::nullopt;
  flow.sourcePort = Read16(ip + at);
  flow.destinationPort = Read16(ip + at + 2);
  return flow;
}

}  // namespace

std::optional<Flow> TransportFlow(const std::uint8_t* ip, std::size_t length) {
  if (length < 1) return std::nullopt;
  Flow flow;
  if ((ip[0] >> 4) == 4) {
    const std::size_t headerLength = std::size_t{ip[0] & 0x0fu} * 4;
    if (length < 20 || headerLength < 20) return std::nullopt;
    if ((Read16(ip + 6) & 0x1fff) != 0) return std::nullopt;  // not the first fragment
    flow.protocol = ip[9];
    flow.source = MappedIpv4(ip + 12);
    flow.destination = MappedIpv4(ip + 16);
    return WithPorts(flow, ip, length, headerLength);
  }
  if ((ip[0] >> 4) == 6 && length >= kIpv6HeaderSize) {
    const Ipv6Chain chain = WalkChain(ip, length);
    if (!chain.firstFragment || chain.cutShort) return std::nullopt;
    flow.protocol = static_cast<std::uint8_t>(chain.upper);
    std::memcpy(flow.source.data(), ip + 8, 16);
    std::memcpy(flow.destination.data(), ip + 24, 16);
    return WithPorts(flow, ip, length, chain.upperAt);
  }
  return std::nullopt;
}

void OwnAddresses::Add(const Ipv6Address& address) {
  if (!Contains(address)) addresses_.push_back(address);
}

bool OwnAddresses::Contains(const Ipv6Address& address) const {
  return IsLoopback(address) ||
         std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end();
}

FlowEnds OwnAddresses::EndsOf(const Flow& flow) const {
  const bool source = Contains(flow.source);
  const bool destination = Contains(flow.destination);
  if (source && destination) return FlowEnds::kBothOwn;
  if (source) return FlowEnds::kSourceOwn;
  if (destination) return FlowEnds::kDestinationOwn;
  return FlowEnds::kUnknown;
}

}  // namespace tarvelin
