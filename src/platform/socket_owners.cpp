// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/socket_owners.h"

#include <cstring>
#include <string_view>

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/tcp_table.h"

namespace tarvelin {
namespace {

Ipv6Address AddressOf(const DiagSocket& socket, const std::uint32_t (&words)[4]) {
  if (socket.family == AF_INET) return MappedIpv4(reinterpret_cast<const std::uint8_t*>(words));
  Ipv6Address address{};
  std::memcpy(address.data(), words, address.size());
  return address;
}

}  // namespace

SocketSourceResult ReadSockets(std::vector<SocketEntry>& sockets) {
  sockets.clear();
  SockDiag diag;
  if (diag.Status() != SocketSourceResult::kOk) return diag.Status();
  const bool dualStackDefault = DualStackByDefault();
  for (const std::uint8_t family : {AF_INET, AF_INET6}) {
    for (const std::uint8_t protocol : {IPPROTO_TCP, IPPROTO_UDP}) {
      const SocketSourceResult result =
          diag.Dump(family, protocol, ~0u, [&](const DiagSocket& socket) {
            SocketEntry entry;
            entry.protocol = protocol;
            entry.ipv6Socket = family == AF_INET6;
            entry.ipv6Only =
                entry.ipv6Socket && (socket.v6Only < 0 ? !dualStackDefault : socket.v6Only == 1);
            entry.local = AddressOf(socket, socket.local);
            entry.localPort = socket.localPort;
            entry.remote = AddressOf(socket, socket.remote);
            entry.remotePort = socket.remotePort;
            entry.inode = socket.inode;
            entry.uid = socket.uid;
            sockets.push_back(entry);
          });
      // A kernel without IPv6 has no IPv6 sockets: the IPv4 ones stand.
      if (result == SocketSourceResult::kRefused && family == AF_INET6) continue;
      if (result != SocketSourceResult::kOk) {
        sockets.clear();
        return result;
      }
    }
  }
  return SocketSourceResult::kOk;
}

std::uint64_t ProcessStartTime(int pid, const std::string& root) {
  std::string text;
  if (ReadWholeFile(UnderRoot(root, "proc/" + std::to_string(pid) + "/stat"), text) != 0) return 0;
  // "PID (COMM) STATE PPID ...": the command may hold spaces and brackets, so
  // the fields are counted from the last ')'; the start time is field 22.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::string_view rest = std::string_view(text).substr(close + 1);
  for (int field = 3; field <= 22; ++field) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (field == 22) {
      std::uint64_t value = 0;
      for (const char c : rest.substr(0, end)) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
      }
      return value;
    }
    rest.remove_prefix(end);
  }
  return 0;
}

std::string ProcessName(int pid, const std::string& root) {
  const std::string image = ProcessImagePath(pid, root);
  if (!image.empty()) return image.substr(image.rfind('/') + 1);
  std::string comm;
  if (ReadWholeFile(UnderRoot(root, "proc/" + std::to_string(pid) + "/comm"), comm) != 0) {
    return std::string();
  }
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

SocketOwners::SocketOwners(std::string root) : root_(std::move(root)) {}

SocketSourceResult SocketOwners::Refresh() {
  std::vector<SocketEntry> sockets;
  lastRead_ = std::chrono::steady_clock::now();
  read_ = true;
  const SocketSourceResult result = ReadSockets(sockets);
  if (result == SocketSourceResult::kOk) Take(std::move(sockets));
  return result;
}

void SocketOwners::Refresh(std::vector<SocketEntry> sockets) {
  lastRead_ = std::chrono::steady_clock::now();
  read_ = true;
  Take(std::move(sockets));
}

void SocketOwners::Take(std::vector<SocketEntry> sockets) {
  // Holders already known are kept: an inode stands for one socket while it
  // lives. Only the sockets new since the last reading are looked for under
  // /proc; one that no readable process held then (another user's) is not
  // looked for again.
  std::unordered_map<std::uint64_t, int> holders;
  std::unordered_map<std::uint64_t, int> wanted;
  for (const SocketEntry& socket : sockets) {
    if (socket.inode == 0) continue;
    const auto known = holders_.find(socket.inode);
    if (known != holders_.end()) {
      holders.emplace(socket.inode, known->second);
    } else {
      wanted.emplace(socket.inode, 0);
    }
  }
  if (!wanted.empty()) FindSocketHolders(wanted, root_);
  // A process found for a new socket is named again when its id now stands
  // for another process than the one named before (told by its start time).
  std::unordered_map<int, Process> processes;
  for (const auto& [inode, pid] : wanted) {
    holders.emplace(inode, pid);
    if (pid == 0 || processes.contains(pid)) continue;
    const std::uint64_t started = ProcessStartTime(pid, root_);
    const auto known = processes_.find(pid);
    if (known != processes_.end() && known->second.startTime == started) {
      processes.emplace(pid, known->second);
      continue;
    }
    std::string name = ProcessName(pid, root_);
    if (name.empty()) name = "?";
    processes.emplace(pid, Process{started, name + " (" + std::to_string(pid) + ")"});
  }
  // The processes of the sockets kept, as named before.
  for (const auto& [inode, pid] : holders) {
    if (pid == 0 || processes.contains(pid)) continue;
    if (const auto known = processes_.find(pid); known != processes_.end()) {
      processes.emplace(pid, known->second);
    }
  }
  holders_ = std::move(holders);
  processes_ = std::move(processes);
  lookup_.Assign(std::move(sockets));
}

const std::string& SocketOwners::OwnerText(const SocketEntry& socket) {
  const auto holder = holders_.find(socket.inode);
  if (holder != holders_.end() && holder->second != 0) {
    const auto process = processes_.find(holder->second);
    if (process != processes_.end()) return process->second.text;
  }
  auto [user, added] = users_.try_emplace(socket.uid);
  if (added) user->second = "uid " + std::to_string(socket.uid);
  return user->second;
}

const std::string& SocketOwners::Attribute(const Flow& flow, FlowEnds ends) {
  bool exact = false;
  const SocketEntry* socket = lookup_.Find(flow, ends, &exact);
  if (!exact && (!read_ || std::chrono::steady_clock::now() - lastRead_ >= kRereadPeriod)) {
    Refresh();
    socket = lookup_.Find(flow, ends);
  }
  return socket ? OwnerText(*socket) : unknown_;
}

}  // namespace tarvelin
