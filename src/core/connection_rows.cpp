// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/connection_rows.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "core/tcp_state.h"

namespace tarvelin {

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return path.substr(slash + 1);
}

std::string DottedAddress(std::uint32_t networkOrder) {
  unsigned char bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof bytes);
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(bytes[i]);
  }
  return text;
}

std::string LocalAddressText(const TcpRow& row) {
  return row.ipv6 ? Ipv6Text(row.localAddr6) : DottedAddress(row.localAddr);
}

std::string RemoteAddressText(const TcpRow& row) {
  return row.ipv6 ? Ipv6Text(row.remoteAddr6) : DottedAddress(row.remoteAddr);
}

ConnectionRow MakeConnectionRow(const TcpRow& row, const std::string& imagePath) {
  return ConnectionRow{FileNamePart(imagePath),       "TCP",
                       std::to_string(row.localPort), std::to_string(row.remotePort),
                       RemoteAddressText(row),        TcpStateToText(row.state)};
}

std::vector<ConnectionEntry> BuildConnectionEntries(
    const std::vector<TcpRow>& rows, const std::function<std::string(int pid)>& imagePath,
    const ColumnOrder& before) {
  std::unordered_map<int, std::string> paths;
  std::vector<ConnectionEntry> list;
  list.reserve(rows.size());
  for (const TcpRow& row : rows) {
    std::string path;
    if (row.pid != 0 && imagePath) {
      auto found = paths.find(row.pid);
      if (found == paths.end()) found = paths.emplace(row.pid, imagePath(row.pid)).first;
      path = found->second;
    }
    list.push_back({MakeConnectionRow(row, path), row});
  }
  std::stable_sort(list.begin(), list.end(),
                   [&](const ConnectionEntry& a, const ConnectionEntry& b) {
                     return before ? before(a.row[0], b.row[0]) : a.row[0] < b.row[0];
                   });
  return list;
}

std::vector<ConnectionRow> BuildConnectionList(const std::vector<TcpRow>& rows,
                                               const std::function<std::string(int pid)>& imagePath,
                                               const ColumnOrder& before) {
  std::vector<ConnectionRow> list;
  list.reserve(rows.size());
  for (ConnectionEntry& entry : BuildConnectionEntries(rows, imagePath, before)) {
    list.push_back(std::move(entry.row));
  }
  return list;
}

std::string JoinColumns(const ConnectionRow& row, char separator) {
  std::string text;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) text += separator;
    text += row[i];
  }
  return text;
}

}  // namespace tarvelin
