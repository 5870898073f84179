// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/socket_owners.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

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

SocketOwners::SocketOwners(std::string root) : SocketOwners(std::move(root), Policy{}) {}

SocketOwners::SocketOwners(std::string root, Policy policy)
    : root_(std::move(root)), policy_(policy) {}

SocketOwners::~SocketOwners() = default;

bool SocketOwners::FlowKey::operator==(const FlowKey& other) const {
  return flow.protocol == other.flow.protocol && flow.sourcePort == other.flow.sourcePort &&
         flow.destinationPort == other.flow.destinationPort && flow.source == other.flow.source &&
         flow.destination == other.flow.destination;
}

std::size_t SocketOwners::FlowKeyHash::operator()(const FlowKey& key) const noexcept {
  std::uint64_t hash = 1469598103934665603ull;
  const auto mix = [&hash](std::uint64_t value) {
    hash ^= value;
    hash *= 1099511628211ull;
  };
  mix(key.flow.protocol);
  mix((std::uint64_t{key.flow.sourcePort} << 16) | key.flow.destinationPort);
  for (const auto* address : {&key.flow.source, &key.flow.destination}) {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, address->data(), 8);
    std::memcpy(&low, address->data() + 8, 8);
    mix(high);
    mix(low);
  }
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

SocketSourceResult SocketOwners::Refresh() {
  std::vector<SocketEntry> sockets;
  lastRead_ = policy_.clock();
  read_ = true;
  confirmations_ = 0;
  ++counts_.tableReads;
  const SocketSourceResult result = ReadSockets(sockets);
  if (result == SocketSourceResult::kOk) Take(std::move(sockets));
  return result;
}

void SocketOwners::Refresh(std::vector<SocketEntry> sockets) {
  lastRead_ = policy_.clock();
  read_ = true;
  Take(std::move(sockets));
}

const SocketOwners::Process* SocketOwners::Named(int pid,
                                                 std::unordered_map<int, Process>& previous) {
  if (pid == 0) return nullptr;
  if (const auto named = processes_.find(pid); named != processes_.end()) return &named->second;
  // A process id that now stands for another process than the one named
  // before (told by its start time) is named again.
  const std::uint64_t started = ProcessStartTime(pid, root_);
  const auto known = previous.find(pid);
  if (known != previous.end() && known->second.startTime == started) {
    return &processes_.emplace(pid, known->second).first->second;
  }
  std::string name = ProcessName(pid, root_);
  if (name.empty()) name = "?";
  return &processes_.emplace(pid, Process{started, name + " (" + std::to_string(pid) + ")"})
              .first->second;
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
  std::unordered_map<int, Process> previous = std::move(processes_);
  processes_.clear();
  for (const auto& [inode, pid] : wanted) {
    holders.emplace(inode, pid);
    Named(pid, previous);
  }
  // The processes of the sockets kept, as named before.
  for (const auto& [inode, pid] : holders) {
    if (pid == 0 || processes_.contains(pid)) continue;
    if (const auto known = previous.find(pid); known != previous.end()) {
      processes_.emplace(pid, known->second);
    }
  }
  holders_ = std::move(holders);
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

int SocketOwners::HolderOf(std::uint64_t inode) {
  if (const auto known = holders_.find(inode); known != holders_.end()) return known->second;
  // Bounded: the table's next reading finds again those it holds.
  if (holders_.size() >= 2 * kMaxFlows) holders_.clear();
  // The processes that held the newest sockets are the likeliest holders: their
  // open files are read first, and every socket of theirs is noted at once
  // (a program that opens many sockets in a row costs one reading). Else the
  // whole of /proc is searched.
  const bool room = holders_.size() < kMaxFlows;
  for (const int pid : recentHolders_) {
    bool found = false;
    ForEachSocketOf(
        pid,
        [&](std::uint64_t held) {
          if (held == inode) found = true;
          if (held == inode || room) holders_.try_emplace(held, pid);
        },
        root_);
    if (found) return pid;
  }
  ++counts_.procScans;
  std::unordered_map<std::uint64_t, int> wanted{{inode, 0}};
  FindSocketHolders(wanted, root_);
  const int pid = wanted.begin()->second;
  holders_.emplace(inode, pid);
  if (pid != 0 &&
      std::find(recentHolders_.begin(), recentHolders_.end(), pid) == recentHolders_.end()) {
    constexpr std::size_t kRecentHolders = 4;
    recentHolders_.insert(recentHolders_.begin(), pid);
    if (recentHolders_.size() > kRecentHolders) recentHolders_.pop_back();
  }
  return pid;
}

SocketOwners::Answer SocketOwners::AskKernel(const Flow& flow, FlowEnds ends,
                                             const std::string*& text) {
  if (!diag_) diag_ = std::make_unique<SockDiag>();
  if (diag_->Status() != SocketSourceResult::kOk) return Answer::kFailed;
  static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  const bool ipv4 = std::memcmp(flow.source.data(), kMappedPrefix, 12) == 0 &&
                    std::memcmp(flow.destination.data(), kMappedPrefix, 12) == 0;
  const auto words = [ipv4](const Ipv6Address& address, std::uint32_t(&out)[4]) {
    std::memset(out, 0, sizeof out);
    if (ipv4) {
      std::memcpy(out, address.data() + 12, 4);
    } else {
      std::memcpy(out, address.data(), 16);
    }
  };
  const std::uint8_t family = ipv4 ? AF_INET : AF_INET6;
  const auto entryOf = [](const DiagSocket& socket) {
    SocketEntry entry;
    entry.local = AddressOf(socket, socket.local);
    entry.localPort = socket.localPort;
    entry.remote = AddressOf(socket, socket.remote);
    entry.remotePort = socket.remotePort;
    entry.inode = socket.inode;
    entry.uid = socket.uid;
    return entry;
  };
  // Each end that may be own, the source first, as the table's lookup goes:
  // the socket connected to exactly the other end, or the flow's own socket
  // without a process (orphaned, a connection not yet accepted: then a TCP
  // listener of that end, else nothing) ends the search; a socket that takes
  // the flow without being connected to it is kept in case no end has one.
  std::optional<SocketEntry> loose;
  bool asked = false;
  for (const bool sourceEnd : {true, false}) {
    if (sourceEnd ? ends == FlowEnds::kDestinationOwn : ends == FlowEnds::kSourceOwn) continue;
    const Ipv6Address& local = sourceEnd ? flow.source : flow.destination;
    const Ipv6Address& remote = sourceEnd ? flow.destination : flow.source;
    const std::uint16_t localPort = sourceEnd ? flow.sourcePort : flow.destinationPort;
    const std::uint16_t remotePort = sourceEnd ? flow.destinationPort : flow.sourcePort;
    std::uint32_t localWords[4];
    std::uint32_t remoteWords[4];
    words(local, localWords);
    words(remote, remoteWords);
    DiagSocket found;
    ++counts_.flowQueries;
    const SockDiag::Lookup lookup = diag_->FindOne(family, flow.protocol, localWords, localPort,
                                                   remoteWords, remotePort, found);
    if (lookup == SockDiag::Lookup::kFailed) continue;
    asked = true;
    if (lookup == SockDiag::Lookup::kNone) continue;
    SocketEntry entry = entryOf(found);
    const bool connected = entry.remotePort == remotePort && entry.remote == remote;
    if (connected && entry.inode == 0) {
      if (flow.protocol == IPPROTO_TCP) {
        const std::uint32_t none[4] = {};
        ++counts_.flowQueries;
        if (diag_->FindOne(family, flow.protocol, localWords, localPort, none, 0, found) ==
                SockDiag::Lookup::kFound &&
            found.inode != 0) {
          loose = entryOf(found);
          break;
        }
      }
      return Answer::kOrphaned;
    }
    if (entry.inode == 0) continue;
    if (connected) {
      loose = entry;
      break;
    }
    if (!loose) loose = entry;
  }
  if (!loose) return asked ? Answer::kNone : Answer::kFailed;
  if (const int pid = HolderOf(loose->inode); pid != 0) {
    // The id may stand for another process than the one named before.
    const std::uint64_t started = ProcessStartTime(pid, root_);
    const auto known = processes_.find(pid);
    if (known == processes_.end() || known->second.startTime != started) {
      std::unordered_map<int, Process> none;
      processes_.erase(pid);
      Named(pid, none);
    }
    text = &processes_.at(pid).text;
    return Answer::kNamed;
  }
  text = &OwnerText(*loose);
  return Answer::kNamed;
}

const std::string& SocketOwners::Confirm(const Flow& flow, const std::string& text,
                                         Clock::time_point now) {
  if (!policy_.remember) return text;
  auto found = memory_.find(FlowKey{flow});
  if (found == memory_.end()) {
    MakeRoom(memory_, now, kMemoryAge);
    found = memory_.emplace(FlowKey{flow}, Remembered{text, now}).first;
  } else {
    if (found->second.text != text) found->second.text = text;
    found->second.seen = now;
  }
  negative_.erase(FlowKey{flow});
  return found->second.text;
}

void SocketOwners::Forget(const Flow& flow, Clock::time_point now) {
  if (!policy_.remember) return;
  MakeRoom(negative_, now, kNegativeAge);
  negative_.insert_or_assign(FlowKey{flow}, now);
}

template <typename Map>
void SocketOwners::MakeRoom(Map& map, Clock::time_point now, std::chrono::milliseconds age) {
  if (map.size() < kMaxFlows) return;
  std::erase_if(map, [&](const auto& item) {
    if constexpr (std::is_same_v<typename Map::mapped_type, Remembered>) {
      return now - item.second.seen >= age;
    } else {
      return now - item.second >= age;
    }
  });
  // All still young: the oldest are not worth a sort; start afresh.
  if (map.size() >= kMaxFlows) map.clear();
}

const std::string& SocketOwners::Attribute(const Flow& flow, FlowEnds ends) {
  const Clock::time_point now = policy_.clock();
  const bool due = !read_ || now - lastRead_ >= policy_.period;
  if (policy_.reread == Reread::kPeriodic) {
    if (due) Refresh();
    const SocketEntry* socket = lookup_.Find(flow, ends);
    return socket ? OwnerText(*socket) : unknown_;
  }

  // A flow named within kFreshAge.
  Remembered* remembered = nullptr;
  bool askedLately = false;  // and not found
  if (policy_.remember) {
    if (const auto found = memory_.find(FlowKey{flow}); found != memory_.end()) {
      remembered = &found->second;
      if (now - remembered->seen < kFreshAge) {
        ++counts_.remembered;
        return remembered->text;
      }
      if (now - remembered->seen >= kMemoryAge) {
        memory_.erase(found);
        remembered = nullptr;
      }
    }
    if (const auto found = negative_.find(FlowKey{flow}); found != negative_.end()) {
      askedLately = now - found->second < kNegativeAge;
      if (!askedLately) negative_.erase(found);
    }
  }
  // A flow named before whose socket is gone or orphaned: the program that
  // held it. The kernel is asked before the table, which may give the flow
  // to its other end's socket when its own is orphaned: the table confirms
  // only the same program. Many flows to confirm (a flood across many
  // connections) are confirmed by one reading of the table, which costs less
  // than a query each.
  Answer answer = Answer::kFailed;
  if (remembered && policy_.askKernel && !askedLately) {
    if (++confirmations_ > kConfirmationsPerReading && now - lastRead_ >= kFreshAge) Refresh();
    if (lastRead_ > remembered->seen) {
      bool exact = false;
      const SocketEntry* socket = lookup_.Find(flow, ends, &exact);
      if (exact && OwnerText(*socket) == remembered->text) {
        return Confirm(flow, remembered->text, now);
      }
    }
    const std::string* text = nullptr;
    answer = AskKernel(flow, ends, text);
    if (answer == Answer::kNamed) return Confirm(flow, *text, now);
    if (answer != Answer::kFailed) Forget(flow, now);
  }
  if (remembered && (askedLately || answer != Answer::kFailed)) {
    ++counts_.remembered;
    return remembered->text;
  }

  bool exact = false;
  const SocketEntry* socket = lookup_.Find(flow, ends, &exact);
  if (exact && socket->inode != 0) return Confirm(flow, OwnerText(*socket), now);
  if (remembered) {
    ++counts_.remembered;
    return remembered->text;
  }
  // Asked lately and not found: the table's answer, without a query.
  if (askedLately) {
    ++counts_.forgotten;
    return socket ? OwnerText(*socket) : unknown_;
  }
  if (policy_.askKernel) {
    const std::string* text = nullptr;
    answer = AskKernel(flow, ends, text);
    if (answer == Answer::kNamed) return Confirm(flow, *text, now);
  }
  // The table read again when the kernel could not be asked, or when it
  // knows no socket for the flow and the table has none either.
  if (due && (answer == Answer::kFailed ? !exact : (answer == Answer::kNone && !socket))) {
    Refresh();
    socket = lookup_.Find(flow, ends, &exact);
    if (exact && socket->inode != 0) return Confirm(flow, OwnerText(*socket), now);
  }
  if (answer != Answer::kFailed) Forget(flow, now);
  return socket ? OwnerText(*socket) : unknown_;
}

}  // namespace tarvelin
