// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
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
// to, from the kernel's sockets and the processes' open files under /proc.
// Needs no right: a socket of another user's process, whose files cannot be
// read, is named by its owner. Not thread-safe: one thread uses it.
//
// A datagram is looked up in a flow memory first, then in the table of
// sockets read last; a flow neither knows is asked of the kernel alone (one
// sock_diag query for its ends), and the table is read again as the last
// resort. A flow once named keeps its program for a while after its socket
// is gone or orphaned (a TCP connection's last datagrams after close()); a
// flow that no socket holds (forwarded) is not asked for again for a while.
class SocketOwners {
 public:
  // When the whole table is read again.
  enum class Reread {
    kOnMiss,    // when neither the memory, the table nor the kernel's answer names a flow
    kPeriodic,  // once a period at a lookup, whatever it finds; nothing else is asked
  };
  struct Policy {
    Reread reread = Reread::kOnMiss;
    std::chrono::milliseconds period{250};  // the shortest time between two readings
    bool askKernel = true;                  // ask for the one flow that the table lacks
    bool remember = true;                   // the flow memory and the negative cache
    // The time; tests pass a clock of their own.
    std::chrono::steady_clock::time_point (*clock)() = &std::chrono::steady_clock::now;
  };
  // How the lookups were answered so far.
  struct Counts {
    std::uint64_t tableReads = 0;   // whole table read (Refresh() included)
    std::uint64_t flowQueries = 0;  // one-socket queries sent to the kernel
    std::uint64_t procScans = 0;    // /proc searched for the holder of a new socket
    std::uint64_t remembered = 0;   // answered by the flow memory
    std::uint64_t forgotten = 0;    // answered "no socket" by the negative cache, nothing asked
  };

  // `root` is "/" on a live system; tests pass a fixture tree for /proc.
  explicit SocketOwners(std::string root = "/");
  SocketOwners(std::string root, Policy policy);
  ~SocketOwners();
  SocketOwners(const SocketOwners&) = delete;
  SocketOwners& operator=(const SocketOwners&) = delete;

  // Reads the socket table now (as a capture starts). Returns what reading
  // it came to; the previous table stays on a failure.
  SocketSourceResult Refresh();
  // Takes `sockets` as the table read now: for tests.
  void Refresh(std::vector<SocketEntry> sockets);

  // The program of a datagram: "NAME (PID)", "uid UID" when the process
  // cannot be read, "?" when no socket holds it. The text lives until the
  // next call.
  const std::string& Attribute(const Flow& flow, FlowEnds ends);

  const Counts& GetCounts() const { return counts_; }

  static constexpr std::chrono::milliseconds kRereadPeriod{250};
  // A flow named by its socket within this time is named again without a look.
  static constexpr std::chrono::milliseconds kFreshAge{1000};
  // A flow whose socket is gone or orphaned keeps the program that held it
  // this long after its socket was last seen.
  static constexpr std::chrono::milliseconds kMemoryAge{5000};
  // A flow that no socket holds is asked for again after this time.
  static constexpr std::chrono::milliseconds kNegativeAge{1000};
  // Flows to confirm since the table was read beyond which it is read again
  // (at most once in kFreshAge) to confirm them.
  static constexpr std::uint32_t kConfirmationsPerReading = 64;
  // The most flows each of the memory and the negative cache holds.
  static constexpr std::size_t kMaxFlows = 1 << 16;

 private:
  using Clock = std::chrono::steady_clock;
  struct Process {
    std::uint64_t startTime = 0;
    std::string text;  // "NAME (PID)"
  };
  struct FlowKey {
    Flow flow;
    bool operator==(const FlowKey& other) const;
  };
  struct FlowKeyHash {
    std::size_t operator()(const FlowKey& key) const noexcept;
  };
  struct Remembered {
    std::string text;
    Clock::time_point seen;  // when its socket was last found with its process
  };
  // What the kernel told of a flow.
  enum class Answer {
    kNamed,     // a socket with a process: `text`
    kOrphaned,  // the flow's own socket is there, but no process holds it
    kNone,      // no socket takes it
    kFailed,    // the kernel could not be asked
  };

  const std::string& OwnerText(const SocketEntry& socket);
  const Process* Named(int pid, std::unordered_map<int, Process>& previous);
  void Take(std::vector<SocketEntry> sockets);
  Answer AskKernel(const Flow& flow, FlowEnds ends, const std::string*& text);
  // The holder of `inode`, a socket the table lacks: 0 when none readable.
  int HolderOf(std::uint64_t inode);
  const std::string& Confirm(const Flow& flow, const std::string& text, Clock::time_point now);
  void Forget(const Flow& flow, Clock::time_point now);
  template <typename Map>
  void MakeRoom(Map& map, Clock::time_point now, std::chrono::milliseconds age);

  std::string root_;
  Policy policy_;
  Counts counts_;
  SocketLookup lookup_;
  std::unique_ptr<SockDiag> diag_;  // opened at the first query
  Clock::time_point lastRead_{};
  bool read_ = false;
  std::uint32_t confirmations_ = 0;                 // flows to confirm since the table was read
  std::unordered_map<std::uint64_t, int> holders_;  // socket inode -> pid (0: none readable)
  std::unordered_map<int, Process> processes_;      // pid -> its name, as of its start time
  std::unordered_map<std::uint32_t, std::string> users_;  // uid -> "uid UID"
  std::vector<int> recentHolders_;  // the processes that held the newest sockets, newest first
  std::unordered_map<FlowKey, Remembered, FlowKeyHash> memory_;
  std::unordered_map<FlowKey, Clock::time_point, FlowKeyHash> negative_;  // when last asked
  const std::string unknown_ = "?";
};

// The start time of process `pid` in clock ticks since boot (field 22 of
// `<root>/proc/PID/stat`), or 0 when it cannot be read.
std::uint64_t ProcessStartTime(int pid, const std::string& root = "/");

// The program name of process `pid`: the file name of its executable, else
// its command name (`comm`); empty when neither can be read.
std::string ProcessName(int pid, const std::string& root = "/");

}  // namespace tarvelin
