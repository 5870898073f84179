// SPDX-License-Identifier: GPL-2.0-or-later
// The lines tarvelin-capture writes to its standard error, read back.

#include "core/capture_helper_protocol.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvelin::helper_protocol {
namespace {

TEST(CaptureHelperProtocol, Lines) {
  struct Case {
    std::string line;
    Line::Kind kind;
    std::uint64_t received = 0;
    std::uint64_t dropped = 0;
    int code = 0;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"ready lo", Line::kReadyLine, 0, 0, 0, "lo"},
      {"counts 0 0", Line::kCountsLine, 0, 0, 0, ""},
      {"counts 18446744073709551615 7", Line::kCountsLine, 18446744073709551615u, 7, 0, ""},
      {"error 1 Operation not permitted", Line::kErrorLine, 0, 0, 1, "Operation not permitted"},
      {"error 0 eth0: link type 147 is not supported", Line::kErrorLine, 0, 0, 0,
       "eth0: link type 147 is not supported"},
      {"bad-filter can't parse filter expression: syntax error", Line::kBadFilterLine, 0, 0, 0,
       "can't parse filter expression: syntax error"},
      {"address 10.0.0.1", Line::kAddressLine, 0, 0, 0, "10.0.0.1"},
      {"address fe80::1:2ff:fe03:405", Line::kAddressLine, 0, 0, 0, "fe80::1:2ff:fe03:405"},
      {"address ::ffff:192.0.2.5", Line::kAddressLine, 0, 0, 0, "::ffff:192.0.2.5"},
      // An address line carries one address, whole, and nothing else.
      {"address", Line::kOther, 0, 0, 0, "address"},
      {"address ", Line::kOther, 0, 0, 0, "address "},
      {"address 10.0.0.256", Line::kOther, 0, 0, 0, "address 10.0.0.256"},
      {"address 10.0.0.1 ", Line::kOther, 0, 0, 0, "address 10.0.0.1 "},
      {"address 10.0.0.1 ready eth0", Line::kOther, 0, 0, 0, "address 10.0.0.1 ready eth0"},
      {"address fe80::1%eth0", Line::kOther, 0, 0, 0, "address fe80::1%eth0"},
      {"address eth0", Line::kOther, 0, 0, 0, "address eth0"},
      // Anything else is text for a person, kept whole.
      {"ready", Line::kOther, 0, 0, 0, "ready"},
      {"counts 5", Line::kOther, 0, 0, 0, "counts 5"},
      {"counts 5 x", Line::kOther, 0, 0, 0, "counts 5 x"},
      {"counts -1 0", Line::kOther, 0, 0, 0, "counts -1 0"},
      {"counts 5 6 7", Line::kOther, 0, 0, 0, "counts 5 6 7"},
      {"counts 99999999999999999999 0", Line::kOther, 0, 0, 0, "counts 99999999999999999999 0"},
      {"error -1 x", Line::kOther, 0, 0, 0, "error -1 x"},
      {"error x y", Line::kOther, 0, 0, 0, "error x y"},
      {"error 5", Line::kOther, 0, 0, 0, "error 5"},
      {"bad-filter", Line::kOther, 0, 0, 0, "bad-filter"},
      {"tarvelin-capture: unknown argument '-x'", Line::kOther, 0, 0, 0,
       "tarvelin-capture: unknown argument '-x'"},
      {"", Line::kOther, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Line line = ParseLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.received, c.received);
    EXPECT_EQ(line.dropped, c.dropped);
    EXPECT_EQ(line.code, c.code);
    EXPECT_EQ(line.text, c.text);
  }
}

// What is written reads back as written; whatever a caller's bytes hold,
// a written line stays one line of its own kind.
TEST(CaptureHelperProtocol, WrittenLinesReadBack) {
  EXPECT_EQ(ParseLine(ReadyLine("veth0")).text, "veth0");
  EXPECT_EQ(AddressLine("192.0.2.5"), "address 192.0.2.5");
  EXPECT_EQ(ParseLine(AddressLine("2001:db8::5")).kind, Line::kAddressLine);
  EXPECT_EQ(ParseLine(AddressLine("2001:db8::5")).text, "2001:db8::5");
  // What is no address, escaped, is none on reading either.
  const std::string notAddress = AddressLine("10.0.0.1\nready x");
  EXPECT_EQ(notAddress, "address 10.0.0.1\\x0aready x");
  EXPECT_EQ(ParseLine(notAddress).kind, Line::kOther);
  const Line counts = ParseLine(CountsLine(12, 3));
  EXPECT_EQ(counts.kind, Line::kCountsLine);
  EXPECT_EQ(counts.received, 12u);
  EXPECT_EQ(counts.dropped, 3u);
  const std::string error = ErrorLine(19, "eth9:\nNo such\r device");
  EXPECT_EQ(error, "error 19 eth9:\\x0aNo such\\x0d device");
  const Line read = ParseLine(error);
  EXPECT_EQ(read.kind, Line::kErrorLine);
  EXPECT_EQ(read.code, 19);
  EXPECT_EQ(read.text, "eth9:\\x0aNo such\\x0d device");
  const std::string refused = BadFilterLine("unknown host '\x1b[2J'\nready x");
  EXPECT_EQ(refused, "bad-filter unknown host '\\x1b[2J'\\x0aready x");
  EXPECT_EQ(ParseLine(refused).kind, Line::kBadFilterLine);
  EXPECT_EQ(ParseLine(refused).text, "unknown host '\\x1b[2J'\\x0aready x");
}

// A refused command line names its reason by a word the front end reads and
// tells in its own words; the caller's value that the reason is about is
// escaped; a word it does not know is text for a person.
TEST(CaptureHelperProtocol, RefusalsReadBackWithTheirArgument) {
  struct Case {
    Refusal refusal;
    std::string argument;
    std::string line;
  } cases[] = {
      {Refusal::kNoInterfaceName, "a b", "refused interface a b"},
      {Refusal::kNoInterfaceName, "e\x1b[31mred\nready x",
       "refused interface e\\x1b[31mred\\x0aready x"},
      {Refusal::kUnknownArgument, "-x", "refused argument -x"},
      {Refusal::kTwice, "--ip", "refused twice --ip"},
      {Refusal::kBufferLimit, "300000", "refused buffer-limit 300000"},
      {Refusal::kNoPlace, "", "refused no-place"},
      {Refusal::kTerminal, "", "refused terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RefusedLine(c.refusal, c.argument), c.line);
    const Line line = ParseLine(c.line);
    EXPECT_EQ(line.kind, Line::kRefusedLine);
    EXPECT_EQ(line.refusal, c.refusal);
    EXPECT_EQ(line.text, Escape(c.argument));
  }
  for (const char* other : {"refused", "refused ", "refused nonsense x", "refusedinterface x"}) {
    EXPECT_EQ(ParseLine(other).kind, Line::kOther) << other;
  }
}

// Printable ASCII stays as it is; every other byte, and the backslash that
// starts an escape, is written as \xNN.
TEST(CaptureHelperProtocol, EscapesEveryByteThatIsNotPrintable) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"eth0 ~!@#$%^&*()_+{}|:\"<>?", "eth0 ~!@#$%^&*()_+{}|:\"<>?"},
      {"a\nerror 1 x", "a\\x0aerror 1 x"},
      {"\r\tready eth0", "\\x0d\\x09ready eth0"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"back\\slash\\x41", "back\\x5cslash\\x5cx41"},
      {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
      {"caf\xc3\xa9", "caf\\xc3\\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(Escape(c.in), c.out);
    for (const auto& line : {ReadyLine(c.in), ErrorLine(1, c.in), BadFilterLine(c.in)}) {
      EXPECT_EQ(line.find_first_of(std::string("\n\r\0", 3)), std::string::npos);
    }
    EXPECT_EQ(AddressLine(c.in).find_first_of(std::string("\n\r\0", 3)), std::string::npos);
    const Line ready = ParseLine(ReadyLine(c.in));
    EXPECT_EQ(ready.kind, Line::kReadyLine);
    EXPECT_EQ(ready.text, c.out);
  }
}

// Lines no helper of ours writes (one on another computer may): their texts
// come printable all the same, the escapes already in them kept; numbers out
// of range make no counts.
TEST(CaptureHelperProtocol, RawBytesOfAStrangeHelperComeEscaped) {
  struct Case {
    std::string line;
    Line::Kind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"ready eth\\x1b\x1b[2J", Line::kReadyLine, "eth\\x1b\\x1b[2J"},
      {"error 5 I/O\x07 \xff", Line::kErrorLine, "I/O\\x07 \\xff"},
      {"bad-filter \x9b"
       "31m",
       Line::kBadFilterLine,
       "\\x9b"
       "31m"},
      {"refused interface a\\x20b\r", Line::kRefusedLine, "a\\x20b\\x0d"},
      {"tarvelin-capture: \x1b]0;title\x07", Line::kOther, "tarvelin-capture: \\x1b]0;title\\x07"},
      {"counts 18446744073709551616 0", Line::kOther, "counts 18446744073709551616 0"},
      {"counts 1 -1", Line::kOther, "counts 1 -1"},
      {std::string("counts 1\0 2", 11), Line::kOther, "counts 1\\x00 2"},
      {"error -1 x", Line::kOther, "error -1 x"},
      {"address 10.0.0.1\x1b[2J", Line::kOther, "address 10.0.0.1\\x1b[2J"},
      {"address ::1\r", Line::kOther, "address ::1\\x0d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Line line = ParseLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.text, c.text);
  }
}

}  // namespace
}  // namespace tarvelin::helper_protocol
