// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "core/ip_address.h"
#include "core/ipv6_chain.h"

namespace tarvelin {

namespace {

constexpr std::string_view kSeparator =
    "==============================================================================\r\n";
constexpr std::string_view kDumpHeading =
    "------------------------------ Packet dump -----------------------------------\r\n";

// Three characters per byte value: two upper-case hexadecimal digits and a
// blank, and one more blank so that each entry is copied with one 4-byte store
// (the fourth byte is overwritten by what follows it in the dump).
struct HexTable {
  char text[256][4];
  constexpr HexTable() : text() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      text[i][0] = kDigits[i >> 4];
      text[i][1] = kDigits[i & 15];
      text[i][2] = ' ';
      text[i][3] = ' ';
    }
  }
};
constexpr HexTable kHex;

// The character column shows bytes 25 to 127 as themselves, every other byte as '.'.
struct CharTable {
  char text[256];
  constexpr CharTable() : text() {
    for (int i = 0; i < 256; ++i) text[i] = (i >= 25 && i <= 127) ? static_cast<char>(i) : '.';
  }
};
constexpr CharTable kChar;

// What a terminal is shown of a character column's byte: the control
// characters that kChar keeps, 25 to 31 and 127, as '.'.
struct TerminalCharTable {
  char text[256];
  constexpr TerminalCharTable() : text() {
    for (int i = 0; i < 256; ++i) {
      text[i] = ((i >= 25 && i <= 31) || i == 127) ? '.' : static_cast<char>(i);
    }
  }
};
constexpr TerminalCharTable kTerminalChar;

constexpr std::size_t kFullLine = 79;  // label, 16 bytes, separator, column, CR LF
constexpr std::size_t kColumnAt = 61;  // the character column starts in column 62

std::uint32_t Read16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

std::int32_t Read32(const std::uint8_t* p) {
  const std::uint32_t value =
      (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  return static_cast<std::int32_t>(value);  // shown as a signed 32-bit number
}

void AppendInt(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// "%-5d"
void AppendLeft5(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto width = static_cast<std::size_t>(end - digits);
  out.append(digits, end);
  if (width < 5) out.append(5 - width, ' ');
}

// The dotted form of the address at `p`, right-aligned in 15 characters ("%15s").
void AppendAddress15(std::string& out, const std::uint8_t* p) {
  char text[15];
  char* end = WriteIpv4(p, text);
  const auto width = static_cast<std::size_t>(end - text);
  if (width < 15) out.append(15 - width, ' ');
  out.append(text, end);
}

void AppendLine(std::string& out, std::string_view label, std::int64_t value) {
  out.append(label);
  AppendInt(out, value);
  out.append("\r\n", 2);
}

std::size_t DumpSize(std::size_t length) {
  const std::size_t full = (length - 1) / 16;  // every line but the last is full
  const std::size_t last = length - full * 16;
  return full * kFullLine + kColumnAt + last + 2 + 2;
}

// Advances a six-digit decimal label by 10.
void NextLabel(char* label) {
  for (int i = 4; i >= 0; --i) {
    if (label[i] != '9') {
      ++label[i];
      return;
    }
    label[i] = '0';
  }
}

}  // namespace

void AppendDump(const std::uint8_t* data, std::size_t length, std::string& out) {
  if (length == 0) return;
  const std::size_t start = out.size();
  out.resize(start + DumpSize(length));
  char* p = out.data() + start;

  char label[7] = {'0', '0', '0', '0', '0', '0', ' '};
  std::size_t j = 0;
  for (; length - j > 16; j += 16) {
    const std::uint8_t* b = data + j;
    std::memcpy(p, label, 7);
    p += 7;
    for (int i = 0; i < 8; ++i, p += 3) std::memcpy(p, kHex.text[b[i]], 4);
    *p++ = '|';
    *p++ = ' ';
    for (int i = 8; i < 16; ++i, p += 3) std::memcpy(p, kHex.text[b[i]], 4);
    std::memset(p, ' ', 4);
    p += 4;
    for (int i = 0; i < 16; ++i) *p++ = kChar.text[b[i]];
    *p++ = '\r';
    *p++ = '\n';
    NextLabel(label);
  }

  // The last line, 1 to 16 bytes: its character column starts where every other one does.
  const std::size_t n = length - j;
  const std::uint8_t* b = data + j;
  char* line = p;
  std::memcpy(p, label, 7);
  p += 7;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 8) {
      *p++ = '|';
      *p++ = ' ';
    }
    std::memcpy(p, kHex.text[b[i]], 3);
    p += 3;
  }
  char* column = line + kColumnAt;
  std::memset(p, ' ', static_cast<std::size_t>(column - p));
  p = column;
  for (std::size_t i = 0; i < n; ++i) *p++ = kChar.text[b[i]];
  std::copy_n("\r\n\r\n", 4, p);  // the line's end and the blank line after the dump
}

std::size_t DumpStart(std::string_view packetText) {
  const std::size_t heading = packetText.find(kDumpHeading);
  return heading == std::string_view::npos ? heading : heading + kDumpHeading.size();
}

void AddProcessLine(std::string& packetText, std::string_view process) {
  const std::size_t heading = packetText.find(kDumpHeading);
  if (heading == std::string::npos) return;
  std::string line = "Process        : ";
  for (const char c : process) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '\\') {
      line += c;
    } else {
      line += "\\x";
      line += kHex.text[byte][0];
      line += kHex.text[byte][1];
    }
  }
  line += "\r\n";
  packetText.insert(heading, line);
}

void HideDumpControls(char* dump, std::size_t size) {
  char* p = dump;
  char* const end = dump + size;
  // Up to the blank line that ends the dump. A column never holds CR or LF.
  while (p < end && *p != '\r' && *p != '\n') {
    char* c = static_cast<std::size_t>(end - p) > kColumnAt ? p + kColumnAt : end;
    for (; c < end && *c != '\r' && *c != '\n'; ++c) {
      *c = kTerminalChar.text[static_cast<unsigned char>(*c)];
    }
    p = c;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
}

std::optional<std::uint16_t> ReportedLength(int received) {
  if (received <= 20) return std::nullopt;  // also a failed receive
  return static_cast<std::uint16_t>(std::min(received, 65535));
}

namespace {

// The IPv4 report: reads the headers at their places whatever `length` is.
void BuildIpv4Report(const ReceiveBuffer& buffer, std::uint16_t length, std::int32_t packetNumber,
                     ReportTexts& out) {
  const std::uint8_t* ip = buffer.data();
  const std::uint8_t* transport = ip + 20;  // never past the IP header's 20 bytes
  const int protocol = ip[9];

  std::string& report = out.FPacketText;
  report.clear();
  report.append(kSeparator);
  report.append("Packet ID: ");
  AppendLeft5(report, packetNumber);
  report.append(" TTL: ");
  AppendInt(report, ip[8]);
  report.append("\r\n");

  std::string& header = out.FIPHeaderText;
  header.clear();
  AppendLine(header, "iph_verlen  : ", ip[0]);
  AppendLine(header, "iph_tos     : ", ip[1]);
  AppendLine(header, "iph_length  : ", Read16(ip + 2));
  AppendLine(header, "iph_id      : ", Read16(ip + 4));
  AppendLine(header, "iph_offset  : ", Read16(ip + 6));
  AppendLine(header, "iph_ttl     : ", ip[8]);
  AppendLine(header, "iph_protocol: ", ip[9]);
  AppendLine(header, "iph_xsum    : ", Read16(ip + 10));
  AppendLine(header, "iph_src     : ", Read32(ip + 12));
  AppendLine(header, "iph_dest    : ", Read32(ip + 16));

  out.FTCPHeaderText.clear();
  std::string_view icmpType;
  std::uint32_t sourcePort = 0;
  std::uint32_t destPort = 0;
  char unsupported[] = "Unsupported (0x00)";
  std::string_view name;
  switch (protocol) {
    case 1:
      name = "ICMP";
      icmpType = transport[0] == 0 ? "Echo reply" : transport[0] == 8 ? "Echo" : "Unknown";
      break;
    case 6: {
      name = "TCP";
      std::string& tcp = out.FTCPHeaderText;
      AppendLine(tcp, "sourcePort         : ", Read16(transport));
      AppendLine(tcp, "destinationPort    : ", Read16(transport + 2));
      AppendLine(tcp, "sequenceNumber     : ", Read32(transport + 4));
      AppendLine(tcp, "acknowledgeNumber  : ", Read32(transport + 8));
      AppendLine(tcp, "dataoffset         : ", transport[12]);
      AppendLine(tcp, "flags              : ", transport[13]);
      AppendLine(tcp, "windows            : ", Read16(transport + 14));
      AppendLine(tcp, "checksum           : ", Read16(transport + 16));
      AppendLine(tcp, "urgentPointer      : ", Read16(transport + 18));
      sourcePort = Read16(transport);
      destPort = Read16(transport + 2);
      break;
    }
    case 17:
      name = "UDP";
      sourcePort = Read16(transport);
      destPort = Read16(transport + 2);
      break;
    default:
      unsupported[15] = kHex.text[protocol][0];
      unsupported[16] = kHex.text[protocol][1];
      name = std::string_view(unsupported, sizeof unsupported - 1);
      break;
  }

  report.append("Packet size: ");
  AppendLeft5(report, length);
  report.append(" bytes type: ");
  report.append(name);
  report.append("\r\n");
  if (!icmpType.empty()) {
    report.append("ICMP Type: ");
    report.append(icmpType);
    report.append("\r\n");
  }

  report.append("Source IP      : ");
  AppendAddress15(report, ip + 12);
  report.append(": ");
  AppendInt(report, sourcePort);
  report.append("\r\n");

  out.FSourceIP.clear();
  AppendAddress15(out.FSourceIP, ip + 12);
  out.FDestIP.clear();
  AppendAddress15(out.FDestIP, ip + 16);

  report.append("Destination IP : ");
  AppendAddress15(report, ip + 16);
  report.append(": ");
  AppendInt(report, destPort);
  report.append("\r\n");
  report.append(kDumpHeading);

  AppendDump(ip, length, report);
}

// ------------------------------------------------------------------- IPv6

using namespace next_header;

// The name of a header in the chain line; empty for one shown as "Unsupported (0xNN)".
std::string_view ChainName(int next) {
  switch (next) {
    case kHopByHop:
      return "Hop-by-Hop Options";
    case kRouting:
      return "Routing";
    case kFragment:
      return "Fragment";
    case kDestinationOptions:
      return "Destination Options";
    case kAuthentication:
      return "Authentication";
    case kMobility:
      return "Mobility";
    case kHip:
      return "HIP";
    case kShim6:
      return "Shim6";
    case kTcp:
      return "TCP";
    case kUdp:
      return "UDP";
    case kIcmpv6:
      return "ICMPv6";
    case kNoNextHeader:
      return "No Next Header";
    case kEsp:
      return "ESP";
    default:
      return {};
  }
}

std::string_view Icmpv6TypeName(int type) {
  switch (type) {
    case 1:
      return "Destination unreachable";
    case 2:
      return "Packet too big";
    case 3:
      return "Time exceeded";
    case 4:
      return "Parameter problem";
    case 128:
      return "Echo";
    case 129:
      return "Echo reply";
    case 133:
      return "Router solicitation";
    case 134:
      return "Router advertisement";
    case 135:
      return "Neighbor solicitation";
    case 136:
      return "Neighbor advertisement";
    case 137:
      return "Redirect";
    default:
      return "Unknown";
  }
}

void AppendUnsupported(std::string& out, int value) {
  char text[] = "Unsupported (0x00)";
  text[15] = kHex.text[value][0];
  text[16] = kHex.text[value][1];
  out.append(text, sizeof text - 1);
}

// The RFC 5952 text of the address at `address`, right-aligned in kMaxIpv6Text
// characters; blanks alone when it was not captured whole.
void AppendAddress39(std::string& out, const std::uint8_t* address, bool captured) {
  const std::size_t start = out.size();
  if (captured) AppendIpv6(out, address);
  out.insert(start, kMaxIpv6Text - (out.size() - start), ' ');
}

void AppendChainName(std::string& out, int next) {
  const std::string_view name = ChainName(next);
  if (name.empty()) {
    AppendUnsupported(out, next);
  } else {
    out.append(name);
  }
}

// `aligned` without the blanks that right-align it.
std::string_view Unaligned(const std::string& aligned) {
  const std::size_t start = aligned.find_first_not_of(' ');
  return start == std::string::npos ? std::string_view() : std::string_view(aligned).substr(start);
}

void AppendTextLine(std::string& out, std::string_view label, std::string_view text) {
  out.append(label);
  out.append(text);
  out.append("\r\n", 2);
}

// The IPv6 report: reads nothing past `length` (more than 20).
void BuildIpv6Report(const std::uint8_t* ip, std::size_t length, std::int32_t packetNumber,
                     ReportTexts& out) {
  const bool sourceCaptured = length >= 24;
  const bool destCaptured = length >= kIpv6HeaderSize;
  const Ipv6Chain chain = WalkChain(ip, length);
  // The upper-layer header, when this datagram holds its start.
  const bool upperHeld = !chain.cutShort && chain.firstFragment;
  const std::size_t upperAt = chain.upperAt;
  const std::uint8_t* upper = ip + upperAt;
  // How many bytes of the upper-layer header were captured.
  const std::size_t upperBytes = upperHeld && upperAt < length ? length - upperAt : 0;

  // Each address is written once, then copied where it is shown.
  out.FSourceIP.clear();
  AppendAddress39(out.FSourceIP, ip + 8, sourceCaptured);
  out.FDestIP.clear();
  AppendAddress39(out.FDestIP, ip + 24, destCaptured);

  std::string& header = out.FIPHeaderText;
  header.clear();
  AppendLine(header, "ip6_version : ", ip[0] >> 4);
  AppendLine(header, "ip6_class   : ", ((ip[0] & 15) << 4) | (ip[1] >> 4));
  AppendLine(header, "ip6_flow    : ", ((ip[1] & 15) << 16) | (ip[2] << 8) | ip[3]);
  AppendLine(header, "ip6_length  : ", Read16(ip + 4));
  AppendLine(header, "ip6_next    : ", ip[6]);
  AppendLine(header, "ip6_hops    : ", ip[7]);
  if (sourceCaptured) AppendTextLine(header, "ip6_src     : ", Unaligned(out.FSourceIP));
  if (destCaptured) AppendTextLine(header, "ip6_dest    : ", Unaligned(out.FDestIP));
  header.append("ip6_chain   : ");
  for (int i = 0; i < chain.count; ++i) {
    if (i) header.append(", ");
    AppendChainName(header, chain.extensions[static_cast<std::size_t>(i)]);
  }
  if (chain.cutShort) {
    header.append(", cut short");
  } else {
    if (chain.count) header.append(", ");
    AppendChainName(header, chain.upper);
  }
  header.append("\r\n");

  std::string& tcp = out.FTCPHeaderText;
  tcp.clear();
  std::uint32_t sourcePort = 0;
  std::uint32_t destPort = 0;
  if ((chain.upper == kTcp || chain.upper == kUdp) && upperBytes >= 4) {
    sourcePort = Read16(upper);
    destPort = Read16(upper + 2);
  }
  if (chain.upper == kTcp) {
    if (upperBytes >= 2) AppendLine(tcp, "sourcePort         : ", Read16(upper));
    if (upperBytes >= 4) AppendLine(tcp, "destinationPort    : ", Read16(upper + 2));
    if (upperBytes >= 8) AppendLine(tcp, "sequenceNumber     : ", Read32(upper + 4));
    if (upperBytes >= 12) AppendLine(tcp, "acknowledgeNumber  : ", Read32(upper + 8));
    if (upperBytes >= 13) AppendLine(tcp, "dataoffset         : ", upper[12]);
    if (upperBytes >= 14) AppendLine(tcp, "flags              : ", upper[13]);
    if (upperBytes >= 16) AppendLine(tcp, "windows            : ", Read16(upper + 14));
    if (upperBytes >= 18) AppendLine(tcp, "checksum           : ", Read16(upper + 16));
    if (upperBytes >= 20) AppendLine(tcp, "urgentPointer      : ", Read16(upper + 18));
  }

  std::string& report = out.FPacketText;
  report.clear();
  report.append(kSeparator);
  report.append("Packet ID: ");
  AppendLeft5(report, packetNumber);
  report.append(" TTL: ");
  AppendInt(report, ip[7]);
  report.append("\r\n");

  report.append("Packet size: ");
  AppendLeft5(report, static_cast<std::int64_t>(length));
  report.append(" bytes type: ");
  if (chain.upper == kTcp || chain.upper == kUdp || chain.upper == kIcmpv6) {
    report.append(ChainName(chain.upper));
  } else {
    AppendUnsupported(report, chain.upper);
  }
  report.append("\r\n");
  if (chain.upper == kIcmpv6) {
    report.append("ICMPv6 Type: ");
    report.append(upperBytes >= 1 ? Icmpv6TypeName(upper[0]) : "Unknown");
    report.append("\r\n");
  }

  report.append("Source IP      : ");
  report.append(out.FSourceIP);
  report.append(": ");
  AppendInt(report, sourcePort);
  report.append("\r\n");

  report.append("Destination IP : ");
  report.append(out.FDestIP);
  report.append(": ");
  AppendInt(report, destPort);
  report.append("\r\n");
  report.append(kDumpHeading);

  AppendDump(ip, length, report);
}

}  // namespace

void BuildReport(const ReceiveBuffer& buffer, std::uint16_t length, std::int32_t packetNumber,
                 ReportTexts& out) {
  if ((buffer[0] >> 4) == 6) {
    BuildIpv6Report(buffer.data(), length, packetNumber, out);
  } else {
    BuildIpv4Report(buffer, length, packetNumber, out);
  }
}

}  // namespace tarvelin
