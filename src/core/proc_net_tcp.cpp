// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/proc_net_tcp.h"

#include <charconv>
#include <cstring>

#include "core/tcp_state.h"

namespace tarvelin {

namespace {

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

template <typename T>
bool ParseNumber(std::string_view text, int base, T& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "0100007F:0277": address word and port, both in hexadecimal.
bool ParseAddressPort(std::string_view text, std::uint32_t& address, std::uint16_t& port) {
  const std::size_t colon = text.find(':');
  if (colon != 8 || text.size() != 13) return false;
  return ParseNumber(text.substr(0, colon), 16, address) &&
         ParseNumber(text.substr(colon + 1), 16, port);
}

// "0000000000000000FFFF00000100007F:0277": four address words and the port.
bool ParseAddressPort6(std::string_view text, Ipv6Words& address, std::uint16_t& port) {
  const std::size_t colon = text.find(':');
  if (colon != 32 || text.size() != 37) return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (!ParseNumber(text.substr(i * 8, 8), 16, address[i])) return false;
  }
  return ParseNumber(text.substr(colon + 1), 16, port);
}

// The bytes of a word held in network byte order.
bool WordIs(std::uint32_t word, unsigned char b0, unsigned char b1, unsigned char b2,
            unsigned char b3) {
  unsigned char bytes[4];
  std::memcpy(bytes, &word, sizeof bytes);
  return bytes[0] == b0 && bytes[1] == b1 && bytes[2] == b2 && bytes[3] == b3;
}

bool IsUnspecified(const Ipv6Words& a) { return a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0; }

bool IsIpv4Mapped(const Ipv6Words& a) {
  return a[0] == 0 && a[1] == 0 && WordIs(a[2], 0, 0, 0xff, 0xff);
}

Ipv6Address AddressOfWords(const Ipv6Words& words) {
  Ipv6Address address{};
  std::memcpy(address.data(), words.data(), address.size());
  return address;
}

// The lines of /proc/net/tcp or tcp6, the heading skipped. `addresses`
// reads the two address fields into the rows of the endpoint (none, one or
// two) and appends them to `rows`; the state and the inode are read here.
template <typename Addresses>
ProcNetTcp ParseTable(std::string_view text, const Addresses& addresses) {
  ProcNetTcp result;
  std::size_t lineNumber = 0;
  std::vector<TcpRow> rows;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++lineNumber;

    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.empty()) continue;
    if (lineNumber == 1 && fields[0] == "sl") continue;

    TcpRow row;
    std::uint32_t linuxState = 0;
    std::uint64_t inode = 0;
    rows.clear();
    const bool ok = fields.size() >= 10 && fields[0].back() == ':' && fields[3].size() == 2 &&
                    ParseNumber(fields[3], 16, linuxState) && ParseNumber(fields[9], 10, inode) &&
                    addresses(fields, row, rows);
    if (!ok) {
      result.ok = false;
      result.error = "line " + std::to_string(lineNumber) + ": not an entry of the TCP table: \"" +
                     std::string(line.substr(0, 120)) + "\"";
      result.endpoints.clear();
      return result;
    }
    for (TcpRow& kept : rows) {
      kept.state = LinuxTcpStateToNumber(linuxState);
      result.endpoints.push_back({kept, inode});
    }
  }
  return result;
}

}  // namespace

bool Ipv4EndpointOfIpv6(const Ipv6Words& local, const Ipv6Words& remote, bool dualStack,
                        TcpRow& row) {
  const bool localOk = IsIpv4Mapped(local) || (dualStack && IsUnspecified(local));
  const bool remoteOk = IsIpv4Mapped(remote) || IsUnspecified(remote);
  if (!localOk || !remoteOk) return false;
  row.localAddr = local[3];
  row.remoteAddr = remote[3];
  return true;
}

bool Ipv6EndpointOfIpv6(const Ipv6Words& local, const Ipv6Words& remote, TcpRow& row) {
  if (IsIpv4Mapped(local) || IsIpv4Mapped(remote)) return false;
  row.ipv6 = true;
  row.localAddr = 0;
  row.remoteAddr = 0;
  row.localAddr6 = AddressOfWords(local);
  row.remoteAddr6 = AddressOfWords(remote);
  return true;
}

void AppendRowsOfIpv6Endpoint(const TcpRow& endpoint, const Ipv6Words& local,
                              const Ipv6Words& remote, bool dualStack, IpFamilies families,
                              std::vector<TcpRow>& rows) {
  TcpRow row = endpoint;
  if (families != IpFamilies::kIpv6Only && Ipv4EndpointOfIpv6(local, remote, dualStack, row)) {
    rows.push_back(row);
  }
  row = endpoint;
  if (families != IpFamilies::kIpv4Only && Ipv6EndpointOfIpv6(local, remote, row)) {
    rows.push_back(row);
  }
}

ProcNetTcp ParseProcNetTcp6(std::string_view text, bool dualStackDefault, IpFamilies families) {
  return ParseTable(text, [dualStackDefault, families](const std::vector<std::string_view>& fields,
                                                       TcpRow& row, std::vector<TcpRow>& rows) {
    Ipv6Words local{}, remote{};
    if (!ParseAddressPort6(fields[1], local, row.localPort) ||
        !ParseAddressPort6(fields[2], remote, row.remotePort)) {
      return false;
    }
    AppendRowsOfIpv6Endpoint(row, local, remote, dualStackDefault, families, rows);
    return true;
  });
}

ProcNetTcp ParseProcNetTcp(std::string_view text) {
  return ParseTable(text, [](const std::vector<std::string_view>& fields, TcpRow& row,
                             std::vector<TcpRow>& rows) {
    if (!ParseAddressPort(fields[1], row.localAddr, row.localPort) ||
        !ParseAddressPort(fields[2], row.remoteAddr, row.remotePort)) {
      return false;
    }
    rows.push_back(row);
    return true;
  });
}

}  // namespace tarvelin
