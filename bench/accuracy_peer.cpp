// SPDX-License-Identifier: GPL-2.0-or-later
// The programs whose datagrams process_accuracy names: it runs copies of this
// one under names of their own, in one of three roles.
//
//   tarvelin_accuracy_peer server ADDRESS
//     A TCP listener and a UDP socket on ADDRESS (ports chosen by the system),
//     printed as "ports TCP UDP"; each connection's lines and each UDP datagram
//     are echoed, until standard input closes.
//   tarvelin_accuracy_peer client LIFETIME_MS SECONDS LINK:ADDRESS:TCP:UDP...
//     For each target, TCP connections that live LIFETIME_MS each (an
//     exchange every tenth of it, or every 100 ms if more), one after the other, and UDP exchanges
//     (one connected socket a second, an exchange every 50 ms), started during SECONDS. Each
//     socket's local port is printed, once connected, as "tcp LINK PORT" or "udp LINK PORT".
//   tarvelin_accuracy_peer flood PAIRS
//     PAIRS pairs of UDP sockets on 127.0.0.1, each connected to the other;
//     prints "ready", then sends one-byte datagrams from every socket of the
//     pairs in turn (eight at a time) until standard input closes, and prints "sent COUNT".
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::mutex gOutput;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tarvelin_accuracy_peer: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

void Say(const std::string& line) {
  std::lock_guard lock(gOutput);
  if (std::fputs((line + "\n").c_str(), stdout) < 0 || std::fflush(stdout) != 0) Fail("stdout");
}

sockaddr_in Address(const char* dotted, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, dotted, &address.sin_addr) != 1) {
    errno = EINVAL;
    Fail(dotted);
  }
  return address;
}

int LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) Fail("getsockname");
  return ntohs(address.sin_port);
}

// Waits until standard input closes.
void AwaitStdinEnd() {
  char buffer[256];
  while (true) {
    const ssize_t got = read(0, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
  }
}

bool StdinEnded() {
  pollfd poll{0, POLLIN, 0};
  if (::poll(&poll, 1, 0) <= 0) return false;
  char buffer[256];
  return read(0, buffer, sizeof buffer) <= 0;
}

int Server(const char* dotted) {
  const sockaddr_in address = Address(dotted, 0);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (listener < 0 || udp < 0) Fail("socket");
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      bind(udp, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Fail("bind");
  }
  if (listen(listener, 128) != 0) Fail("listen");
  std::thread([listener] {
    while (true) {
      const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        Fail("accept");
      }
      std::thread([connection] {
        char buffer[512];
        ssize_t got;
        while ((got = read(connection, buffer, sizeof buffer)) > 0) {
          if (write(connection, buffer, static_cast<std::size_t>(got)) != got) break;
        }
        close(connection);
      }).detach();
    }
  }).detach();
  std::thread([udp] {
    char buffer[512];
    while (true) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          recvfrom(udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) {
        if (errno == EINTR) continue;
        Fail("recvfrom");
      }
      sendto(udp, buffer, static_cast<std::size_t>(got), 0, reinterpret_cast<sockaddr*>(&from),
             length);
    }
  }).detach();
  Say("ports " + std::to_string(LocalPort(listener)) + " " + std::to_string(LocalPort(udp)));
  AwaitStdinEnd();
  return 0;
}

struct Target {
  std::string link;
  std::string address;
  int tcpPort = 0;
  int udpPort = 0;
};

// One exchange: `message` out, as much back (within `wait`).
bool Exchange(int fd, const char* message, std::size_t length, milliseconds wait) {
  if (send(fd, message, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) return false;
  std::size_t back = 0;
  char buffer[512];
  const auto until = Clock::now() + wait;
  while (back < length) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    pollfd poll{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&poll, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    back += static_cast<std::size_t>(got);
  }
  return true;
}

void TcpConnections(const Target& target, milliseconds lifetime, Clock::time_point end) {
  const sockaddr_in server = Address(target.address.c_str(), target.tcpPort);
  // Ten exchanges at least, one every 100 ms at most.
  const int exchanges = static_cast<int>(std::max<long>(10, lifetime.count() / 100));
  const milliseconds step = lifetime / exchanges;
  bool first = true;
  while (first || Clock::now() + lifetime <= end) {
    first = false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket");
    if (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
      Fail("connect");
    }
    Say("tcp " + target.link + " " + std::to_string(LocalPort(fd)));
    const auto start = Clock::now();
    for (int i = 0; i < exchanges; ++i) {
      Exchange(fd, "exchange\n", 9, step);
      std::this_thread::sleep_until(start + step * (i + 1));
    }
    close(fd);
  }
}

void UdpExchanges(const Target& target, Clock::time_point end) {
  const sockaddr_in server = Address(target.address.c_str(), target.udpPort);
  while (Clock::now() < end) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket");
    if (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
      Fail("connect");
    }
    Say("udp " + target.link + " " + std::to_string(LocalPort(fd)));
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i) {
      Exchange(fd, "datagram", 8, milliseconds(50));
      std::this_thread::sleep_until(start + milliseconds(50) * (i + 1));
    }
    close(fd);
  }
}

int Client(int argc, char** argv) {
  const milliseconds lifetime(std::atol(argv[2]));
  const auto end = Clock::now() + std::chrono::seconds(std::atol(argv[3]));
  std::vector<Target> targets;
  for (int i = 4; i < argc; ++i) {
    Target target;
    char link[32];
    char address[64];
    if (std::sscanf(argv[i], "%31[^:]:%63[^:]:%d:%d", link, address, &target.tcpPort,
                    &target.udpPort) != 4) {
      errno = EINVAL;
      Fail(argv[i]);
    }
    target.link = link;
    target.address = address;
    targets.push_back(target);
  }
  std::vector<std::thread> threads;
  for (const Target& target : targets) {
    threads.emplace_back(TcpConnections, std::cref(target), lifetime, end);
    threads.emplace_back(UdpExchanges, std::cref(target), end);
  }
  for (std::thread& thread : threads) thread.join();
  return 0;
}

int Flood(long pairs) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) Fail("getrlimit");
  const rlim_t needed = static_cast<rlim_t>(2 * pairs + 64);
  if (limit.rlim_cur < needed) {
    limit.rlim_cur = needed;
    if (limit.rlim_max < needed) limit.rlim_max = needed;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) Fail("setrlimit");
  }
  std::vector<int> sockets;
  const sockaddr_in loopback = Address("127.0.0.1", 0);
  for (long i = 0; i < 2 * pairs; ++i) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback) != 0) {
      Fail("socket");
    }
    sockets.push_back(fd);
  }
  for (long i = 0; i < pairs; ++i) {
    const int a = sockets[2 * i];
    const int b = sockets[2 * i + 1];
    const sockaddr_in toA = Address("127.0.0.1", LocalPort(a));
    const sockaddr_in toB = Address("127.0.0.1", LocalPort(b));
    if (connect(a, reinterpret_cast<const sockaddr*>(&toB), sizeof toB) != 0 ||
        connect(b, reinterpret_cast<const sockaddr*>(&toA), sizeof toA) != 0) {
      Fail("connect");
    }
  }
  Say("ready");
  // A few datagrams from each socket in turn, in one call each.
  constexpr int kBatch = 8;
  char byte = 'x';
  iovec vector{&byte, 1};
  mmsghdr messages[kBatch] = {};
  for (mmsghdr& message : messages) {
    message.msg_hdr.msg_iov = &vector;
    message.msg_hdr.msg_iovlen = 1;
  }
  long long sent = 0;
  while (!StdinEnded()) {
    for (const int fd : sockets) {
      const int count = sendmmsg(fd, messages, kBatch, MSG_DONTWAIT);
      if (count > 0) sent += count;
    }
  }
  Say("sent " + std::to_string(sent));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "server") == 0) return Server(argv[2]);
  if (argc >= 5 && std::strcmp(argv[1], "client") == 0) return Client(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "flood") == 0) return Flood(std::atol(argv[2]));
  std::fputs(
      "usage: tarvelin_accuracy_peer server ADDRESS | client LIFETIME_MS SECONDS "
      "LINK:ADDRESS:TCP:UDP... | flood PAIRS\n",
      stderr);
  return 2;
}
