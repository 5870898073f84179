// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/socket_lookup.h"
#include "platform/kernel_sockets.h"

namespace tarvelin {

// Reads the kernel's TCP and UDP sockets, IPv4 and IPv6, from netlink
// sock_diag.
SocketSourceResult ReadSockets(std::vector<SocketEntry>& sockets);

// The program behind a datagram: the process holding the socket it belongs
// to, from the kernel's socket table and the processes' open files under
// /proc. Needs no right: a socket of another user's process, whose files
// cannot be read, is named by its owner. Not thread-safe: one thread uses it.
class SocketOwners {
 public:
  // `root` is "/" on a live system; tests pass a fixture tree for /proc.
  explicit SocketOwners(std::string root = "/");

  // Reads the socket table now (as a capture starts). Returns what reading
  // it came to; the previous table stays on a failure.
  SocketSourceResult Refresh();
  // Takes `sockets` as the table read now: for tests.
  void Refresh(std::vector<SocketEntry> sockets);

  // The program of a datagram: "NAME (PID)", "uid UID" when the process
  // cannot be read, "?" when no socket holds it. On a miss, and when only a
  // socket bound to the local end (not one connected to the other end) was
  // found, which a socket newer than the table may be more exactly, the
  // table is read again, at most once in `kRereadPeriod`.
  const std::string& Attribute(const Flow& flow, FlowEnds ends);

  static constexpr std::chrono::milliseconds kRereadPeriod{250};

 private:
  struct Process {
    std::uint64_t startTime = 0;
    std::string text;  // "NAME (PID)"
  };
  const std::string& OwnerText(const SocketEntry& socket);
  void Take(std::vector<SocketEntry> sockets);

  std::string root_;
  SocketLookup lookup_;
  std::chrono::steady_clock::time_point lastRead_{};
  bool read_ = false;
  std::unordered_map<std::uint64_t, int> holders_;        // socket inode -> pid (0: none readable)
  std::unordered_map<int, Process> processes_;            // pid -> its name, as of its start time
  std::unordered_map<std::uint32_t, std::string> users_;  // uid -> "uid UID"
  const std::string unknown_ = "?";
};

// The start time of process `pid` in clock ticks since boot (field 22 of
// `<root>/proc/PID/stat`), or 0 when it cannot be read.
std::uint64_t ProcessStartTime(int pid, const std::string& root = "/");

// The program name of process `pid`: the file name of its executable, else
// its command name (`comm`); empty when neither can be read.
std::string ProcessName(int pid, const std::string& root = "/");

}  // namespace tarvelin
