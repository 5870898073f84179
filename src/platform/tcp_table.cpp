// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/tcp_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/tcp_state.h"
#include "platform/tcp_sources.h"

namespace tarvelin {

namespace {

std::string UnderRoot(const std::string& root, const std::string& relative) {
  if (root.empty()) return "/" + relative;
  if (root.back() == '/') return root + relative;
  return root + "/" + relative;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool ResourceShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

TcpSourceResult FromNetlinkError(int error) {
  switch (error) {
    case EINVAL:
      return TcpSourceResult::kInvalidParameter;
    case ENOENT:
    case EOPNOTSUPP:
    case EPROTONOSUPPORT:
    case EAFNOSUPPORT:
    case EPERM:
    case EACCES:
      return TcpSourceResult::kRefused;
    default:
      return TcpSourceResult::kFailed;
  }
}

// Reads a whole file into `text`. Returns 0 or the errno value.
int ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// Whether an IPv6 socket takes IPv4 too unless it says otherwise
// (net.ipv6.bindv6only, off when it cannot be read, as the kernel's default).
bool DualStackByDefault(const std::string& root) {
  std::string text;
  if (ReadWholeFile(UnderRoot(root, "proc/sys/net/ipv6/bindv6only"), text) != 0) return true;
  return text.empty() || text[0] == '0';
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

namespace {

// The states that the kernel's TCP table has always held: listening and
// connected endpoints (TCP_ESTABLISHED 1 to TCP_NEW_SYN_RECV 12). Newer
// kernels read bit 13 as "bound, neither listening nor connected"; such
// sockets are in no table and stay out.
constexpr std::uint32_t kTableStates = ((1u << 13) - 1) & ~1u;

// NLMSG_OK: whether a whole message starts at `message`, `length` bytes before
// the end of what was received. `length` stays signed, as NLMSG_NEXT may take
// it below zero; the macro would compare it with the unsigned nlmsg_len.
bool NetlinkMessageFits(const nlmsghdr* message, int length) {
  return length >= static_cast<int>(sizeof(nlmsghdr)) && message->nlmsg_len >= sizeof(nlmsghdr) &&
         message->nlmsg_len <= static_cast<unsigned>(length);
}

// One dump of the TCP sockets of `family` (AF_INET or AF_INET6), their rows
// appended to `endpoints`: an IPv6 socket's IPv4 endpoints as IPv4 rows, its
// others as IPv6 rows (AppendRowsOfIpv6Endpoint).
TcpSourceResult DumpNetlink(int fd, std::uint8_t family, std::uint32_t sequence,
                            std::vector<TcpEndpoint>& endpoints, char* buffer,
                            std::size_t bufferSize) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.header.nlmsg_seq = sequence;
  query.request.sdiag_family = family;
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = kTableStates;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent =
        ::sendto(fd, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return FromNetlinkError(errno);

  const bool dualStackDefault = family == AF_INET6 && DualStackByDefault("/");
  std::vector<TcpRow> rows;  // the rows of one IPv6 endpoint
  for (;;) {
    const ssize_t received = ::recv(fd, buffer, bufferSize, 0);
    if (received < 0) {
      if (errno == EINTR) continue;
      return FromNetlinkError(errno);
    }
    if (received == 0) return TcpSourceResult::kFailed;
    int length = static_cast<int>(received);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NetlinkMessageFits(message, length);
         message = NLMSG_NEXT(message, length)) {
      if (message->nlmsg_seq != sequence) continue;
      if (message->nlmsg_type == NLMSG_DONE) return TcpSourceResult::kOk;
      if (message->nlmsg_type == NLMSG_ERROR) {
        if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return TcpSourceResult::kFailed;
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        return error->error == 0 ? TcpSourceResult::kOk : FromNetlinkError(-error->error);
      }
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        continue;
      }
      const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      if (diag->idiag_family != family) continue;
      TcpEndpoint endpoint;
      endpoint.row.state = LinuxTcpStateToNumber(diag->idiag_state);
      endpoint.row.localPort = ntohs(diag->id.idiag_sport);
      endpoint.row.remotePort = ntohs(diag->id.idiag_dport);
      endpoint.inode = diag->idiag_inode;
      if (family == AF_INET) {
        endpoint.row.localAddr = diag->id.idiag_src[0];
        endpoint.row.remoteAddr = diag->id.idiag_dst[0];
        endpoints.push_back(endpoint);
      } else {
        // A listener tells whether it takes IPv4 too (IPV6_V6ONLY off).
        bool dualStack = dualStackDefault;
        int attributesLength =
            static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
        for (auto* attribute = reinterpret_cast<const rtattr*>(diag + 1);
             RTA_OK(attribute, attributesLength);
             attribute = RTA_NEXT(attribute, attributesLength)) {
          if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1) {
            dualStack = *static_cast<const std::uint8_t*>(RTA_DATA(attribute)) == 0;
          }
        }
        const Ipv6Words local = {diag->id.idiag_src[0], diag->id.idiag_src[1],
                                 diag->id.idiag_src[2], diag->id.idiag_src[3]};
        const Ipv6Words remote = {diag->id.idiag_dst[0], diag->id.idiag_dst[1],
                                  diag->id.idiag_dst[2], diag->id.idiag_dst[3]};
        rows.clear();
        AppendRowsOfIpv6Endpoint(endpoint.row, local, remote, dualStack, IpFamilies::kBoth, rows);
        for (const TcpRow& row : rows) endpoints.push_back({row, endpoint.inode});
      }
    }
  }
}

}  // namespace

TcpSourceResult ReadTcpEndpointsNetlink(std::vector<TcpEndpoint>& endpoints) {
  endpoints.clear();
  FileDescriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (fd.get() < 0) {
    return ResourceShortage(errno) ? TcpSourceResult::kFailed : TcpSourceResult::kRefused;
  }
  // Large reads keep the number of system calls low for big tables.
  constexpr std::size_t kBufferSize = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  TcpSourceResult result = DumpNetlink(fd.get(), AF_INET, 1, endpoints, buffer.get(), kBufferSize);
  if (result == TcpSourceResult::kOk) {
    // IPv6 sockets, with the IPv4 connections of dual-stack ones. A kernel
    // without IPv6 has none.
    const std::size_t ipv4Only = endpoints.size();
    const TcpSourceResult ipv6 =
        DumpNetlink(fd.get(), AF_INET6, 2, endpoints, buffer.get(), kBufferSize);
    if (ipv6 == TcpSourceResult::kRefused) {
      endpoints.resize(ipv4Only);
    } else {
      result = ipv6;
    }
  }
  if (result != TcpSourceResult::kOk) endpoints.clear();
  return result;
}

TcpSourceResult ReadTcpEndpointsProc(const std::string& root, std::vector<TcpEndpoint>& endpoints) {
  endpoints.clear();
  std::string text;
  if (ReadWholeFile(UnderRoot(root, "proc/net/tcp"), text) != 0) return TcpSourceResult::kFailed;
  ProcNetTcp parsed = ParseProcNetTcp(text);
  if (!parsed.ok) return TcpSourceResult::kFailed;
  endpoints = std::move(parsed.endpoints);

  // IPv6 sockets, with the IPv4 connections of dual-stack ones; no such
  // table without IPv6.
  const int error = ReadWholeFile(UnderRoot(root, "proc/net/tcp6"), text);
  if (error == ENOENT) return TcpSourceResult::kOk;
  if (error == 0) parsed = ParseProcNetTcp6(text, DualStackByDefault(root), IpFamilies::kBoth);
  if (error != 0 || !parsed.ok) {
    endpoints.clear();
    return TcpSourceResult::kFailed;
  }
  endpoints.insert(endpoints.end(), parsed.endpoints.begin(), parsed.endpoints.end());
  return TcpSourceResult::kOk;
}

void AssignOwningProcesses(std::vector<TcpEndpoint>& endpoints, const std::string& root) {
  std::unordered_map<std::uint64_t, int> owners;
  for (const TcpEndpoint& endpoint : endpoints) {
    if (endpoint.inode != 0) owners.emplace(endpoint.inode, 0);
  }
  std::size_t unresolved = owners.size();
  if (unresolved == 0) return;

  DirHandle proc(::opendir(UnderRoot(root, "proc").c_str()));
  if (!proc) return;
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
      const auto owner = owners.find(inode);
      if (owner != owners.end() && owner->second == 0) {
        owner->second = pid;
        --unresolved;
      }
    }
  }
  for (TcpEndpoint& endpoint : endpoints) {
    if (endpoint.inode == 0) continue;
    const auto owner = owners.find(endpoint.inode);
    if (owner != owners.end()) endpoint.row.pid = owner->second;
  }
}

TcpTable ReadTcpTable(const std::string& root) {
  TcpTable table;
  std::vector<TcpEndpoint> endpoints;
  // A fixture tree stands for another computer: only its files are read.
  TcpSourceResult result = TcpSourceResult::kRefused;
  if (root == "/" || root.empty()) result = ReadTcpEndpointsNetlink(endpoints);
  if (result == TcpSourceResult::kRefused) result = ReadTcpEndpointsProc(root, endpoints);
  switch (result) {
    case TcpSourceResult::kOk:
      break;
    case TcpSourceResult::kInvalidParameter:
      table.status = TcpTable::Status::kInvalidParameter;
      return table;
    case TcpSourceResult::kRefused:
    case TcpSourceResult::kFailed:
      table.status = TcpTable::Status::kFailed;
      return table;
  }
  AssignOwningProcesses(endpoints, root);
  table.rows.reserve(endpoints.size());
  for (const TcpEndpoint& endpoint : endpoints) table.rows.push_back(endpoint.row);
  return table;
}

std::string ProcessImagePath(int pid, const std::string& root) {
  if (pid <= 0) return std::string();
  const std::string link = UnderRoot(root, "proc/" + std::to_string(pid) + "/exe");
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      // The kernel marks an executable that was removed or replaced since the
      // process started; a file that really bears that name is left alone.
      static constexpr std::string_view kDeleted = " (deleted)";
      struct stat info {};
      if (path.size() > kDeleted.size() && path.ends_with(kDeleted) &&
          ::lstat(path.c_str(), &info) != 0) {
        path.resize(path.size() - kDeleted.size());
      }
      return path;
    }
    if (path.size() >= 64 * 1024) return std::string();
    path.resize(path.size() * 2);
  }
}

}  // namespace tarvelin
