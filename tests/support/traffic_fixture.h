// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// A small capture for the traffic statistics: each datagram's captured bytes,
// capture time and program. Its totals are written out where it is used.

#include <cstdint>
#include <string>
#include <vector>

#include "support/datagram.h"

namespace tarvelin::test {

struct TrafficDatagram {
  std::vector<std::uint8_t> captured;
  std::uint32_t length;  // on the wire
  std::int64_t seconds;
  std::uint32_t microseconds;
  std::string process;
};

// Midnight of 15 November 2023 at UTC+3 (2023-11-14T21:00:00Z).
inline constexpr std::int64_t kTrafficMidnight = 1699995600;

// Seven datagrams around kTrafficMidnight, in this order in the file:
//   1 UDP 10.0.0.1:40000 -> 10.0.0.2:53, 60 bytes, midnight - 0.8 s, "dig (7)"
//   2 UDP 10.0.0.2:53 -> 10.0.0.1:40000, 100 bytes, midnight - 0.3 s, "dig (7)"
//   3 TCP 10.0.0.1:50000 -> 10.0.0.3:443, 1500 bytes of which 54 captured,
//     midnight, "curl (9)"
//   4 ICMP 10.0.0.3 -> 10.0.0.1, 46 bytes and 14 bytes of link padding
//     captured after them, midnight + 2.5 s
//   5 IPv6 2001:db8::1 -> 2001:db8::2, a hop-by-hop header, UDP 5353 -> 53,
//     68 bytes, midnight + 1 s (before the one above), "?"
//   6 UDP 10.0.0.9:5000 -> 10.0.0.9:5000 (to itself), 40 bytes, midnight + 2 s
//   7 a UDP fragment (offset 1480) 10.0.0.1 -> 10.0.0.2 whose payload starts
//     as ports 40000 and 53 would, 300 bytes, midnight - 1.1 s (the earliest)
inline std::vector<TrafficDatagram> TrafficFixture() {
  auto udp = [](Address from, Address to, std::uint16_t sourcePort, std::uint16_t destPort,
                std::size_t size) {
    return BuildDatagram(
        {.size = size, .source = from, .dest = to, .sourcePort = sourcePort, .destPort = destPort});
  };
  std::vector<TrafficDatagram> out;
  out.push_back({udp({10, 0, 0, 1}, {10, 0, 0, 2}, 40000, 53, 60), 60, kTrafficMidnight - 1, 200000,
                 "dig (7)"});
  out.push_back({udp({10, 0, 0, 2}, {10, 0, 0, 1}, 53, 40000, 100), 100, kTrafficMidnight - 1,
                 700000, "dig (7)"});
  auto tcp = BuildDatagram({.size = 1500,
                            .source = {10, 0, 0, 1},
                            .dest = {10, 0, 0, 3},
                            .protocol = 6,
                            .sourcePort = 50000,
                            .destPort = 443});
  tcp.resize(54);
  out.push_back({tcp, 1500, kTrafficMidnight, 0, "curl (9)"});
  auto icmp =
      BuildDatagram({.size = 46, .source = {10, 0, 0, 3}, .dest = {10, 0, 0, 1}, .protocol = 1});
  icmp.resize(60, 0);
  out.push_back({icmp, 60, kTrafficMidnight + 2, 500000, ""});
  auto v6 = BuildDatagram6(17, 1, 2, 12);
  v6[6] = 0;  // hop-by-hop, then UDP
  Put16(v6, 4, static_cast<std::uint16_t>(v6.size() - 40 + 8));
  const std::uint8_t hopByHop[8] = {17, 0, 1, 4, 0, 0, 0, 0};  // PadN
  v6.insert(v6.begin() + 40, std::begin(hopByHop), std::end(hopByHop));
  out.push_back({v6, 68, kTrafficMidnight + 1, 0, "?"});
  out.push_back(
      {udp({10, 0, 0, 9}, {10, 0, 0, 9}, 5000, 5000, 40), 40, kTrafficMidnight + 2, 0, ""});
  auto fragment = BuildDatagram({.size = 300,
                                 .source = {10, 0, 0, 1},
                                 .dest = {10, 0, 0, 2},
                                 .flagsAndOffset = 185,
                                 .sourcePort = 40000,
                                 .destPort = 53});
  out.push_back({fragment, 300, kTrafficMidnight - 2, 900000, ""});
  return out;
}

}  // namespace tarvelin::test
