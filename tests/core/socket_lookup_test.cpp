// SPDX-License-Identifier: GPL-2.0-or-later
// Which socket a datagram belongs to, against a table of sockets, and the
// ends of a datagram that the lookup takes.
#include "core/socket_lookup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/datagram_flow.h"
#include "support/datagram.h"

namespace tarvelin {
namespace {

constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;

// An address from its text: dotted IPv4 as IPv4-mapped, else IPv6.
Ipv6Address A(const std::string& text) {
  if (const auto ipv4 = ParseIpv4(text)) return MappedIpv4(ipv4->data());
  return *ParseIpv6(text);
}

SocketEntry Socket(std::uint8_t protocol, const std::string& local, std::uint16_t localPort,
                   const std::string& remote, std::uint16_t remotePort, std::uint64_t inode,
                   bool ipv6Socket = false, bool ipv6Only = false) {
  SocketEntry socket;
  socket.protocol = protocol;
  socket.ipv6Socket = ipv6Socket;
  socket.ipv6Only = ipv6Only;
  socket.local = A(local);
  socket.localPort = localPort;
  socket.remote = A(remote);
  socket.remotePort = remotePort;
  socket.inode = inode;
  return socket;
}

bool IsUnspecifiedRemote(const SocketEntry& socket) { return socket.remotePort == 0; }

Flow F(std::uint8_t protocol, const std::string& source, std::uint16_t sourcePort,
       const std::string& destination, std::uint16_t destinationPort) {
  return {protocol, A(source), sourcePort, A(destination), destinationPort};
}

TEST(SocketLookup, FindsTheSocketByTheOrderOfItsMatch) {
  SocketLookup lookup;
  lookup.Assign({
      // A browser's connection, and the listener and an accepted connection
      // of a local web server.
      Socket(kTcp, "192.0.2.10", 40000, "198.51.100.7", 443, 101),
      Socket(kTcp, "0.0.0.0", 8080, "0.0.0.0", 0, 102),
      Socket(kTcp, "192.0.2.10", 8080, "203.0.113.5", 50000, 103),
      // A resolver on one address, unconnected; mDNS on every IPv4 address,
      // and a dual-stack socket on the same port, which IPv4 reaches second.
      Socket(kUdp, "127.0.0.53", 53, "0.0.0.0", 0, 104),
      Socket(kUdp, "::", 5353, "::", 0, 105, /*ipv6Socket=*/true),
      Socket(kUdp, "0.0.0.0", 5353, "0.0.0.0", 0, 106),
      // An IPv6-only listener, and a dual-stack socket connected to an IPv4
      // peer (the kernel gives its ends IPv4-mapped).
      Socket(kTcp, "::", 22, "::", 0, 107, true, /*ipv6Only=*/true),
      Socket(kUdp, "::ffff:192.0.2.10", 41000, "::ffff:198.51.100.9", 443, 108, true),
      // A connection in time-wait: no process holds it.
      Socket(kTcp, "192.0.2.10", 8080, "203.0.113.6", 50001, 0),
      // A client and an unconnected server over loopback.
      Socket(kUdp, "127.0.0.1", 45000, "127.0.0.1", 7000, 109),
      Socket(kUdp, "127.0.0.1", 7000, "0.0.0.0", 0, 110),
      // The same port with TCP: apart.
      Socket(kTcp, "::1", 9000, "::", 0, 111, true),
  });
  using enum FlowEnds;
  struct Case {
    const char* what;
    Flow flow;
    FlowEnds ends;
    std::uint64_t inode;  // 0: none
  } cases[] = {
      {"connected, sent", F(kTcp, "192.0.2.10", 40000, "198.51.100.7", 443), kSourceOwn, 101},
      {"connected, received", F(kTcp, "198.51.100.7", 443, "192.0.2.10", 40000), kDestinationOwn,
       101},
      {"direction unknown", F(kTcp, "198.51.100.7", 443, "192.0.2.10", 40000), kUnknown, 101},
      {"the own end only as told", F(kTcp, "198.51.100.7", 443, "192.0.2.10", 40000), kSourceOwn,
       0},
      {"a connection before its listener", F(kTcp, "203.0.113.5", 50000, "192.0.2.10", 8080),
       kDestinationOwn, 103},
      {"a new connection: its listener", F(kTcp, "203.0.113.8", 50002, "192.0.2.10", 8080),
       kDestinationOwn, 102},
      {"time-wait: the listener", F(kTcp, "203.0.113.6", 50001, "192.0.2.10", 8080),
       kDestinationOwn, 102},
      {"unconnected, bound to the address", F(kUdp, "127.0.0.1", 33000, "127.0.0.53", 53), kBothOwn,
       104},
      {"IPv4 on every address: the IPv4 socket", F(kUdp, "192.0.2.77", 5353, "224.0.0.251", 5353),
       kUnknown, 106},
      {"IPv6: the dual-stack socket", F(kUdp, "fe80::1", 5353, "ff02::fb", 5353), kUnknown, 105},
      {"IPv6-only takes IPv6", F(kTcp, "2001:db8::9", 60000, "2001:db8::1", 22), kDestinationOwn,
       107},
      {"IPv6-only takes no IPv4", F(kTcp, "192.0.2.99", 60000, "192.0.2.10", 22), kDestinationOwn,
       0},
      {"IPv4-mapped ends", F(kUdp, "198.51.100.9", 443, "192.0.2.10", 41000), kDestinationOwn, 108},
      {"loopback: the connected client before the unconnected server",
       F(kUdp, "127.0.0.1", 7000, "127.0.0.1", 45000), kBothOwn, 109},
      {"loopback: the sender when both match alike", F(kUdp, "127.0.0.1", 45000, "127.0.0.1", 7000),
       kBothOwn, 109},
      {"loopback: a new client's datagram, the server",
       F(kUdp, "127.0.0.1", 46000, "127.0.0.1", 7000), kBothOwn, 110},
      {"UDP does not find TCP", F(kUdp, "::1", 1234, "::1", 9000), kBothOwn, 0},
      {"TCP finds TCP", F(kTcp, "::1", 1234, "::1", 9000), kBothOwn, 111},
      {"no socket", F(kUdp, "192.0.2.1", 1, "192.0.2.2", 2), kUnknown, 0},
      {"another protocol", F(1, "192.0.2.10", 0, "198.51.100.7", 0), kUnknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool exact = true;
    const SocketEntry* found = lookup.Find(c.flow, c.ends, &exact);
    EXPECT_EQ(found ? found->inode : 0, c.inode);
    // Exact: found by its connected ends, which no newer socket can match better.
    EXPECT_EQ(exact, found != nullptr && !IsUnspecifiedRemote(*found));
  }
}

// A new reading replaces the old one whole.
TEST(SocketLookup, AssignReplacesTheTable) {
  SocketLookup lookup;
  lookup.Assign({Socket(kUdp, "0.0.0.0", 53, "0.0.0.0", 0, 1)});
  const Flow query = F(kUdp, "192.0.2.1", 5000, "192.0.2.2", 53);
  ASSERT_NE(lookup.Find(query, FlowEnds::kDestinationOwn), nullptr);
  lookup.Assign({Socket(kUdp, "192.0.2.2", 53, "0.0.0.0", 0, 2)});
  EXPECT_EQ(lookup.Find(query, FlowEnds::kDestinationOwn)->inode, 2u);
  lookup.Assign({});
  EXPECT_EQ(lookup.Find(query, FlowEnds::kDestinationOwn), nullptr);
}

// The ends of a datagram: TCP and UDP ports from the first fragment when
// they were captured; nothing for other protocols and later fragments.
TEST(TransportFlow, TakesTheEndsOfTcpAndUdp) {
  using test::BuildDatagram;
  using test::DatagramFields;
  auto v4 = [](std::uint8_t protocol, std::uint16_t flagsAndOffset) {
    DatagramFields f;
    f.protocol = protocol;
    f.flagsAndOffset = flagsAndOffset;
    f.sourcePort = 40000;
    f.destPort = 53;
    return BuildDatagram(f);
  };
  std::vector<std::uint8_t> options = v4(17, 0);  // IHL 6: 4 bytes of options before UDP
  options.insert(options.begin() + 20, {1, 1, 1, 0});
  options[0] = 0x46;
  std::vector<std::uint8_t> hopByHop = test::BuildDatagram6(17, 1, 2, 4);
  hopByHop.insert(hopByHop.begin() + 40, {17, 0, 1, 4, 0, 0, 0, 0});
  hopByHop[6] = 0;
  std::vector<std::uint8_t> laterFragment = test::BuildDatagram6(17, 1, 2, 4);
  laterFragment.insert(laterFragment.begin() + 40, {17, 0, 0, 8, 0, 0, 0, 1});
  laterFragment[6] = 44;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> datagram;
    std::size_t captured;  // 0: all of it
    bool found;
    std::uint8_t protocol;
    std::uint16_t sourcePort;
    std::uint16_t destinationPort;
  } cases[] = {
      {"UDP", v4(17, 0x4000), 0, true, 17, 40000, 53},
      {"TCP", v4(6, 0), 0, true, 6, 40000, 53},
      {"first fragment", v4(17, 0x2000), 0, true, 17, 40000, 53},
      {"IPv4 options", options, 0, true, 17, 40000, 53},
      {"later fragment", v4(17, 0x2001), 0, false, 0, 0, 0},
      {"ICMP", v4(1, 0), 0, false, 0, 0, 0},
      {"ports not captured", v4(17, 0), 22, false, 0, 0, 0},
      {"IPv6 UDP", test::BuildDatagram6(17, 1, 2, 4), 0, true, 17, 5353, 53},
      {"IPv6 after a hop-by-hop header", hopByHop, 0, true, 17, 5353, 53},
      {"IPv6 later fragment", laterFragment, 0, false, 0, 0, 0},
      {"ICMPv6", test::BuildDatagram6(58, 1, 2, 4), 0, false, 0, 0, 0},
      {"IPv6 header cut", test::BuildDatagram6(17, 1, 2, 4), 39, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto flow = TransportFlow(c.datagram.data(), c.captured ? c.captured : c.datagram.size());
    ASSERT_EQ(flow.has_value(), c.found);
    if (!flow) continue;
    EXPECT_EQ(flow->protocol, c.protocol);
    EXPECT_EQ(flow->sourcePort, c.sourcePort);
    EXPECT_EQ(flow->destinationPort, c.destinationPort);
  }
  const auto v4Flow = TransportFlow(v4(17, 0).data(), 28);
  ASSERT_TRUE(v4Flow);
  EXPECT_EQ(v4Flow->source, A("10.0.0.1"));
  EXPECT_EQ(v4Flow->destination, A("10.0.0.2"));
  const auto v6 = test::BuildDatagram6(17, 1, 2, 4);
  EXPECT_EQ(TransportFlow(v6.data(), v6.size())->destination, A("2001:db8::2"));
}

// Which end is the computer's: its addresses, and loopback always.
TEST(OwnAddresses, TellWhichEndIsOwn) {
  OwnAddresses own;
  own.Add(A("192.0.2.10"));
  own.Add(A("2001:db8::10"));
  using enum FlowEnds;
  struct Case {
    const char* source;
    const char* destination;
    FlowEnds ends;
  } cases[] = {
      {"192.0.2.10", "198.51.100.1", kSourceOwn},
      {"198.51.100.1", "192.0.2.10", kDestinationOwn},
      {"2001:db8::10", "2001:db8::99", kSourceOwn},
      {"127.0.0.1", "127.77.0.2", kBothOwn},
      {"::1", "::1", kBothOwn},
      {"198.51.100.1", "198.51.100.2", kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " > " + c.destination);
    EXPECT_EQ(own.EndsOf(F(kUdp, c.source, 1, c.destination, 2)), c.ends);
  }
}

}  // namespace
}  // namespace tarvelin
