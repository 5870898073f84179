// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvelin {

// The values of an IPv6 header's next-header field that Tarvelin names.
namespace next_header {
inline constexpr int kHopByHop = 0;
inline constexpr int kTcp = 6;
inline constexpr int kUdp = 17;
inline constexpr int kRouting = 43;
inline constexpr int kFragment = 44;
inline constexpr int kEsp = 50;
inline constexpr int kAuthentication = 51;
inline constexpr int kIcmpv6 = 58;
inline constexpr int kNoNextHeader = 59;
inline constexpr int kDestinationOptions = 60;
inline constexpr int kMobility = 135;
inline constexpr int kHip = 139;
inline constexpr int kShim6 = 140;
}  // namespace next_header

inline constexpr std::size_t kIpv6HeaderSize = 40;
// Bounds the walk of the chain; each extension header takes 8 bytes or more.
inline constexpr int kMaxExtensionHeaders = 64;

// Whether `next` names an extension header, which another header follows.
bool IsExtensionHeader(int next);

// The headers that follow an IPv6 header, as far as the captured bytes show them.
struct Ipv6Chain {
  std::array<std::uint8_t, kMaxExtensionHeaders> extensions{};  // in order
  int count = 0;
  int upper = 0;              // the next header value the walk stopped at
  std::size_t upperAt = 0;    // where that header starts
  bool firstFragment = true;  // no fragment header with a nonzero offset
  bool cutShort = false;      // an extension header runs past the captured bytes
};

// Walks the chain of the IPv6 datagram of `length` (40 or more) captured
// bytes at `ip`, reading nothing past them.
Ipv6Chain WalkChain(const std::uint8_t* ip, std::size_t length);

}  // namespace tarvelin
