// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/tcp_table.h"

#include <cerrno>
#include <string_view>
#include <unordered_map>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/tcp_state.h"
#include "platform/kernel_sockets.h"
#include "platform/tcp_sources.h"

namespace tarvelin {

namespace {

// The states that the kernel's TCP table has always held: listening and
// connected endpoints (TCP_ESTABLISHED 1 to TCP_NEW_SYN_RECV 12). Newer
// kernels read bit 13 as "bound, neither listening nor connected"; such
// sockets are in no table and stay out.
constexpr std::uint32_t kTableStates = ((1u << 13) - 1) & ~1u;

// One dump of the TCP sockets of `family` (AF_INET or AF_INET6), their rows
// appended to `endpoints`: an IPv6 socket's IPv4 endpoints as IPv4 rows, its
// others as IPv6 rows (AppendRowsOfIpv6Endpoint).
TcpSourceResult DumpNetlink(SockDiag& diag, std::uint8_t family,
                            std::vector<TcpEndpoint>& endpoints) {
  const bool dualStackDefault = family == AF_INET6 && DualStackByDefault("/");
  std::vector<TcpRow> rows;  // the rows of one IPv6 endpoint
  return diag.Dump(family, IPPROTO_TCP, kTableStates, [&](const DiagSocket& socket) {
    TcpEndpoint endpoint;
    endpoint.row.state = LinuxTcpStateToNumber(socket.state);
    endpoint.row.localPort = socket.localPort;
    endpoint.row.remotePort = socket.remotePort;
    endpoint.inode = socket.inode;
    if (family == AF_INET) {
      endpoint.row.localAddr = socket.local[0];
      endpoint.row.remoteAddr = socket.remote[0];
      endpoints.push_back(endpoint);
      return;
    }
    // A listener tells whether it takes IPv4 too (IPV6_V6ONLY off).
    const bool dualStack = socket.v6Only < 0 ? dualStackDefault : socket.v6Only == 0;
    const Ipv6Words local = {socket.local[0], socket.local[1], socket.local[2], socket.local[3]};
    const Ipv6Words remote = {socket.remote[0], socket.remote[1], socket.remote[2],
                              socket.remote[3]};
    rows.clear();
    AppendRowsOfIpv6Endpoint(endpoint.row, local, remote, dualStack, IpFamilies::kBoth, rows);
    for (const TcpRow& row : rows) endpoints.push_back({row, endpoint.inode});
  });
}

}  // namespace

TcpSourceResult ReadTcpEndpointsNetlink(std::vector<TcpEndpoint>& endpoints) {
  endpoints.clear();
  SockDiag diag;
  if (diag.Status() != TcpSourceResult::kOk) return diag.Status();
  TcpSourceResult result = DumpNetlink(diag, AF_INET, endpoints);
  if (result == TcpSourceResult::kOk) {
    // IPv6 sockets, with the IPv4 connections of dual-stack ones. A kernel
    // without IPv6 has none.
    const std::size_t ipv4Only = endpoints.size();
    const TcpSourceResult ipv6 = DumpNetlink(diag, AF_INET6, endpoints);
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
  if (owners.empty()) return;
  FindSocketHolders(owners, root);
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
