#pragma once

// Sends small UDP datagrams to one address, for live tests that count them.

#include <cstdint>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvelin::testing {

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
