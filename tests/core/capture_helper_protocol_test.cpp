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

// What is written reads back as written; a line end inside an error text
// does not start a line of its own.
TEST(CaptureHelperProtocol, WrittenLinesReadBack) {
  EXPECT_EQ(ParseLine(ReadyLine("veth0")).text, "veth0");
  const Line counts = ParseLine(CountsLine(12, 3));
  EXPECT_EQ(counts.kind, Line::kCountsLine);
  EXPECT_EQ(counts.received, 12u);
  EXPECT_EQ(counts.dropped, 3u);
  const std::string error = ErrorLine(19, "eth9:\nNo such\r device");
  EXPECT_EQ(error.find('\n'), std::string::npos);
  const Line read = ParseLine(error);
  EXPECT_EQ(read.kind, Line::kErrorLine);
  EXPECT_EQ(read.code, 19);
  EXPECT_EQ(read.text, "eth9: No such  device");
}

}  // namespace
}  // namespace tarvelin::helper_protocol
