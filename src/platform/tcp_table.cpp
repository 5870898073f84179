#include "platform/tcp_table.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

TcpSourceResult ReadTcpEndpointsNetlink(std::vector<TcpEndpoint>& endpoints) {
  endpoints.clear();
  FileDescriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (fd.get() < 0) {
    return ResourceShortage(errno) ? TcpSourceResult::kFailed : TcpSourceResult::kRefused;
  }

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.header.nlmsg_seq = 1;
  query.request.sdiag_family = AF_INET;
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = ~0u;  // every state

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(fd.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel),
                    sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return FromNetlinkError(errno);

  // Large reads keep the number of system calls low for big tables.
  constexpr std::size_t kBufferSize = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    const ssize_t received = ::recv(fd.get(), buffer.get(), kBufferSize, 0);
    if (received < 0) {
      if (errno == EINTR) continue;
      endpoints.clear();
      return FromNetlinkError(errno);
    }
    if (received == 0) {
      endpoints.clear();
      return TcpSourceResult::kFailed;
    }
    int length = static_cast<int>(received);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.get()); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
      if (message->nlmsg_seq != query.header.nlmsg_seq) continue;
      if (message->nlmsg_type == NLMSG_DONE) return TcpSourceResult::kOk;
      if (message->nlmsg_type == NLMSG_ERROR) {
        endpoints.clear();
        if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return TcpSourceResult::kFailed;
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        return error->error == 0 ? TcpSourceResult::kOk : FromNetlinkError(-error->error);
      }
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        continue;
      }
      const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      if (diag->idiag_family != AF_INET) continue;
      TcpEndpoint endpoint;
      endpoint.row.state = LinuxTcpStateToNumber(diag->idiag_state);
      endpoint.row.localAddr = diag->id.idiag_src[0];
      endpoint.row.localPort = ntohs(diag->id.idiag_sport);
      endpoint.row.remoteAddr = diag->id.idiag_dst[0];
      endpoint.row.remotePort = ntohs(diag->id.idiag_dport);
      endpoint.inode = diag->idiag_inode;
      endpoints.push_back(endpoint);
    }
  }
}

TcpSourceResult ReadTcpEndpointsProc(const std::string& root, std::vector<TcpEndpoint>& endpoints) {
  endpoints.clear();
  FileDescriptor fd(::open(UnderRoot(root, "proc/net/tcp").c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return TcpSourceResult::kFailed;
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return TcpSourceResult::kFailed;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ProcNetTcp parsed = ParseProcNetTcp(text);
  if (!parsed.ok) return TcpSourceResult::kFailed;
  endpoints = std::move(parsed.endpoints);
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
  while (unresolved > 0) {
    const dirent* process = ::readdir(proc.get());
    if (process == nullptr) break;
    int pid = 0;
    if (!ParsePid(process->d_name, pid)) continue;
    const std::string fdPath = std::string(process->d_name) + "/fd";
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
      return path;
    }
    if (path.size() >= 64 * 1024) return std::string();
    path.resize(path.size() * 2);
  }
}

}  // namespace tarvelin
