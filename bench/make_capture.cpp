// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the deterministic benchmark capture: COUNT Ethernet frames, each with
// one IPv4 datagram (TCP, UDP or ICMP); 40% of 40-80 bytes, 30% of 500-600,
// 30% of 1400-1500. With --ipv6 every other datagram is IPv6 instead (TCP,
// UDP or ICMPv6 echo, of the same sizes but at least 60 bytes); without it the
// file is the same as it has always been. Usage: make_capture [--ipv6] FILE [COUNT]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::uint32_t state = 20240611;
std::uint32_t Next() {  // xorshift32: the same file on every machine
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}
std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
  return low + Next() % (high - low + 1);
}

void Put32(std::FILE* f, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}

// An Ethernet frame of `etherType` with room for a datagram of `size` bytes.
void StartFrame(std::vector<std::uint8_t>& frame, std::uint32_t size, std::uint8_t typeHigh,
                std::uint8_t typeLow) {
  frame.assign(14 + size, 0);
  const std::uint8_t ethernet[14] = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2, typeHigh, typeLow};
  std::copy(std::begin(ethernet), std::end(ethernet), frame.begin());
}

void WriteIpv4(std::vector<std::uint8_t>& frame, long n, std::uint32_t size,
               std::uint8_t protocol) {
  StartFrame(frame, size, 0x08, 0x00);
  std::uint8_t* ip = frame.data() + 14;
  const bool outgoing = Next() % 2 == 0;
  const std::uint8_t local[4] = {192, 168, 1, 20};
  const std::uint8_t remote[4] = {10, static_cast<std::uint8_t>(Next() % 4), 0,
                                  static_cast<std::uint8_t>(Next())};
  ip[0] = 0x45;
  ip[2] = static_cast<std::uint8_t>(size >> 8);
  ip[3] = static_cast<std::uint8_t>(size);
  ip[4] = static_cast<std::uint8_t>(n >> 8);
  ip[5] = static_cast<std::uint8_t>(n);
  ip[6] = 0x40;
  ip[8] = static_cast<std::uint8_t>(Between(32, 128));
  ip[9] = protocol;
  ip[10] = static_cast<std::uint8_t>(Next());
  ip[11] = static_cast<std::uint8_t>(Next());
  std::copy(local, local + 4, ip + (outgoing ? 12 : 16));
  std::copy(remote, remote + 4, ip + (outgoing ? 16 : 12));
  for (std::uint32_t i = 20; i < size; ++i) ip[i] = static_cast<std::uint8_t>(Next() >> 24);
  if (protocol == 6) {
    ip[32] = 0x50;
    ip[33] = 0x18;
  }
}

// 2001:db8:1::20 talking with 2001:db8:N::M; ICMP becomes ICMPv6.
void WriteIpv6(std::vector<std::uint8_t>& frame, std::uint32_t size, std::uint8_t protocol) {
  if (size < 60) size = 60;
  if (protocol == 1) protocol = 58;
  StartFrame(frame, size, 0x86, 0xDD);
  std::uint8_t* ip = frame.data() + 14;
  const bool outgoing = Next() % 2 == 0;
  const std::uint8_t local[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
  std::uint8_t remote[16] = {0x20, 0x01, 0x0D, 0xB8, 0, static_cast<std::uint8_t>(Next() % 4)};
  remote[15] = static_cast<std::uint8_t>(Next());
  const std::uint32_t flow = Next() & 0xFFFFF;
  ip[0] = 0x60;
  ip[1] = static_cast<std::uint8_t>(flow >> 16);
  ip[2] = static_cast<std::uint8_t>(flow >> 8);
  ip[3] = static_cast<std::uint8_t>(flow);
  ip[4] = static_cast<std::uint8_t>((size - 40) >> 8);
  ip[5] = static_cast<std::uint8_t>(size - 40);
  ip[6] = protocol;
  ip[7] = static_cast<std::uint8_t>(Between(32, 128));
  std::memcpy(ip + (outgoing ? 8 : 24), local, 16);
  std::memcpy(ip + (outgoing ? 24 : 8), remote, 16);
  for (std::uint32_t i = 40; i < size; ++i) ip[i] = static_cast<std::uint8_t>(Next() >> 24);
  if (protocol == 6) {
    ip[52] = 0x50;
    ip[53] = 0x18;
  } else if (protocol == 58) {
    ip[40] = outgoing ? 128 : 129;  // echo request, echo reply
    ip[41] = 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool ipv6 = argc > 1 && std::strcmp(argv[1], "--ipv6") == 0;
  if (ipv6) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_capture [--ipv6] FILE [COUNT]\n");
    return 2;
  }
  const long count = argc > 2 ? std::atol(argv[2]) : 200000;
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  Put32(f, 0xA1B2C3D4);
  Put32(f, 0x00040002);  // version 2.4
  Put32(f, 0);
  Put32(f, 0);
  Put32(f, 65535);
  Put32(f, 1);  // Ethernet

  std::vector<std::uint8_t> frame;
  for (long n = 0; n < count; ++n) {
    const std::uint32_t bucket = Next() % 10;
    const std::uint32_t size = bucket < 4   ? Between(40, 80)
                               : bucket < 7 ? Between(500, 600)
                                            : Between(1400, 1500);
    const std::uint8_t protocol = Next() % 8 == 0 ? 1 : Next() % 3 == 0 ? 17 : 6;
    if (ipv6 && n % 2 == 1) {
      WriteIpv6(frame, size, protocol);
    } else {
      WriteIpv4(frame, n, size, protocol);
    }
    Put32(f, 1700000000 + static_cast<std::uint32_t>(n / 1000));
    Put32(f, static_cast<std::uint32_t>(n % 1000) * 1000);
    Put32(f, static_cast<std::uint32_t>(frame.size()));
    Put32(f, static_cast<std::uint32_t>(frame.size()));
    std::fwrite(frame.data(), 1, frame.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
