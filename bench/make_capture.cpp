// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the deterministic benchmark capture: COUNT Ethernet frames, each with
// one IPv4 datagram (TCP, UDP or ICMP); 40% of 40-80 bytes, 30% of 500-600,
// 30% of 1400-1500. Usage: make_capture FILE [COUNT]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [COUNT]\n", argv[0]);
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
    frame.assign(14 + size, 0);
    const std::uint8_t ethernet[14] = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2, 0x08, 0x00};
    std::copy(std::begin(ethernet), std::end(ethernet), frame.begin());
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
    Put32(f, 1700000000 + static_cast<std::uint32_t>(n / 1000));
    Put32(f, static_cast<std::uint32_t>(n % 1000) * 1000);
    Put32(f, static_cast<std::uint32_t>(frame.size()));
    Put32(f, static_cast<std::uint32_t>(frame.size()));
    std::fwrite(frame.data(), 1, frame.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
