// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace tarvelin {

// What reading one of the kernel's socket tables came to.
enum class SocketSourceResult {
  kOk,
  kRefused,           // this source is not available here; another may be
  kInvalidParameter,  // the kernel rejected the query as malformed
  kFailed,            // the source is there but could not be read
};

// One socket as netlink sock_diag describes it.
struct DiagSocket {
  std::uint8_t family = 0;  // AF_INET or AF_INET6
  std::uint8_t state = 0;   // the kernel's TCP state number (UDP: 7, closed, unless connected: 1)
  std::uint16_t localPort = 0;   // host byte order
  std::uint16_t remotePort = 0;  // host byte order
  // Network byte order as the kernel gives them: an IPv4 address in the
  // first word, an IPv6 address in all four.
  std::uint32_t local[4] = {};
  std::uint32_t remote[4] = {};
  std::uint32_t uid = 0;
  std::uint64_t inode = 0;  // 0: no process holds it (TCP's time-wait)
  int v6Only = -1;          // an IPv6 socket's IPV6_V6ONLY: 1, 0, or -1 when not told
};

// A netlink sock_diag socket that dumps the kernel's socket tables.
class SockDiag {
 public:
  SockDiag();
  ~SockDiag();
  SockDiag(const SockDiag&) = delete;
  SockDiag& operator=(const SockDiag&) = delete;

  // kOk when the socket is open; else why not (kRefused: no sock_diag here).
  SocketSourceResult Status() const { return status_; }

  // Calls `each` for every socket of `family` and `protocol` (IPPROTO_TCP,
  // IPPROTO_UDP) whose state is in the bit mask `states`.
  SocketSourceResult Dump(std::uint8_t family, std::uint8_t protocol, std::uint32_t states,
                          const std::function<void(const DiagSocket&)>& each);

  // What asking for one socket came to.
  enum class Lookup { kFound, kNone, kFailed };
  // Asks the kernel for the one socket of `protocol` that a datagram between
  // the local end `local`:`localPort` and the remote end `remote`:`remotePort`
  // belongs to (addresses as in DiagSocket, of `family`; for AF_INET6 an
  // IPv4-mapped pair stands for IPv4). TCP finds the connected socket, else a
  // listener; UDP finds the socket that would take a datagram from the remote
  // end, connected or not. A socket no process holds (orphaned, time-wait, a
  // connection not yet accepted) is found with inode 0.
  Lookup FindOne(std::uint8_t family, std::uint8_t protocol, const std::uint32_t (&local)[4],
                 std::uint16_t localPort, const std::uint32_t (&remote)[4],
                 std::uint16_t remotePort, DiagSocket& found);

 private:
  // Sends `query` (a netlink header and an inet_diag_req_v2) and calls `each`
  // for every socket of the answer; returns at its end, or at the first
  // answer for a query that is no dump. Sockets of another family than
  // `family` are passed over unless `anyFamily`.
  SocketSourceResult Exchange(void* query, std::size_t length, std::uint8_t family, bool anyFamily,
                              bool dump, const std::function<void(const DiagSocket&)>& each,
                              int* error);
  int fd_ = -1;
  SocketSourceResult status_ = SocketSourceResult::kOk;
  std::uint32_t sequence_ = 0;
  std::unique_ptr<char[]> buffer_;
};

// Whether an IPv6 socket takes IPv4 too unless it says otherwise
// (net.ipv6.bindv6only under `root`, off when it cannot be read, as the
// kernel's default).
bool DualStackByDefault(const std::string& root = "/");

// Sets, for every socket inode of `holders` whose value is 0, the lowest id
// of the processes under `<root>/proc` that hold it open; inodes no readable
// process holds stay 0. Returns how many are still 0.
std::size_t FindSocketHolders(std::unordered_map<std::uint64_t, int>& holders,
                              const std::string& root = "/");

// Calls `each(inode, pid)` for every socket that process `pid` under
// `<root>/proc` holds open (none when its files cannot be read).
void ForEachSocketOf(int pid, const std::function<void(std::uint64_t inode)>& each,
                     const std::string& root = "/");

// `<root>/<relative>`.
std::string UnderRoot(const std::string& root, const std::string& relative);

// Reads a whole file into `text`. Returns 0 or the errno value.
int ReadWholeFile(const std::string& path, std::string& text);

}  // namespace tarvelin
