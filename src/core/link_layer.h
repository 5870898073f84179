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
inline constexpr int kIpv6 = 229;       // raw IPv6
inline constexpr int kLinuxSll2 = 276;  // Linux cooked capture, version 2
}  // namespace link_type

// Every link type StripLinkLayer knows. Where two values stand for one kind of
// frame (raw IP: 101 and 12), the value capture files carry comes first.
inline constexpr std::array<int, 13> kSupportedLinkTypes = {
    link_type::kNull,     link_type::kEthernet,   link_type::kPpp,       link_type::kRawLinkType,
    link_type::kRaw,      link_type::kRawOpenBsd, link_type::kPppSerial, link_type::kCiscoHdlc,
    link_type::kLoop,     link_type::kLinuxSll,   link_type::kIpv4,      link_type::kIpv6,
    link_type::kLinuxSll2};

// Most bytes of a datagram passed on: the largest IPv4 datagram, and the
// largest IPv6 datagram but a jumbogram.
inline constexpr std::size_t kMaxDatagram = 65535;

// Whether StripLinkLayer knows frames of this link type.
bool IsSupportedLinkType(int linkType);

// The IPv4 or IPv6 datagram carried by `frame` (the bytes of one captured
// frame of the given link type), or an empty span when the frame carries
// neither; callers tell the two apart by the version, `datagram[0] >> 4`.
// Where the link layer names the protocol (EtherType, PPP protocol, loopback
// address family), the datagram's version must agree with it; raw IP frames
// and what follows an MPLS label stack go by the version alone, but link type
// 228 is IPv4 only and 229 IPv6 only. Ethernet, Linux cooked and Cisco HDLC
// frames may carry any number of 802.1Q/802.1ad tags and MPLS labels before
// the datagram. Link-layer padding is cut off: when more bytes follow than the
// IPv4 total length field (at least 20) or 40 plus the IPv6 payload length
// field (not 0, which a jumbogram carries) says, the datagram ends there;
// otherwise it is every byte captured, at most 65,535.
std::span<const std::uint8_t> StripLinkLayer(int linkType, std::span<const std::uint8_t> frame);

}  // namespace tarvelin
