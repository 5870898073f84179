// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/socket_lookup.h"

#include <algorithm>
#include <cstring>

namespace tarvelin {
namespace {

bool IsMappedIpv4(const Ipv6Address& address) {
  return std::all_of(address.begin(), address.begin() + 10,
                     [](std::uint8_t b) { return b == 0; }) &&
         address[10] == 0xff && address[11] == 0xff;
}

// The wildcard address of either version: :: or ::ffff:0.0.0.0.
bool IsUnspecified(const Ipv6Address& address) {
  const bool tailZero =
      std::all_of(address.begin() + 12, address.end(), [](std::uint8_t b) { return b == 0; });
  if (!tailZero) return false;
  return IsMappedIpv4(address) ||
         std::all_of(address.begin(), address.begin() + 12, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

Ipv6Address MappedIpv4(const std::uint8_t* address) {
  Ipv6Address mapped{};
  mapped[10] = 0xff;
  mapped[11] = 0xff;
  std::memcpy(mapped.data() + 12, address, 4);
  return mapped;
}

std::size_t SocketLookup::KeyHash::operator()(const Key& key) const noexcept {
  // FNV-1a over the fields: cheap, and ports and the last address bytes,
  // where flows differ most, all take part.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  mix(key.protocol);
  mix(static_cast<std::uint8_t>(key.localPort));
  mix(static_cast<std::uint8_t>(key.localPort >> 8));
  mix(static_cast<std::uint8_t>(key.remotePort));
  mix(static_cast<std::uint8_t>(key.remotePort >> 8));
  for (const std::uint8_t byte : key.local) mix(byte);
  for (const std::uint8_t byte : key.remote) mix(byte);
  return static_cast<std::size_t>(hash);
}

void SocketLookup::Assign(std::vector<SocketEntry> sockets) {
  sockets_ = std::move(sockets);
  connected_.clear();
  bound_.clear();
  wildcard_.clear();
  connected_.reserve(sockets_.size());
  for (std::uint32_t i = 0; i < sockets_.size(); ++i) {
    const SocketEntry& socket = sockets_[i];
    // A socket no process holds (TCP's time-wait) is no one's.
    if (socket.inode == 0) continue;
    if (!IsUnspecified(socket.remote) || socket.remotePort != 0) {
      connected_.emplace(
          Key{socket.protocol, socket.localPort, socket.remotePort, socket.local, socket.remote},
          i);
    } else if (!IsUnspecified(socket.local)) {
      bound_.emplace(Key{socket.protocol, socket.localPort, 0, socket.local, {}}, i);
    } else {
      auto bind = [&](bool ipv4) {
        const auto [at, added] =
            wildcard_.emplace(WildcardKey(socket.protocol, socket.localPort, ipv4), i);
        // For IPv4, an IPv4 socket on the port goes before a dual-stack one.
        if (!added && ipv4 && sockets_[at->second].ipv6Socket && !socket.ipv6Socket) at->second = i;
      };
      if (!socket.ipv6Socket) {
        bind(true);
      } else {
        bind(false);
        if (!socket.ipv6Only) bind(true);
      }
    }
  }
}

const SocketEntry* SocketLookup::FindEnd(int step, const Ipv6Address& local,
                                         std::uint16_t localPort, const Ipv6Address& remote,
                                         std::uint16_t remotePort, std::uint8_t protocol) const {
  switch (step) {
    case 0: {
      const auto found = connected_.find(Key{protocol, localPort, remotePort, local, remote});
      return found == connected_.end() ? nullptr : &sockets_[found->second];
    }
    case 1: {
      const auto found = bound_.find(Key{protocol, localPort, 0, local, {}});
      return found == bound_.end() ? nullptr : &sockets_[found->second];
    }
    default: {
      const auto found = wildcard_.find(WildcardKey(protocol, localPort, IsMappedIpv4(local)));
      return found == wildcard_.end() ? nullptr : &sockets_[found->second];
    }
  }
}

const SocketEntry* SocketLookup::Find(const Flow& flow, FlowEnds ends, bool* exact) const {
  if (exact) *exact = false;
  const bool sourceMayBeOwn = ends != FlowEnds::kDestinationOwn;
  const bool destinationMayBeOwn = ends != FlowEnds::kSourceOwn;
  for (int step = 0; step < 3; ++step) {
    const SocketEntry* found = nullptr;
    if (sourceMayBeOwn) {
      found = FindEnd(step, flow.source, flow.sourcePort, flow.destination, flow.destinationPort,
                      flow.protocol);
    }
    if (!found && destinationMayBeOwn) {
      found = FindEnd(step, flow.destination, flow.destinationPort, flow.source, flow.sourcePort,
                      flow.protocol);
    }
    if (found) {
      if (exact) *exact = step == 0;
      return found;
    }
  }
  return nullptr;
}

}  // namespace tarvelin
