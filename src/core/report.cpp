// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace tarvelin {

namespace {

constexpr std::string_view kSeparator =
    "==============================================================================\r\n";
constexpr std::string_view kDumpHeading =
    "------------------------------ Packet dump -----------------------------------\r\n";

// Three characters per byte value: two upper-case hexadecimal digits and a blank.
struct HexTable {
  char text[256][3];
  constexpr HexTable() : text() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      text[i][0] = kDigits[i >> 4];
      text[i][1] = kDigits[i & 15];
      text[i][2] = ' ';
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
  char text[16];
  char* end = text;
  for (int i = 0; i < 4; ++i) {
    if (i) *end++ = '.';
    end = std::to_chars(end, text + sizeof text, p[i]).ptr;
  }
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
    for (int i = 0; i < 8; ++i, p += 3) std::memcpy(p, kHex.text[b[i]], 3);
    *p++ = '|';
    *p++ = ' ';
    for (int i = 8; i < 16; ++i, p += 3) std::memcpy(p, kHex.text[b[i]], 3);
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

void BuildReport(const ReceiveBuffer& buffer, std::uint16_t length, std::int32_t packetNumber,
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

}  // namespace tarvelin
