// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/kernel_sockets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvelin {
namespace {

// Large reads keep the number of system calls low for big tables.
constexpr std::size_t kBufferSize = 256 * 1024;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool ResourceShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

SocketSourceResult FromNetlinkError(int error) {
  switch (error) {
    case EINVAL:
      return SocketSourceResult::kInvalidParameter;
    case ENOENT:
    case EOPNOTSUPP:
    case EPROTONOSUPPORT:
    case EAFNOSUPPORT:
    case EPERM:
    case EACCES:
      return SocketSourceResult::kRefused;
    default:
      return SocketSourceResult::kFailed;
  }
}

// NLMSG_OK: whether a whole message starts at `message`, `length` bytes before
// the end of what was received. `length` stays signed, as NLMSG_NEXT may take
// it below zero; the macro would compare it with the unsigned nlmsg_len.
bool NetlinkMessageFits(const nlmsghdr* message, int length) {
  return length >= static_cast<int>(sizeof(nlmsghdr)) && message->nlmsg_len >= sizeof(nlmsghdr) &&
         message->nlmsg_len <= static_cast<unsigned>(length);
}

bool ParseSocketLink(const char* link, std::size_t length, std::uint64_t& inode) {
  static constexpr char kPrefix[] = "socket:[";
  constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
  if (length <= kPrefixLength + 1 || std::memcmp(link, kPrefix, kPrefixLength) != 0 ||
      link[length - 1] != ']') {
    return false;
  }
  std::uint64_t value = 0;
  for (std::size_t i = kPrefixLength; i + 1 < length; ++i) {
    if (link[i] < '0' || link[i] > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(link[i] - '0');
  }
  inode = value;
  return true;
}

bool ParsePid(const char* name, int& pid) {
  if (*name == '\0') return false;
  long value = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || value > 100000000) return false;
    value = value * 10 + (*c - '0');
  }
  pid = static_cast<int>(value);
  return pid > 0;
}

}  // namespace

std::string UnderRoot(const std::string& root, const std::string& relative) {
  if (root.empty()) return "/" + relative;
  if (root.back() == '/') return root + relative;
  return root + "/" + relative;
}

int ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char chunk[64 * 1024];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return error;
}

bool DualStackByDefault(const std::string& root) {
  std::string text;
  if (ReadWholeFile(UnderRoot(root, "proc/sys/net/ipv6/bindv6only"), text) != 0) return true;
  return text.empty() || text[0] == '0';
}

SockDiag::SockDiag() {
  fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd_ < 0) {
    status_ = ResourceShortage(errno) ? SocketSourceResult::kFailed : SocketSourceResult::kRefused;
    return;
  }
  buffer_.reset(new char[kBufferSize]);
}

SockDiag::~SockDiag() {
  if (fd_ >= 0) ::close(fd_);
}

SocketSourceResult SockDiag::Dump(std::uint8_t family, std::uint8_t protocol, std::uint32_t states,
                                  const std::function<void(const DiagSocket&)>& each) {
  if (fd_ < 0) return status_;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.request.sdiag_family = family;
  query.request.sdiag_protocol = protocol;
  query.request.idiag_states = states;
  return Exchange(&query, sizeof query, family, false, true, each, nullptr);
}

SockDiag::Lookup SockDiag::FindOne(std::uint8_t family, std::uint8_t protocol,
                                   const std::uint32_t (&local)[4], std::uint16_t localPort,
                                   const std::uint32_t (&remote)[4], std::uint16_t remotePort,
                                   DiagSocket& found) {
  if (fd_ < 0) return Lookup::kFailed;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST;
  query.request.sdiag_family = family;
  query.request.sdiag_protocol = protocol;
  query.request.idiag_states = ~0u;
  // TCP takes the id's source as the socket's own end; UDP looks the socket
  // up as for a datagram that arrives from the id's source, so there the
  // remote end goes first.
  const bool udp = protocol == IPPROTO_UDP;
  inet_diag_sockid& id = query.request.id;
  id.idiag_sport = htons(udp ? remotePort : localPort);
  id.idiag_dport = htons(udp ? localPort : remotePort);
  std::copy(std::begin(udp ? remote : local), std::end(udp ? remote : local), id.idiag_src);
  std::copy(std::begin(udp ? local : remote), std::end(udp ? local : remote), id.idiag_dst);
  id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  bool any = false;
  int error = 0;
  const SocketSourceResult result = Exchange(
      &query, sizeof query, family, true, false,
      [&](const DiagSocket& socket) {
        found = socket;
        any = true;
      },
      &error);
  if (any) return Lookup::kFound;
  if (result == SocketSourceResult::kOk || error == ENOENT) return Lookup::kNone;
  return Lookup::kFailed;
}

SocketSourceResult SockDiag::Exchange(void* query, std::size_t length, std::uint8_t family,
                                      bool anyFamily, bool dump,
                                      const std::function<void(const DiagSocket&)>& each,
                                      int* error) {
  const std::uint32_t sequence = ++sequence_;
  static_cast<nlmsghdr*>(query)->nlmsg_seq = sequence;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(fd_, query, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    if (error) *error = errno;
    return FromNetlinkError(errno);
  }

  for (;;) {
    const ssize_t received = ::recv(fd_, buffer_.get(), kBufferSize, 0);
    if (received < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      return FromNetlinkError(errno);
    }
    if (received == 0) return SocketSourceResult::kFailed;
    int remaining = static_cast<int>(received);
    bool answered = false;
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer_.get());
         NetlinkMessageFits(message, remaining); message = NLMSG_NEXT(message, remaining)) {
      if (message->nlmsg_seq != sequence) continue;
      answered = true;
      if (message->nlmsg_type == NLMSG_DONE) return SocketSourceResult::kOk;
      if (message->nlmsg_type == NLMSG_ERROR) {
        if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return SocketSourceResult::kFailed;
        const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        if (error) *error = -failure->error;
        return failure->error == 0 ? SocketSourceResult::kOk : FromNetlinkError(-failure->error);
      }
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        continue;
      }
      const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      if (diag->idiag_family != family &&
          !(anyFamily && (diag->idiag_family == AF_INET || diag->idiag_family == AF_INET6))) {
        continue;
      }
      DiagSocket socket;
      socket.family = diag->idiag_family;
      socket.state = diag->idiag_state;
      socket.localPort = ntohs(diag->id.idiag_sport);
      socket.remotePort = ntohs(diag->id.idiag_dport);
      std::copy(std::begin(diag->id.idiag_src), std::end(diag->id.idiag_src), socket.local);
      std::copy(std::begin(diag->id.idiag_dst), std::end(diag->id.idiag_dst), socket.remote);
      socket.uid = diag->idiag_uid;
      socket.inode = diag->idiag_inode;
      int attributesLength =
          static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
      for (auto* attribute = reinterpret_cast<const rtattr*>(diag + 1);
           RTA_OK(attribute, attributesLength); attribute = RTA_NEXT(attribute, attributesLength)) {
        if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1) {
          socket.v6Only = *static_cast<const std::uint8_t*>(RTA_DATA(attribute)) != 0;
        }
      }
      each(socket);
    }
    // A query for one socket is answered by one message.
    if (!dump && answered) return SocketSourceResult::kOk;
  }
}

std::size_t FindSocketHolders(std::unordered_map<std::uint64_t, int>& holders,
                              const std::string& root) {
  std::size_t unresolved = static_cast<std::size_t>(
      std::count_if(holders.begin(), holders.end(), [](const auto& h) { return h.second == 0; }));
  if (unresolved == 0) return 0;

  DirHandle proc(::opendir(UnderRoot(root, "proc").c_str()));
  if (!proc) return unresolved;
  // A socket that several processes hold (a parent and the children it
  // forked) goes to the lowest process id, whatever order the folder lists.
  std::vector<int> pids;
  while (const dirent* process = ::readdir(proc.get())) {
    int pid = 0;
    if (ParsePid(process->d_name, pid)) pids.push_back(pid);
  }
  std::sort(pids.begin(), pids.end());
  for (const int pid : pids) {
    if (unresolved == 0) break;
    const std::string fdPath = std::to_string(pid) + "/fd";
    const int fdDirFd =
        ::openat(::dirfd(proc.get()), fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirFd < 0) continue;  // gone, or not ours to read
    DirHandle fdDir(::fdopendir(fdDirFd));
    if (!fdDir) {
      ::close(fdDirFd);
      continue;
    }
    while (unresolved > 0) {
      const dirent* entry = ::readdir(fdDir.get());
      if (entry == nullptr) break;
      if (entry->d_name[0] == '.') continue;
      char link[64];
      const ssize_t length = ::readlinkat(fdDirFd, entry->d_name, link, sizeof link);
      std::uint64_t inode = 0;
      if (length <= 0 || !ParseSocketLink(link, static_cast<std::size_t>(length), inode)) continue;
      const auto holder = holders.find(inode);
      if (holder != holders.end() && holder->second == 0) {
        holder->second = pid;
        --unresolved;
      }
    }
  }
  return unresolved;
}

void ForEachSocketOf(int pid, const std::function<void(std::uint64_t inode)>& each,
                     const std::string& root) {
  const int fdDirFd = ::open(UnderRoot(root, "proc/" + std::to_string(pid) + "/fd").c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDirFd < 0) return;  // gone, or not ours to read
  DirHandle fdDir(::fdopendir(fdDirFd));
  if (!fdDir) {
    ::close(fdDirFd);
    return;
  }
  while (const dirent* entry = ::readdir(fdDir.get())) {
    if (entry->d_name[0] == '.') continue;
    char link[64];
    const ssize_t length = ::readlinkat(fdDirFd, entry->d_name, link, sizeof link);
    std::uint64_t inode = 0;
    if (length > 0 && ParseSocketLink(link, static_cast<std::size_t>(length), inode)) each(inode);
  }
}

}  // namespace tarvelin
