// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// Size of a capture thread's receive buffer: every IPv4 datagram fits whole.
inline constexpr std::size_t kReceiveBufferSize = 65536;

// A capture's receive buffer. Each datagram is written at its start; the bytes
// past its length keep what earlier datagrams left there.
using ReceiveBuffer = std::array<std::uint8_t, kReceiveBufferSize>;

// The length to report of a receive result: none for a failed receive and for
// a datagram of 20 bytes or less, which are passed over without a packet
// number; a length past the largest IPv4 datagram is cut to 65,535.
std::optional<std::uint16_t> ReportedLength(int received);

// The five texts built for one datagram. Every line ends with CR LF.
// The texts are plain ASCII (the dump shows bytes from 128 up as '.').
struct ReportTexts {
  // The packet report, or an error report.
  std::string FPacketText;
  // IPv4: ten IP header lines. IPv6: the header's fields, the addresses when
  // captured whole, and the chain of extension headers ending with the upper
  // layer (or ", cut short" when a header runs past the captured bytes).
  std::string FIPHeaderText;
  // Nine TCP header lines; empty for any other protocol. IPv6: only in a
  // first fragment, and only the lines whose bytes were captured.
  std::string FTCPHeaderText;
  // The source and destination addresses: IPv4 dotted, right-aligned in 15
  // characters; IPv6 in RFC 5952 text, right-aligned in kMaxIpv6Text (39)
  // characters, blank when the address was not captured whole.
  std::string FSourceIP;
  std::string FDestIP;
};

// Builds the report texts of the datagram held in the first `length` bytes of
// `buffer`; `length` is greater than 20. A datagram whose version (the first
// byte's high four bits) is 6 gets the IPv6 report, which reads nothing past
// `length`: what was not captured is left out, a port shows as 0. Any other
// gets the IPv4 report, whose headers that reach past `length` read what the
// buffer still holds there. `packetNumber` is the report's Packet ID.
// Reuses the capacity of `out`: no allocation once the texts have grown.
void BuildReport(const ReceiveBuffer& buffer, std::uint16_t length, std::int32_t packetNumber,
                 ReportTexts& out);

// Adds the line "Process        : TEXT" after the destination line of the
// packet report `packetText`, naming the program of its datagram ("NAME (PID)",
// "uid UID" or "?"). TEXT stays plain ASCII as the report is: any other byte,
// and the backslash, is written as \xNN. An error report is left as it is.
void AddProcessLine(std::string& packetText, std::string_view process);

// Appends the hexadecimal and character dump of `data` (1 to 65,535 bytes),
// ending with the empty line.
void AppendDump(const std::uint8_t* data, std::size_t length, std::string& out);

// Where the dump of the packet report `packetText` begins, past its heading;
// npos for a text without a dump (an error report).
std::size_t DumpStart(std::string_view packetText);

// For a terminal: shows as '.' the bytes 25 to 31 and 127 in the character
// column of the `size` bytes at `dump`, a dump as AppendDump writes it (its
// lines ending with CR LF, or LF alone), so that no byte of a datagram
// reaches a terminal as a control character. The window and the packet log
// show those bytes as they are.
void HideDumpControls(char* dump, std::size_t size);

// What every error report begins with (UTF-8).
inline constexpr std::string_view kErrorReportPrefix = "Ошибка: ";

// kErrorReportPrefix followed by `description` without its trailing full
// stops and characters with codes 0 to 32.
std::string ErrorReport(std::string_view description);

}  // namespace tarvelin
