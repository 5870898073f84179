// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// The lines that tarvelin-capture writes to its standard error, one for each
// event, and their reading:
//   "ready INTERFACE"            the capture is open and the stream header written
//   "counts RECEIVED DROPPED"    the kernel's counts, once a second and at the end
//   "error CODE TEXT"            the capture failed; CODE is the errno value (0: none known)
// Anything else (a message of the argument check) is text for a person.
// Every byte that came from the caller (an interface name, an argument) is
// written escaped (see Escape), so that a line is always one line and what a
// caller gave can never read as a line of the helper's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::helper_protocol {

inline constexpr std::string_view kReady = "ready ";
inline constexpr std::string_view kCounts = "counts ";
inline constexpr std::string_view kError = "error ";

struct Line {
  enum Kind { kReadyLine, kCountsLine, kErrorLine, kOther } kind = kOther;
  std::uint64_t received = 0;
  std::uint64_t dropped = 0;
  int code = 0;
  std::string text;  // the interface, the error's text, or the whole line for kOther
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

}  // namespace tarvelin::helper_protocol
