// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvelin {

// Link-layer types of captured frames, as libpcap reports them (DLT values).
namespace link_type {
inline constexpr int kNull = 0;  // BSD loopback: 4-byte address family, writer's byte order
inline constexpr int kEthernet = 1;
inline constexpr int kPpp = 9;
inline constexpr int kRaw = 12;           // raw IP (the value on most systems)
inline constexpr int kRawOpenBsd = 14;    // raw IP (the value on OpenBSD)
inline constexpr int kPppSerial = 50;     // PPP in HDLC-like framing
inline constexpr int kRawLinkType = 101;  // raw IP as stored in capture files
inline constexpr int kCiscoHdlc = 104;
inline constexpr int kLoop = 108;       // BSD loopback: 4-byte address family, network byte order
inline constexpr int kLinuxSll = 113;   // Linux cooked capture
inline constexpr int kIpv4 = 228;       // raw IPv4
inline constexpr int kLinuxSll2 = 276;  // Linux cooked capture, version 2
}  // namespace link_type

// Every link type StripLinkLayer knows. Where two values stand for one kind of
// frame (raw IP: 101 and 12), the value capture files carry comes first.
inline constexpr std::array<int, 12> kSupportedLinkTypes = {
    link_type::kNull, link_type::kEthernet,   link_type::kPpp,       link_type::kRawLinkType,
    link_type::kRaw,  link_type::kRawOpenBsd, link_type::kPppSerial, link_type::kCiscoHdlc,
    link_type::kLoop, link_type::kLinuxSll,   link_type::kIpv4,      link_type::kLinuxSll2};

// Largest IPv4 datagram.
inline constexpr std::size_t kMaxDatagram = 65535;

// Whether StripLinkLayer knows frames of this link type.
bool IsSupportedLinkType(int linkType);

// The IPv4 datagram carried by `frame` (the bytes of one captured frame of the
// given link type), or an empty span when the frame carries no IPv4 datagram.
// Ethernet and Linux cooked frames may carry any number of 802.1Q/802.1ad tags
// and MPLS labels before the datagram. Link-layer padding is cut off: when more
// bytes follow the IP header than its total length field (at least 20) says,
// the datagram ends there; otherwise it is every byte captured, at most 65,535.
std::span<const std::uint8_t> StripLinkLayer(int linkType, std::span<const std::uint8_t> frame);

}  // namespace tarvelin
