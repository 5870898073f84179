// SPDX-License-Identifier: GPL-2.0-or-later
// Holds a number of TCP connections open on loopback (127.0.0.1, or ::1 when
// its third argument is 6) for the connection-table benchmark: one listener and both ends of each
// connection. Prints "ready ENDPOINTS" once they are all open, then waits until its standard input
// closes or the time limit passes, and closes them without leaving TIME_WAIT entries behind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr long kMaxConnections = 30000;

void Fail(const char* what) {
  std::fprintf(stderr, "open_connections: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

void RaiseFileLimit(rlim_t needed) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) Fail("getrlimit");
  if (limit.rlim_cur >= needed) return;
  rlimit raised = limit;
  raised.rlim_cur = needed;
  if (raised.rlim_max < needed) raised.rlim_max = needed;  // needs root
  if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
  errno = EMFILE;
  Fail("cannot raise the open-file limit; hold fewer connections per helper");
}

}  // namespace

int main(int argc, char** argv) {
  const long connections = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 300;
  const long family = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 4;
  if (connections < 1 || connections > kMaxConnections || seconds < 1 || seconds > 3600 ||
      (family != 4 && family != 6)) {
    std::fprintf(stderr, "usage: open_connections [CONNECTIONS 1..%ld] [SECONDS 1..3600] [4|6]\n",
                 kMaxConnections);
    return 2;
  }
  RaiseFileLimit(static_cast<rlim_t>(2 * connections + 64));

  // 127.0.0.1 or ::1.
  const int domain = family == 6 ? AF_INET6 : AF_INET;
  sockaddr_storage address{};
  socklen_t length = 0;
  if (domain == AF_INET6) {
    auto* address6 = reinterpret_cast<sockaddr_in6*>(&address);
    address6->sin6_family = AF_INET6;
    address6->sin6_addr = in6addr_loopback;
    length = sizeof *address6;
  } else {
    auto* address4 = reinterpret_cast<sockaddr_in*>(&address);
    address4->sin_family = AF_INET;
    address4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *address4;
  }
  const socklen_t addressLength = length;
  const int listener = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) Fail("socket");
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), addressLength) != 0) Fail("bind");
  if (listen(listener, 1024) != 0) Fail("listen");
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("getsockname");

  std::vector<int> sockets;
  sockets.reserve(static_cast<std::size_t>(2 * connections));
  const linger reset{1, 0};  // close with RST: no TIME_WAIT afterwards
  for (long i = 0; i < connections; ++i) {
    const int client = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0) Fail("socket");
    if (connect(client, reinterpret_cast<sockaddr*>(&address), addressLength) != 0) Fail("connect");
    const int server = accept(listener, nullptr, nullptr);
    if (server < 0) Fail("accept");
    setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    setsockopt(server, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    sockets.push_back(client);
    sockets.push_back(server);
  }
  std::printf("ready %ld\n", 2 * connections + 1);
  std::fflush(stdout);

  // Wait for the end of standard input, bounded in time.
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const long deadlineMs = seconds * 1000;
  long waitedMs = 0;
  while (waitedMs < deadlineMs) {
    const int ready = poll(&input, 1, 1000);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
    waitedMs += 1000;
  }
  for (int fd : sockets) close(fd);
  close(listener);
  return 0;
}
