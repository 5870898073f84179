// The sender and the sink of live_flood.sh.
//
//   tarvelin_veth_flood send TO PORT COUNT SIZE RATE
//       sends COUNT UDP datagrams of SIZE payload bytes to TO:PORT, RATE a
//       second (0: as fast as one sender can), and says how long it took
//   tarvelin_veth_flood sink ADDRESS PORT
//       takes datagrams at ADDRESS:PORT until killed, so that none is answered
//       with port unreachable

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Address(const char* dotted, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, dotted, &a.sin_addr);
  return a;
}

int Send(const char* to, int port, long count, long size, long rate) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const auto target = Address(to, port);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    std::perror("tarvelin_veth_flood");
    return 1;
  }
  const std::string payload(static_cast<std::size_t>(size), 'f');
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long sent = 0;
  for (long i = 0; i < count; ++i) {
    if (rate > 0 && i % 64 == 0) {
      // Datagram i is due i / rate seconds after the start.
      const auto due = start + std::chrono::nanoseconds(i * 1000000000LL / rate);
      while (Clock::now() < due) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // A full queue in the sender's own kernel is waited for, not counted as sent.
    while (send(fd, payload.data(), payload.size(), 0) != size) {
      if (errno != ENOBUFS && errno != EAGAIN) {
        std::perror("tarvelin_veth_flood: send");
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ++sent;
  }
  const std::chrono::duration<double> took = Clock::now() - start;
  std::printf("%ld datagrams of %ld bytes sent in %.3f s (%.0f/s)\n", sent, size + 28, took.count(),
              sent / took.count());
  close(fd);
  return 0;
}

int Sink(const char* address, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const auto at = Address(address, port);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    std::perror("tarvelin_veth_flood: sink");
    return 1;
  }
  char buffer[2048];
  for (;;) {
    if (recv(fd, buffer, sizeof buffer, 0) < 0 && errno != EINTR) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "send") == 0) {
    return Send(argv[2], std::atoi(argv[3]), std::atol(argv[4]), std::atol(argv[5]),
                std::atol(argv[6]));
  }
  if (argc == 4 && std::strcmp(argv[1], "sink") == 0) return Sink(argv[2], std::atoi(argv[3]));
  std::fputs(
      "usage: tarvelin_veth_flood send TO PORT COUNT SIZE RATE\n"
      "       tarvelin_veth_flood sink ADDRESS PORT\n",
      stderr);
  return 2;
}
