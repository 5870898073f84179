// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/link_layer.h"

#include <algorithm>

namespace tarvelin {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherIpv6 = 0x86DD;
constexpr std::uint16_t kEtherVlan = 0x8100;     // 802.1Q
constexpr std::uint16_t kEtherQinQ = 0x88A8;     // 802.1ad
constexpr std::uint16_t kEtherQinQOld = 0x9100;  // pre-standard double tagging
constexpr std::uint16_t kEtherMpls = 0x8847;
constexpr std::uint16_t kEtherMplsMulticast = 0x8848;

constexpr std::uint16_t kPppIpv4 = 0x0021;
constexpr std::uint16_t kPppIpv6 = 0x0057;
constexpr std::uint16_t kPppMpls = 0x0281;
constexpr std::uint16_t kPppMplsMulticast = 0x0283;

std::uint16_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The IPv4 datagram at the start of `bytes`, without link-layer padding.
Bytes Ipv4(Bytes bytes) {
  if (bytes.empty() || (bytes[0] >> 4) != 4) return {};
  std::size_t length = std::min(bytes.size(), kMaxDatagram);
  if (bytes.size() >= 4) {
    const std::size_t totalLength = Read16(bytes.data() + 2);
    if (totalLength >= 20 && totalLength < length) length = totalLength;
  }
  return bytes.first(length);
}

// The IPv6 datagram at the start of `bytes`, without link-layer padding. A
// payload length of 0 (a jumbogram's) keeps every byte.
Bytes Ipv6(Bytes bytes) {
  if (bytes.empty() || (bytes[0] >> 4) != 6) return {};
  std::size_t length = std::min(bytes.size(), kMaxDatagram);
  if (bytes.size() >= 6) {
    const std::size_t payloadLength = Read16(bytes.data() + 4);
    if (payloadLength != 0 && 40 + payloadLength < length) length = 40 + payloadLength;
  }
  return bytes.first(length);
}

// The IPv4 or IPv6 datagram at the start of `bytes`, by its version.
Bytes Ip(Bytes bytes) {
  if (bytes.empty()) return {};
  switch (bytes[0] >> 4) {
    case 4:
      return Ipv4(bytes);
    case 6:
      return Ipv6(bytes);
    default:
      return {};
  }
}

// Skips MPLS labels up to the one marked bottom of stack; what follows is IPv4,
// IPv6 or nothing.
Bytes AfterMpls(Bytes bytes) {
  while (bytes.size() >= 4) {
    const bool bottom = (bytes[2] & 1) != 0;
    bytes = bytes.subspan(4);
    if (bottom) return Ip(bytes);
  }
  return {};
}

// `type` is the EtherType of `payload`; VLAN tags carry the next type in their last two bytes.
Bytes ByEtherType(std::uint16_t type, Bytes payload) {
  while (type == kEtherVlan || type == kEtherQinQ || type == kEtherQinQOld) {
    if (payload.size() < 4) return {};
    type = Read16(payload.data() + 2);
    payload = payload.subspan(4);
  }
  if (type == kEtherIpv4) return Ipv4(payload);
  if (type == kEtherIpv6) return Ipv6(payload);
  if (type == kEtherMpls || type == kEtherMplsMulticast) return AfterMpls(payload);
  return {};
}

Bytes Ppp(Bytes frame) {
  if (frame.size() >= 2 && frame[0] == 0xFF && frame[1] == 0x03) frame = frame.subspan(2);
  if (frame.empty()) return {};
  std::uint16_t protocol;
  if (frame[0] & 1) {  // compressed one-byte protocol field
    protocol = frame[0];
    frame = frame.subspan(1);
  } else {
    if (frame.size() < 2) return {};
    protocol = Read16(frame.data());
    frame = frame.subspan(2);
  }
  if (protocol == kPppIpv4) return Ipv4(frame);
  if (protocol == kPppIpv6) return Ipv6(frame);
  if (protocol == kPppMpls || protocol == kPppMplsMulticast) return AfterMpls(frame);
  return {};
}

Bytes Loopback(Bytes frame) {
  if (frame.size() < 4) return {};
  // The address family in either byte order: AF_INET is 2 on every system that
  // writes these frames, AF_INET6 is 24, 28 or 30 depending on the system.
  std::uint8_t family;
  if (frame[1] == 0 && frame[2] == 0 && frame[3] == 0) {
    family = frame[0];
  } else if (frame[0] == 0 && frame[1] == 0 && frame[2] == 0) {
    family = frame[3];
  } else {
    return {};
  }
  if (family == 2) return Ipv4(frame.subspan(4));
  if (family == 24 || family == 28 || family == 30) return Ipv6(frame.subspan(4));
  return {};
}

}  // namespace

bool IsSupportedLinkType(int linkType) {
  return std::find(kSupportedLinkTypes.begin(), kSupportedLinkTypes.end(), linkType) !=
         kSupportedLinkTypes.end();
}

std::span<const std::uint8_t> StripLinkLayer(int linkType, std::span<const std::uint8_t> frame) {
  switch (linkType) {
    case link_type::kEthernet:
      if (frame.size() < 14) return {};
      return ByEtherType(Read16(frame.data() + 12), frame.subspan(14));
    case link_type::kLinuxSll:
      if (frame.size() < 16) return {};
      return ByEtherType(Read16(frame.data() + 14), frame.subspan(16));
    case link_type::kLinuxSll2:
      if (frame.size() < 20) return {};
      return ByEtherType(Read16(frame.data()), frame.subspan(20));
    case link_type::kRaw:
    case link_type::kRawOpenBsd:
    case link_type::kRawLinkType:
      return Ip(frame);
    case link_type::kIpv4:
      return Ipv4(frame);
    case link_type::kIpv6:
      return Ipv6(frame);
    case link_type::kNull:
    case link_type::kLoop:
      return Loopback(frame);
    case link_type::kPpp:
    case link_type::kPppSerial:
      return Ppp(frame);
    case link_type::kCiscoHdlc:
      if (frame.size() < 4) return {};
      return ByEtherType(Read16(frame.data() + 2), frame.subspan(4));
    default:
      return {};
  }
}

}  // namespace tarvelin
