// SPDX-License-Identifier: GPL-2.0-or-later
// Sends COUNT UDP datagrams of SIZE payload bytes from 127.88.0.1 to
// 127.88.0.2:PORT as fast as one sender can (with RATE, RATE a second), on
// loopback only; with EVERY, every EVERY-th of them goes to PORT + 1 instead. A socket bound at
// each destination takes them (and drops what it has no room for), so no port-unreachable replies
// add to the traffic.
//
//   tarvelin_udp_flood COUNT [SIZE] [PORT] [EVERY] [RATE]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tarvelin_udp_flood COUNT [SIZE] [PORT] [EVERY] [RATE]\n", stderr);
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  const long size = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 64;
  const int port = argc > 3 ? std::atoi(argv[3]) : 47000;
  const long every = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0;
  const long rate = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 0;
  if (count <= 0 || size < 0 || size > 1400 || port <= 0 || port >= 65535 || every < 0 ||
      rate < 0) {
    return 2;
  }

  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, "127.88.0.1", &from.sin_addr);
  inet_pton(AF_INET, "127.88.0.2", &to.sin_addr);
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  sockaddr_in other = to;
  other.sin_port = htons(static_cast<std::uint16_t>(port + 1));

  const int sink = socket(AF_INET, SOCK_DGRAM, 0);
  const int otherSink = socket(AF_INET, SOCK_DGRAM, 0);
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  if (sink < 0 || otherSink < 0 || sender < 0 ||
      bind(sink, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
      (every > 0 && bind(otherSink, reinterpret_cast<sockaddr*>(&other), sizeof other) != 0) ||
      bind(sender, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(sender, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    std::perror("tarvelin_udp_flood");
    return 1;
  }
  const std::string payload(static_cast<std::size_t>(size), 'f');
  long sent = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 1; i <= count; ++i) {
    // Paced in steps of a hundredth of the rate.
    if (rate > 0 && i % std::max(1L, rate / 100) == 1) {
      std::this_thread::sleep_until(start + std::chrono::microseconds((i - 1) * 1000000 / rate));
    }
    const ssize_t n = every > 0 && i % every == 0
                          ? sendto(sender, payload.data(), payload.size(), 0,
                                   reinterpret_cast<sockaddr*>(&other), sizeof other)
                          : send(sender, payload.data(), payload.size(), 0);
    if (n == size) ++sent;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%ld datagrams sent in %.3f s\n", sent, took.count());
  close(sender);
  close(otherSink);
  close(sink);
  return sent == count ? 0 : 1;
}
