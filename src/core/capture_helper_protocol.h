// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// The lines that tarvelin-capture writes to its standard error, one for each
// event, and their reading:
//   "address ADDRESS"            an address of the capture interface (of every interface
//                                for "any"), dotted IPv4 or IPv6 text, one line for each,
//                                all of them before the ready line
//   "ready INTERFACE"            the capture is open and the stream header written
//   "counts RECEIVED DROPPED"    the kernel's counts, once a second and at the end
//   "error CODE TEXT"            the capture failed; CODE is the errno value (0: none known)
//   "bad-filter TEXT"            the capture filter (--filter) does not compile for the
//                                capture; TEXT is libpcap's reason
//   "refused REASON [ARGUMENT]"  the command line is refused (see Refusal); ARGUMENT is
//                                the caller's value that the reason is about
// Anything else (the refusal in words, the usage) is text for a person.
// Every byte that came from the caller (an interface name, an argument) is
// written escaped (see Escape), so that a line is always one line and what a
// caller gave can never read as a line of the helper's own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::helper_protocol {

inline constexpr std::string_view kAddress = "address ";
inline constexpr std::string_view kReady = "ready ";
inline constexpr std::string_view kCounts = "counts ";
inline constexpr std::string_view kError = "error ";
inline constexpr std::string_view kBadFilter = "bad-filter ";
inline constexpr std::string_view kRefused = "refused ";

// The longest capture filter expression the helper takes, in bytes.
inline constexpr std::size_t kMaxFilterBytes = 4096;

// Why a command line is refused; the argument a refused line carries is
// named in brackets.
enum class Refusal {
  kUnknownArgument,  // [the argument]
  kNoValue,          // [the option] has no value
  kOnePlace,         // more than one of --interface and --address
  kNoInterfaceName,  // [the value] is no interface name
  kNoAddress,        // [the value] is no IPv4 address
  kTwice,            // [the option] is given twice
  kBufferRange,      // [the value] is no number of KiB in range
  kBufferLimit,      // [the KiB asked] are more than a user who is not root may ask
  kFilterLength,     // the filter expression is too long
  kIpVersion,        // [the value] is neither 4 nor 6
  kNoPlace,          // neither --interface nor --address
  kTerminal,         // standard output is a terminal
  kPromiscuous,      // [the value] is neither yes nor no
  kSession,          // [the value] is no SSH_CONNECTION text (--session)
};

struct Line {
  enum Kind {
    kReadyLine,
    kCountsLine,
    kErrorLine,
    kBadFilterLine,
    kRefusedLine,
    kAddressLine,
    kOther
  } kind = kOther;
  Refusal refusal = Refusal::kUnknownArgument;
  std::uint64_t received = 0;
  std::uint64_t dropped = 0;
  int code = 0;
  // The interface, the error's text, libpcap's reason, the refused argument
  // (escaped), the address (an IPv4 or IPv6 address's text: a line whose
  // text is none is kOther), or the whole line for kOther.
  std::string text;
};

// Reads one line without its line end. Every text it gives is printable
// ASCII: a byte of the line that is not (which a helper never writes) comes
// as \xNN, as Escape writes it.
Line ParseLine(std::string_view line);

// `text` with every byte that is not printable ASCII, and the backslash,
// written as \xNN (two lower-case hexadecimal digits).
std::string Escape(std::string_view text);

// The lines, each with what it carries escaped.
std::string AddressLine(std::string_view address);
std::string ReadyLine(std::string_view interfaceName);
std::string CountsLine(std::uint64_t received, std::uint64_t dropped);
std::string ErrorLine(int code, std::string_view text);
std::string BadFilterLine(std::string_view reason);
std::string RefusedLine(Refusal refusal, std::string_view argument = {});

}  // namespace tarvelin::helper_protocol
