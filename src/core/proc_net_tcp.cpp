#include "core/proc_net_tcp.h"

#include <charconv>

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

}  // namespace

ProcNetTcp ParseProcNetTcp(std::string_view text) {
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
    const bool ok = fields.size() >= 10 && fields[0].back() == ':' &&
                    ParseAddressPort(fields[1], endpoint.row.localAddr, endpoint.row.localPort) &&
                    ParseAddressPort(fields[2], endpoint.row.remoteAddr, endpoint.row.remotePort) &&
                    fields[3].size() == 2 && ParseNumber(fields[3], 16, linuxState) &&
                    ParseNumber(fields[9], 10, endpoint.inode);
    if (!ok) {
      result.ok = false;
      result.error = "line " + std::to_string(lineNumber) + ": not an entry of the TCP table: \"" +
                     std::string(line.substr(0, 120)) + "\"";
      result.endpoints.clear();
      return result;
    }
    endpoint.row.state = LinuxTcpStateToNumber(linuxState);
    result.endpoints.push_back(endpoint);
  }
  return result;
}

}  // namespace tarvelin
