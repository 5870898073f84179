// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/proc_net_tcp.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// /proc/net/tcp6 as this computer's kernel writes it (little-endian words).
constexpr char kTcp6[] =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    // dual-stack or v6-only listener on :: port 47002
    "   0: 00000000000000000000000000000000:B79A 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000     0        0 30293 1 0 100 0 0 10 0\n"
    // an IPv4 client's connection accepted by it
    "   1: 0000000000000000FFFF00000100007F:B79A 0000000000000000FFFF00000A00000A:90A8 01 "
    "00000000:00000000 00:00000000 00000000     0        0 30295 1 0 20 0 0 10 -1\n"
    // a listener on ::ffff:127.0.0.1 port 8080
    "   2: 0000000000000000FFFF00000100007F:1F90 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000     0        0 30300 1 0 100 0 0 10 0\n"
    // pure IPv6: ::1 to ::1, and fe80::1 listening
    "   3: 00000000000000000000000001000000:0016 00000000000000000000000001000000:D431 01 "
    "00000000:00000000 00:00000000 00000000     0        0 30301 1 0 20 0 0 10 -1\n"
    "   4: 000080FE000000000000000001000000:0016 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000     0        0 30302 1 0 20 0 0 10 -1\n"
    // an IPv4-mapped local address with a pure IPv6 remote one
    "   5: 0000000000000000FFFF00000100007F:0016 00000000000000000000000001000000:D432 01 "
    "00000000:00000000 00:00000000 00000000     0        0 30303 1 0 20 0 0 10 -1\n";

std::vector<std::string> Endpoints(const ProcNetTcp& parsed) {
  std::vector<std::string> lines;
  for (const TcpEndpoint& e : parsed.endpoints) {
    lines.push_back(std::to_string(e.row.state) + " " + DottedAddress(e.row.localAddr) + ":" +
                    std::to_string(e.row.localPort) + " " + DottedAddress(e.row.remoteAddr) + ":" +
                    std::to_string(e.row.remotePort) + " " + std::to_string(e.inode));
  }
  return lines;
}

TEST(ParseProcNetTcp6, KeepsTheIpv4EndpointsOfIpv6SocketsWithTheirIpv4Addresses) {
  const ProcNetTcp dualStack = ParseProcNetTcp6(kTcp6, true);
  ASSERT_TRUE(dualStack.ok) << dualStack.error;
  EXPECT_EQ(Endpoints(dualStack), (std::vector<std::string>{
                                      "2 0.0.0.0:47002 0.0.0.0:0 30293",
                                      "5 127.0.0.1:47002 10.0.0.10:37032 30295",
                                      "2 127.0.0.1:8080 0.0.0.0:0 30300",
                                  }));
  // Where IPv6 sockets take no IPv4 by default, a listener on :: is IPv6 only.
  const ProcNetTcp v6Only = ParseProcNetTcp6(kTcp6, false);
  ASSERT_TRUE(v6Only.ok);
  EXPECT_EQ(Endpoints(v6Only), (std::vector<std::string>{
                                   "5 127.0.0.1:47002 10.0.0.10:37032 30295",
                                   "2 127.0.0.1:8080 0.0.0.0:0 30300",
                               }));
}

TEST(ParseProcNetTcp6, MalformedEntriesAreErrors) {
  for (const char* line : {
           "   0: 0000000000000000FFFF00000100007F:B79A 0100007F:90A8 01 0:0 0:0 0 0 0 5 1\n",
           "   0: 0000000000000000FFFF0000100007F:B79A 0000000000000000FFFF00000100007F:90A8 01 "
           "0:0 0:0 0 0 0 5 1\n",
           "   0: 0000000000000000FFFF00000100007F:B79A\n",
       }) {
    const ProcNetTcp parsed = ParseProcNetTcp6(line, true);
    EXPECT_FALSE(parsed.ok) << line;
    EXPECT_TRUE(parsed.endpoints.empty());
  }
}

// An endpoint as ss writes it: IPv6 addresses in brackets.
std::string EndpointText(const TcpEndpoint& e) {
  const auto address = [&](const std::string& text, int port) {
    return (e.row.ipv6 ? "[" + text + "]" : text) + ":" + std::to_string(port);
  };
  return std::to_string(e.row.state) + " " + address(LocalAddressText(e.row), e.row.localPort) +
         " " + address(RemoteAddressText(e.row), e.row.remotePort) + " " + std::to_string(e.inode);
}

TEST(ParseProcNetTcp6, Ipv6EndpointsBesideTheIpv4OnesOfIpv6Sockets) {
  const std::string text = ReadFixture("proc_net_tcp6_ipv6_and_mapped");
  const std::string dualListener = "2 0.0.0.0:22 0.0.0.0:0 2001";
  const std::string mapped = "5 127.0.0.1:8081 10.0.0.10:37032 2005";
  const std::vector<std::string> ipv6 = {
      "2 [::]:22 [::]:0 2001",
      "5 [::1]:8080 [::1]:50000 2002",
      "11 [2001:db8::5]:443 [2001:db8:0:1::77]:51234 0",  // TIME_WAIT: no socket
      "2 [fe80::1]:9000 [::]:0 2004",
      "3 [fd00::2]:40000 [2001:db8::1:0:0:1]:80 2006",  // the first of equal zero runs shortened
  };
  const struct {
    bool dualStack;
    IpFamilies families;
    std::vector<std::string> expected;
  } kCases[] = {
      // A dual-stack listener on :: is both 0.0.0.0 and ::, in that order; an
      // IPv4-mapped connection is only IPv4.
      {true,
       IpFamilies::kBoth,
       {dualListener, ipv6[0], ipv6[1], ipv6[2], ipv6[3], mapped, ipv6[4]}},
      {false, IpFamilies::kBoth, {ipv6[0], ipv6[1], ipv6[2], ipv6[3], mapped, ipv6[4]}},
      {true, IpFamilies::kIpv6Only, ipv6},
      {true, IpFamilies::kIpv4Only, {dualListener, mapped}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.dualStack) + " " + std::to_string(static_cast<int>(c.families)));
    const ProcNetTcp parsed = ParseProcNetTcp6(text, c.dualStack, c.families);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    std::vector<std::string> lines;
    for (const TcpEndpoint& e : parsed.endpoints) {
      lines.push_back(EndpointText(e));
      EXPECT_EQ(e.row.pid, 0);
      if (e.row.ipv6) {
        EXPECT_EQ(e.row.localAddr, 0u);  // IPv6 rows hold no IPv4 address
        EXPECT_EQ(e.row.remoteAddr, 0u);
      }
    }
    EXPECT_EQ(lines, c.expected);
  }
}

TEST(ParseProcNetTcp6, CutShortEntryIsAnErrorNamingItsLine) {
  const ProcNetTcp parsed =
      ParseProcNetTcp6(ReadFixture("proc_net_tcp6_cut_short"), true, IpFamilies::kBoth);
  EXPECT_FALSE(parsed.ok);
  EXPECT_NE(parsed.error.find("line 3"), std::string::npos) << parsed.error;
  EXPECT_TRUE(parsed.endpoints.empty());
}

}  // namespace
}  // namespace tarvelin
