// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// IPv4 datagrams for tests and benchmarks, built from named fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <arpa/inet.h>

namespace tarvelin::test {

using Address = std::array<std::uint8_t, 4>;

// The four octets of a dotted address ("10.0.0.1"); 0.0.0.0 when it is not one.
inline Address Octets(const std::string& dotted) {
  Address octets{};
  in_addr address{};
  if (inet_pton(AF_INET, dotted.c_str(), &address) == 1) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
    std::copy(bytes, bytes + 4, octets.begin());
  }
  return octets;
}

struct DatagramFields {
  std::size_t size = 0;  // total length; at least the headers written
  Address source{10, 0, 0, 1};
  Address dest{10, 0, 0, 2};
  std::uint8_t protocol = 17;
  std::uint8_t ttl = 64;
  std::uint16_t id = 0x1234;
  std::uint16_t flagsAndOffset = 0x4000;  // don't fragment
  std::uint16_t checksum = 0;             // written as it is, not computed
  // A TCP (20 bytes) or UDP (8 bytes) header after the IP header, for
  // protocols 6 and 17; when false the payload starts right after the IP header.
  bool transportHeader = true;
  std::uint16_t sourcePort = 12345;
  std::uint16_t destPort = 80;
  std::uint8_t tcpFlags = 0x18;  // PSH ACK
  // The byte at each offset past the headers.
  std::function<std::uint8_t(std::size_t offset)> payload = [](std::size_t) { return 0; };
};

inline void Put16(std::vector<std::uint8_t>& d, std::size_t at, std::uint16_t value) {
  d[at] = static_cast<std::uint8_t>(value >> 8);
  d[at + 1] = static_cast<std::uint8_t>(value);
}

inline std::size_t TransportHeaderSize(const DatagramFields& f) {
  if (!f.transportHeader) return 0;
  return f.protocol == 6 ? 20 : f.protocol == 17 ? 8 : 0;
}

inline std::vector<std::uint8_t> BuildDatagram(const DatagramFields& f) {
  const std::size_t headers = 20 + TransportHeaderSize(f);
  const std::size_t size = std::max(f.size, headers);
  std::vector<std::uint8_t> d(size, 0);
  d[0] = 0x45;
  Put16(d, 2, static_cast<std::uint16_t>(size));
  Put16(d, 4, f.id);
  Put16(d, 6, f.flagsAndOffset);
  d[8] = f.ttl;
  d[9] = f.protocol;
  Put16(d, 10, f.checksum);
  std::copy(f.source.begin(), f.source.end(), d.begin() + 12);
  std::copy(f.dest.begin(), f.dest.end(), d.begin() + 16);
  if (headers > 20) {
    Put16(d, 20, f.sourcePort);
    Put16(d, 22, f.destPort);
    if (f.protocol == 6) {
      d[32] = 0x50;  // data offset: 5 words
      d[33] = f.tcpFlags;
    } else {
      Put16(d, 24, static_cast<std::uint16_t>(size - 20));
    }
  }
  for (std::size_t i = headers; i < size; ++i) d[i] = f.payload(i);
  return d;
}

// An Ethernet frame carrying `payload` under `etherType` (IPv4 unless told).
inline std::vector<std::uint8_t> EthernetFrame(const std::vector<std::uint8_t>& payload,
                                               std::uint16_t etherType = 0x0800) {
  std::vector<std::uint8_t> frame(14 + payload.size());
  const std::uint8_t header[14] = {2,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1,
                                   2,
                                   0,
                                   0,
                                   0,
                                   0,
                                   2,
                                   static_cast<std::uint8_t>(etherType >> 8),
                                   static_cast<std::uint8_t>(etherType)};
  std::copy(std::begin(header), std::end(header), frame.begin());
  std::copy(payload.begin(), payload.end(), frame.begin() + 14);
  return frame;
}

// An IPv6 datagram from 2001:db8::`source` to 2001:db8::`dest`, hop limit 64:
// a UDP header (port 5353 to 53) and `payload` bytes of 'b' (protocol 17), or
// an ICMPv6 echo request (58) of as many bytes after its 8-byte header.
inline std::vector<std::uint8_t> BuildDatagram6(std::uint8_t protocol, std::uint8_t source,
                                                std::uint8_t dest, std::size_t payload) {
  const std::size_t upper = 8 + payload;
  std::vector<std::uint8_t> d(40 + upper, 0x62);
  d[0] = 0x60;
  d[1] = d[2] = d[3] = 0;
  Put16(d, 4, static_cast<std::uint16_t>(upper));
  d[6] = protocol;
  d[7] = 64;
  for (const std::size_t at : {std::size_t{8}, std::size_t{24}}) {
    const std::uint8_t address[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0, 0, 0, at == 8 ? source : dest};
    std::copy(std::begin(address), std::end(address), d.begin() + static_cast<long>(at));
  }
  if (protocol == 17) {
    Put16(d, 40, 5353);
    Put16(d, 42, 53);
    Put16(d, 44, static_cast<std::uint16_t>(upper));
  } else {
    d[40] = 128;  // echo request
    d[41] = 0;
  }
  return d;
}

}  // namespace tarvelin::test
