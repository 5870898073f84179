#include "core/proc_net_tcp.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/connection_rows.h"

namespace tarvelin {
namespace {

std::string ReadFixture(const char* name) {
  std::ifstream file(std::string(TARVELIN_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ParseProcNetTcp, MixedStatesFixture) {
  const ProcNetTcp parsed = ParseProcNetTcp(ReadFixture("proc_net_tcp_mixed_states"));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.endpoints.size(), 6u);

  const struct {
    const char* local;
    int localPort;
    const char* remote;
    int remotePort;
    std::uint32_t state;
    std::uint64_t inode;
  } kExpected[] = {
      {"0.0.0.0", 2024, "0.0.0.0", 0, 2, 1151},           // LISTEN
      {"127.0.0.1", 80, "192.168.1.5", 50000, 5, 40213},  // ESTABLISHED
      {"127.0.0.1", 40000, "127.0.0.1", 80, 11, 0},       // TIME_WAIT, no socket
      {"10.0.0.10", 54321, "8.8.8.8", 443, 3, 40777},     // SYN_SENT
      {"127.0.0.1", 8080, "127.0.0.1", 57345, 4, 0},      // NEW_SYN_RECV
      {"127.0.0.1", 8081, "127.0.0.1", 57346, 8, 40800},  // CLOSE_WAIT
  };
  for (std::size_t i = 0; i < parsed.endpoints.size(); ++i) {
    const TcpEndpoint& e = parsed.endpoints[i];
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(DottedAddress(e.row.localAddr), kExpected[i].local);
    EXPECT_EQ(e.row.localPort, kExpected[i].localPort);
    EXPECT_EQ(DottedAddress(e.row.remoteAddr), kExpected[i].remote);
    EXPECT_EQ(e.row.remotePort, kExpected[i].remotePort);
    EXPECT_EQ(e.row.state, kExpected[i].state);
    EXPECT_EQ(e.inode, kExpected[i].inode);
    EXPECT_EQ(e.row.pid, 0);
  }
}

TEST(ParseProcNetTcp, HeadingOnlyAndEmptyTextGiveNoEndpoints) {
  const std::string text = ReadFixture("proc_net_tcp_mixed_states");
  const ProcNetTcp headingOnly = ParseProcNetTcp(text.substr(0, text.find('\n') + 1));
  EXPECT_TRUE(headingOnly.ok);
  EXPECT_TRUE(headingOnly.endpoints.empty());
  const ProcNetTcp empty = ParseProcNetTcp("");
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.endpoints.empty());
}

TEST(ParseProcNetTcp, CutShortEntryIsAnErrorNamingItsLine) {
  const ProcNetTcp parsed = ParseProcNetTcp(ReadFixture("proc_net_tcp_cut_short"));
  EXPECT_FALSE(parsed.ok);
  EXPECT_NE(parsed.error.find("line 3"), std::string::npos) << parsed.error;
  EXPECT_TRUE(parsed.endpoints.empty());
}

TEST(ParseProcNetTcp, MalformedFieldsAreErrors) {
  const char* kLines[] = {
      "   0: 0100007G:0050 00000000:0000 0A 0:0 0:0 0 0 0 12 1\n",   // not hexadecimal
      "   0: 0100007F:10050 00000000:0000 0A 0:0 0:0 0 0 0 12 1\n",  // port too long
      "   0: 0100007F0050 00000000:0000 0A 0:0 0:0 0 0 0 12 1\n",    // no colon
      "   0: 0100007F:0050 00000000:0000 A 0:0 0:0 0 0 0 12 1\n",    // state of one digit
      "   0: 0100007F:0050 00000000:0000 0A 0:0 0:0 0 0 0 -12 1\n",  // negative inode
      "   0: 0100007F:0050 00000000:0000 0A 0:0 0:0 0 0 0\n",        // no inode
      "garbage\n",
  };
  for (const char* line : kLines) {
    const ProcNetTcp parsed = ParseProcNetTcp(line);
    EXPECT_FALSE(parsed.ok) << line;
    EXPECT_NE(parsed.error.find("line 1"), std::string::npos) << parsed.error;
  }
}

}  // namespace
}  // namespace tarvelin
