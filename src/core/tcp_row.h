// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <vector>

#include "core/ip_address.h"

namespace tarvelin {

// One TCP endpoint of the computer, IPv4 or IPv6.
struct TcpRow {
  std::uint32_t state = 0;       // state number 1..12 of the connection list, 0 when unknown
  std::uint32_t localAddr = 0;   // IPv4 address, network byte order
  std::uint16_t localPort = 0;   // host byte order
  std::uint32_t remoteAddr = 0;  // IPv4 address, network byte order
  std::uint16_t remotePort = 0;  // host byte order
  int pid = 0;                   // owning process, 0 when none is known
  // An IPv6 endpoint (neither address IPv4-mapped) holds its addresses here;
  // localAddr and remoteAddr stay 0.
  bool ipv6 = false;
  Ipv6Address localAddr6{};
  Ipv6Address remoteAddr6{};
};

struct TcpTable {
  enum class Status {
    kOk,                // rows hold the table
    kInvalidParameter,  // the query itself was malformed
    kFailed,            // the table could not be read; rows is empty
  };
  Status status = Status::kOk;
  std::vector<TcpRow> rows;
};

}  // namespace tarvelin
