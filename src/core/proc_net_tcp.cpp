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

// The lines of /proc/net/tcp or tcp6, the heading skipped. `addresses`
// reads the two address fields into the endpoint and says whether to keep
// it; the state and the inode are read here.
template <typename Addresses>
ProcNetTcp ParseTable(std::string_view text, const Addresses& addresses) {
  ProcNetTcp result;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++lineNumber;

    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.empty()) continue;
    if (lineNumber == 1 && fields[0] == "sl") continue;

    TcpEndpoint endpoint;
    std::uint32_t linuxState = 0;
    bool keep = true;
    const bool ok = fields.size() >= 10 && fields[0].back() == ':' &&
                    addresses(fields, endpoint, keep) && fields[3].size() == 2 &&
                    ParseNumber(fields[3], 16, linuxState) &&
                    ParseNumber(fields[9], 10, endpoint.inode);
    if (!ok) {
      result.ok = false;
      result.error = "line " + std::to_string(lineNumber) + ": not an entry of the TCP table: \"" +
                     std::string(line.substr(0, 120)) + "\"";
      result.endpoints.clear();
      return result;
    }
    if (!keep) continue;
    endpoint.row.state = LinuxTcpStateToNumber(linuxState);
    result.endpoints.push_back(endpoint);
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

ProcNetTcp ParseProcNetTcp6(std::string_view text, bool dualStackDefault) {
  return ParseTable(text, [dualStackDefault](const std::vector<std::string_view>& fields,
                                             TcpEndpoint& endpoint, bool& keep) {
    Ipv6Words local{}, remote{};
    if (!ParseAddressPort6(fields[1], local, endpoint.row.localPort) ||
        !ParseAddressPort6(fields[2], remote, endpoint.row.remotePort)) {
      return false;
    }
    keep = Ipv4EndpointOfIpv6(local, remote, dualStackDefault, endpoint.row);
    return true;
  });
}

ProcNetTcp ParseProcNetTcp(std::string_view text) {
  return ParseTable(
      text, [](const std::vector<std::string_view>& fields, TcpEndpoint& endpoint, bool& keep) {
        keep = true;
        return ParseAddressPort(fields[1], endpoint.row.localAddr, endpoint.row.localPort) &&
               ParseAddressPort(fields[2], endpoint.row.remoteAddr, endpoint.row.remotePort);
      });
}

}  // namespace tarvelin
