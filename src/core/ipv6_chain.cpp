// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/ipv6_chain.h"

namespace tarvelin {

using namespace next_header;

bool IsExtensionHeader(int next) {
  switch (next) {
    case kHopByHop:
    case kRouting:
    case kFragment:
    case kDestinationOptions:
    case kAuthentication:
    case kMobility:
    case kHip:
    case kShim6:
      return true;
    default:
      return false;
  }
}

Ipv6Chain WalkChain(const std::uint8_t* ip, std::size_t length) {
  Ipv6Chain chain;
  int next = ip[6];
  std::size_t at = kIpv6HeaderSize;
  while (chain.count < kMaxExtensionHeaders && IsExtensionHeader(next)) {
    chain.extensions[static_cast<std::size_t>(chain.count++)] = static_cast<std::uint8_t>(next);
    if (at + 8 > length) {  // every extension header takes 8 bytes or more
      chain.cutShort = true;
      break;
    }
    const std::size_t size = next == kFragment         ? 8
                             : next == kAuthentication ? (std::size_t{ip[at + 1]} + 2) * 4
                                                       : (std::size_t{ip[at + 1]} + 1) * 8;
    if (at + size > length) {
      chain.cutShort = true;
      break;
    }
    const int header = next;
    next = ip[at];
    // What follows a fragment that is not the first is data, not a header.
    if (header == kFragment && (((ip[at + 2] << 8) | ip[at + 3]) & 0xFFF8) != 0) {
      chain.firstFragment = false;
      at += size;
      break;
    }
    at += size;
  }
  chain.upper = next;
  chain.upperAt = at;
  return chain;
}

}  // namespace tarvelin
