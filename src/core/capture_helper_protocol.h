// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// The lines that tarvelin-capture writes to its standard error, one for each
// event, and their reading:
//   "ready INTERFACE"            the capture is open and the stream header written
//   "counts RECEIVED DROPPED"    the kernel's counts, once a second and at the end
//   "error CODE TEXT"            the capture failed; CODE is the errno value (0: none known)
//   "bad-filter TEXT"            the capture filter (--filter) does not compile for the
//                                capture; TEXT is libpcap's reason
// Anything else (a message of the argument check) is text for a person.
// Every byte that came from the caller (an interface name, an argument) is
// written escaped (see Escape), so that a line is always one line and what a
// caller gave can never read as a line of the helper's own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::helper_protocol {

inline constexpr std::string_view kReady = "ready ";
inline constexpr std::string_view kCounts = "counts ";
inline constexpr std::string_view kError = "error ";
inline constexpr std::string_view kBadFilter = "bad-filter ";

// The longest capture filter expression the helper takes, in bytes.
inline constexpr std::size_t kMaxFilterBytes = 4096;

struct Line {
  enum Kind { kReadyLine, kCountsLine, kErrorLine, kBadFilterLine, kOther } kind = kOther;
  std::uint64_t received = 0;
  std::uint64_t dropped = 0;
  int code = 0;
  // The interface, the error's text, libpcap's reason, or the whole line for kOther.
  std::string text;
};

// Reads one line without its line end.
Line ParseLine(std::string_view line);

// `text` with every byte that is not printable ASCII, and the backslash,
// written as \xNN (two lower-case hexadecimal digits).
std::string Escape(std::string_view text);

// The lines, each with what it carries escaped.
std::string ReadyLine(std::string_view interfaceName);
std::string CountsLine(std::uint64_t received, std::uint64_t dropped);
std::string ErrorLine(int code, std::string_view text);
std::string BadFilterLine(std::string_view reason);

}  // namespace tarvelin::helper_protocol
