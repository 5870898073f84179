// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// Sends small UDP datagrams to one address, for live tests that count them,
// and receives them.

#include <cstdint>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvelin::testing {

// A UDP socket bound to `address`:`port`, with room for every datagram a
// test sends there (so none is lost, and no port-unreachable answer is sent);
// -1 when it cannot be bound.
inline int BoundUdpSocket(const std::string& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  const int big = 64 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  return fd;
}

class UdpSender {
 public:
  explicit UdpSender(const std::string& peer) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    to_.sin_family = AF_INET;
    inet_pton(AF_INET, peer.c_str(), &to_.sin_addr);
  }
  ~UdpSender() { close(fd_); }
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  // One datagram of 32 bytes of payload to `port`.
  void Send(int port) {
    to_.sin_port = htons(static_cast<std::uint16_t>(port));
    const char payload[32] = "tarvelin";
    sendto(fd_, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

}  // namespace tarvelin::testing
