// SPDX-License-Identifier: GPL-2.0-or-later
// The IPv6 report, from datagrams built here: extension headers of each kind,
// a fragment pair, ICMPv6 types, TCP and UDP, and datagrams cut short.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/report.h"

namespace tarvelin {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Crlf(const std::string& lines) {  // "\n" -> "\r\n"
  std::string text;
  for (char c : lines) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An IPv6 header, traffic class 46, flow label 74565, from 2001:db8::1:0:0:1
// to 2001:db8:aa::2, followed by `rest`; the payload length says what follows
// unless `payloadLength` is given.
Bytes Ipv6(std::uint8_t next, const Bytes& rest, int payloadLength = -1, std::uint8_t hops = 64) {
  const auto length = static_cast<std::uint16_t>(payloadLength < 0 ? rest.size() : payloadLength);
  Bytes header = {0x62, 0xE1, 0x23, 0x45, static_cast<std::uint8_t>(length >> 8),
                  static_cast<std::uint8_t>(length), next, hops,
                  // 2001:db8::1:0:0:1
                  0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1,
                  // 2001:db8:aa::2
                  0x20, 0x01, 0x0D, 0xB8, 0x00, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  return Join({header, rest});
}

// An extension header of `size` bytes (a multiple of 8) in the common form:
// next header, length in 8-byte units past the first, then PadN.
Bytes Extension(std::uint8_t next, std::size_t size) {
  Bytes header(size, 0);
  header[0] = next;
  header[1] = static_cast<std::uint8_t>(size / 8 - 1);
  header[2] = 1;  // PadN
  header[3] = static_cast<std::uint8_t>(size - 4);
  return header;
}

Bytes Fragment(std::uint8_t next, std::uint16_t offset, bool more) {
  const auto field = static_cast<std::uint16_t>(offset << 3 | (more ? 1 : 0));
  return {next, 0,   static_cast<std::uint8_t>(field >> 8), static_cast<std::uint8_t>(field), 0, 0,
          0xBE, 0xEF};
}

// 49152 -> 443, SYN, sequence 305419896, window 65535, checksum 6699.
const Bytes kTcp = {0xC0, 0x00, 0x01, 0xBB, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00,
                    0x00, 0x00, 0x50, 0x02, 0xFF, 0xFF, 0x1A, 0x2B, 0x00, 0x00};
// 5353 -> 5353, 12 bytes.
const Bytes kUdp = {0x14, 0xE9, 0x14, 0xE9, 0x00, 0x0C, 0x00, 0x00, 'm', 'd', 'n', 's'};
// Echo request, identifier 42, sequence 1, "ping".
const Bytes kEcho = {0x80, 0x00, 0x7B, 0x3A, 0x00, 0x2A, 0x00, 0x01, 'p', 'i', 'n', 'g'};
const Bytes kHopByHopRouterAlert = {6, 0, 0x05, 0x02, 0x00, 0x00, 0x01, 0x00};
const Bytes kSecondHalf = {'s', 'e', 'c', 'o', 'n', 'd', ' ', 'h',
                           'a', 'l', 'f', ' ', 'd', 'a', 't', 'a'};

const std::string kSource = "                      2001:db8::1:0:0:1";
const std::string kDest = "                         2001:db8:aa::2";

// The report texts of `datagram`, of which the first `length` bytes were
// captured, in a buffer whose bytes past them hold `stale`.
ReportTexts Build(const Bytes& datagram, std::size_t length, std::int32_t packet = 1,
                  std::uint8_t stale = 0) {
  auto buffer = std::make_unique<ReceiveBuffer>();
  buffer->fill(stale);
  std::copy(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(length),
            buffer->begin());
  ReportTexts texts;
  BuildReport(*buffer, static_cast<std::uint16_t>(length), packet, texts);
  return texts;
}
ReportTexts Build(const Bytes& datagram, std::int32_t packet = 1) {
  return Build(datagram, datagram.size(), packet);
}

TEST(BuildIpv6Report, IcmpEcho) {
  const ReportTexts texts = Build(Ipv6(58, kEcho), 3);
  EXPECT_EQ(texts.FPacketText,
            Crlf("==============================================================================\n"
                 "Packet ID: 3     TTL: 64\n"
                 "Packet size: 52    bytes type: ICMPv6\n"
                 "ICMPv6 Type: Echo\n"
                 "Source IP      :                       2001:db8::1:0:0:1: 0\n"
                 "Destination IP :                          2001:db8:aa::2: 0\n"
                 "------------------------------ Packet dump -----------------------------------\n"
                 "000000 62 E1 23 45 00 0C 3A 40 | 20 01 0D B8 00 00 00 00     b.#E..:@ .......\n"
                 "000010 00 01 00 00 00 00 00 01 | 20 01 0D B8 00 AA 00 00     ........ .......\n"
                 "000020 00 00 00 00 00 00 00 02 | 80 00 7B 3A 00 2A 00 01     ..........{:.*..\n"
                 "000030 70 69 6E 67                                           ping\n"
                 "\n"));
  EXPECT_EQ(texts.FIPHeaderText, Crlf("ip6_version : 6\n"
                                      "ip6_class   : 46\n"
                                      "ip6_flow    : 74565\n"
                                      "ip6_length  : 12\n"
                                      "ip6_next    : 58\n"
                                      "ip6_hops    : 64\n"
                                      "ip6_src     : 2001:db8::1:0:0:1\n"
                                      "ip6_dest    : 2001:db8:aa::2\n"
                                      "ip6_chain   : ICMPv6\n"));
  EXPECT_EQ(texts.FTCPHeaderText, "");
  EXPECT_EQ(texts.FSourceIP, kSource);
  EXPECT_EQ(texts.FDestIP, kDest);
}

TEST(BuildIpv6Report, TcpAfterHopByHopOptions) {
  const ReportTexts texts = Build(Ipv6(0, Join({kHopByHopRouterAlert, kTcp})), 4);
  EXPECT_EQ(
      texts.FPacketText,
      Crlf("==============================================================================\n"
           "Packet ID: 4     TTL: 64\n"
           "Packet size: 68    bytes type: TCP\n"
           "Source IP      :                       2001:db8::1:0:0:1: 49152\n"
           "Destination IP :                          2001:db8:aa::2: 443\n"
           "------------------------------ Packet dump -----------------------------------\n"
           "000000 62 E1 23 45 00 1C 00 40 | 20 01 0D B8 00 00 00 00     b.#E.\x1C.@ .......\n"
           "000010 00 01 00 00 00 00 00 01 | 20 01 0D B8 00 AA 00 00     ........ .......\n"
           "000020 00 00 00 00 00 00 00 02 | 06 00 05 02 00 00 01 00     ................\n"
           "000030 C0 00 01 BB 12 34 56 78 | 00 00 00 00 50 02 FF FF     .....4Vx....P...\n"
           "000040 1A 2B 00 00                                           \x1A+..\n"
           "\n"));
  EXPECT_EQ(texts.FIPHeaderText, Crlf("ip6_version : 6\n"
                                      "ip6_class   : 46\n"
                                      "ip6_flow    : 74565\n"
                                      "ip6_length  : 28\n"
                                      "ip6_next    : 0\n"
                                      "ip6_hops    : 64\n"
                                      "ip6_src     : 2001:db8::1:0:0:1\n"
                                      "ip6_dest    : 2001:db8:aa::2\n"
                                      "ip6_chain   : Hop-by-Hop Options, TCP\n"));
  EXPECT_EQ(texts.FTCPHeaderText, Crlf("sourcePort         : 49152\n"
                                       "destinationPort    : 443\n"
                                       "sequenceNumber     : 305419896\n"
                                       "acknowledgeNumber  : 0\n"
                                       "dataoffset         : 80\n"
                                       "flags              : 2\n"
                                       "windows            : 65535\n"
                                       "checksum           : 6699\n"
                                       "urgentPointer      : 0\n"));
}

// A fragment past the first holds data, not the upper layer's header: no
// ports, no TCP lines, the upper layer named by the fragment header.
TEST(BuildIpv6Report, FragmentNotFirst) {
  const ReportTexts texts = Build(Ipv6(44, Join({Fragment(17, 181, false), kSecondHalf})), 5);
  EXPECT_EQ(texts.FPacketText,
            Crlf("==============================================================================\n"
                 "Packet ID: 5     TTL: 64\n"
                 "Packet size: 64    bytes type: UDP\n"
                 "Source IP      :                       2001:db8::1:0:0:1: 0\n"
                 "Destination IP :                          2001:db8:aa::2: 0\n"
                 "------------------------------ Packet dump -----------------------------------\n"
                 "000000 62 E1 23 45 00 18 2C 40 | 20 01 0D B8 00 00 00 00     b.#E..,@ .......\n"
                 "000010 00 01 00 00 00 00 00 01 | 20 01 0D B8 00 AA 00 00     ........ .......\n"
                 "000020 00 00 00 00 00 00 00 02 | 11 00 05 A8 00 00 BE EF     ................\n"
                 "000030 73 65 63 6F 6E 64 20 68 | 61 6C 66 20 64 61 74 61     second half data\n"
                 "\n"));
  EXPECT_NE(texts.FIPHeaderText.find("ip6_chain   : Fragment, UDP\r\n"), std::string::npos);
  EXPECT_EQ(texts.FTCPHeaderText, "");
}

// The lines from "Packet size" to "Destination IP", and the chain line.
struct HeadCase {
  const char* what;
  Bytes datagram;
  const char* lines;
  const char* chain;
};

std::string Head(const std::string& report) {
  const std::size_t from = report.find("Packet size");
  return report.substr(from, report.find("------------------------------ Packet dump") - from);
}

std::string ChainLine(const std::string& header) {
  const std::size_t from = header.find("ip6_chain   : ");
  return from == std::string::npos ? "" : header.substr(from + 14);
}

TEST(BuildIpv6Report, ExtensionHeadersAndUpperLayers) {
  const HeadCase cases[] = {
      {"udp", Ipv6(17, kUdp),
       "Packet size: 52    bytes type: UDP\n"
       "Source IP      :                       2001:db8::1:0:0:1: 5353\n"
       "Destination IP :                          2001:db8:aa::2: 5353\n",
       "UDP\n"},
      {"first fragment", Ipv6(44, Join({Fragment(17, 0, true), kUdp})),
       "Packet size: 60    bytes type: UDP\n"
       "Source IP      :                       2001:db8::1:0:0:1: 5353\n"
       "Destination IP :                          2001:db8:aa::2: 5353\n",
       "Fragment, UDP\n"},
      {"icmpv6 fragment not first", Ipv6(44, Join({Fragment(58, 1, false), kSecondHalf})),
       "Packet size: 64    bytes type: ICMPv6\n"
       "ICMPv6 Type: Unknown\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "Fragment, ICMPv6\n"},
      {"routing, destination options, authentication",
       Ipv6(43, Join({Extension(60, 8),
                      Extension(51, 16),
                      // authentication: 24 bytes, length 24 / 4 - 2
                      {58, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                      Bytes(12, 0xA5),
                      {129, 0, 0, 0, 0, 1, 0, 1}})),
       "Packet size: 96    bytes type: ICMPv6\n"
       "ICMPv6 Type: Echo reply\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "Routing, Destination Options, Authentication, ICMPv6\n"},
      {"mobility, no next header", Ipv6(135, Extension(59, 16)),
       "Packet size: 56    bytes type: Unsupported (0x3B)\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "Mobility, No Next Header\n"},
      {"hip, shim6, esp", Ipv6(139, Join({Extension(140, 8), Extension(50, 8), Bytes(16, 0xE5)})),
       "Packet size: 72    bytes type: Unsupported (0x32)\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "HIP, Shim6, ESP\n"},
      {"unknown upper layer", Ipv6(0, Join({Extension(132, 8), Bytes(12, 0)})),
       "Packet size: 60    bytes type: Unsupported (0x84)\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "Hop-by-Hop Options, Unsupported (0x84)\n"},
      {"tcp after destination options of 24 bytes", Ipv6(60, Join({Extension(6, 24), kTcp})),
       "Packet size: 84    bytes type: TCP\n"
       "Source IP      :                       2001:db8::1:0:0:1: 49152\n"
       "Destination IP :                          2001:db8:aa::2: 443\n",
       "Destination Options, TCP\n"},
      {"hop-by-hop header runs past the end", Ipv6(0, {6, 1, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0}),
       "Packet size: 52    bytes type: Unsupported (0x00)\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "Hop-by-Hop Options, cut short\n"},
      {"routing header of 4 bytes", Ipv6(0, Join({Extension(43, 8), {6, 0, 0, 0}})),
       "Packet size: 52    bytes type: Unsupported (0x2B)\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "Hop-by-Hop Options, Routing, cut short\n"},
      {"authentication length past the end", Ipv6(51, {6, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}),
       "Packet size: 52    bytes type: Unsupported (0x33)\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "Authentication, cut short\n"},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ReportTexts texts = Build(c.datagram);
    EXPECT_EQ(Head(texts.FPacketText), Crlf(c.lines));
    EXPECT_EQ(ChainLine(texts.FIPHeaderText), Crlf(c.chain));
  }
}

// A hop-by-hop header that claims 2,048 bytes, then a TCP header: once the
// chain is cut short nothing after it is read as TCP.
TEST(BuildIpv6Report, NoTcpLinesBehindAChainCutShort) {
  const ReportTexts texts = Build(Ipv6(0, Join({{6, 255, 1, 4, 0, 0, 0, 0}, kTcp})));
  EXPECT_EQ(texts.FTCPHeaderText, "");
}

TEST(BuildIpv6Report, IcmpTypeNames) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {1, "Destination unreachable"},
      {2, "Packet too big"},
      {3, "Time exceeded"},
      {4, "Parameter problem"},
      {128, "Echo"},
      {129, "Echo reply"},
      {133, "Router solicitation"},
      {134, "Router advertisement"},
      {135, "Neighbor solicitation"},
      {136, "Neighbor advertisement"},
      {137, "Redirect"},
      {0, "Unknown"},
      {8, "Unknown"},  // IPv4's echo
      {130, "Unknown"},
      {255, "Unknown"},
  };
  for (const auto& [type, name] : cases) {
    Bytes icmp = kEcho;
    icmp[0] = type;
    const ReportTexts texts = Build(Ipv6(58, icmp, -1, 255));
    EXPECT_NE(texts.FPacketText.find("TTL: 255\r\nPacket size: 52    bytes type: ICMPv6\r\n"
                                     "ICMPv6 Type: " +
                                     std::string(name) + "\r\nSource IP"),
              std::string::npos)
        << int{type};
  }
}

// Datagrams cut short, and payload lengths that disagree with what was
// captured: what can be read is reported, nothing else.
TEST(BuildIpv6Report, WhatWasNotCapturedIsLeftOut) {
  const Bytes tcp = Ipv6(6, kTcp);
  const std::string blank(39, ' ');
  struct Case {
    const char* what;
    Bytes datagram;
    std::size_t captured;
    const char* lines;   // "Packet size" to "Destination IP"
    const char* header;  // from "ip6_length" on
    const char* tcp;
  } cases[] = {
      {"21 bytes", tcp, 21,
       "Packet size: 21    bytes type: TCP\n"
       "Source IP      :                                        : 0\n"
       "Destination IP :                                        : 0\n",
       "ip6_length  : 20\nip6_next    : 6\nip6_hops    : 64\nip6_chain   : TCP\n", ""},
      {"24 bytes", tcp, 24,
       "Packet size: 24    bytes type: TCP\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                                        : 0\n",
       "ip6_length  : 20\nip6_next    : 6\nip6_hops    : 64\nip6_src     : 2001:db8::1:0:0:1\n"
       "ip6_chain   : TCP\n",
       ""},
      {"39 bytes", tcp, 39,
       "Packet size: 39    bytes type: TCP\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                                        : 0\n",
       "ip6_length  : 20\nip6_next    : 6\nip6_hops    : 64\nip6_src     : 2001:db8::1:0:0:1\n"
       "ip6_chain   : TCP\n",
       ""},
      {"30 bytes of an extension header chain", Ipv6(0, Join({kHopByHopRouterAlert, kTcp})), 30,
       "Packet size: 30    bytes type: Unsupported (0x00)\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                                        : 0\n",
       "ip6_length  : 28\nip6_next    : 0\nip6_hops    : 64\nip6_src     : 2001:db8::1:0:0:1\n"
       "ip6_chain   : Hop-by-Hop Options, cut short\n",
       ""},
      {"payload length longer than captured: 3 bytes of TCP", Ipv6(6, kTcp, 1000), 43,
       "Packet size: 43    bytes type: TCP\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "ip6_length  : 1000\nip6_next    : 6\nip6_hops    : 64\nip6_src     : 2001:db8::1:0:0:1\n"
       "ip6_dest    : 2001:db8:aa::2\nip6_chain   : TCP\n",
       "sourcePort         : 49152\n"},
      {"payload length longer than captured: 13 bytes of TCP", Ipv6(6, kTcp, 1000), 53,
       "Packet size: 53    bytes type: TCP\n"
       "Source IP      :                       2001:db8::1:0:0:1: 49152\n"
       "Destination IP :                          2001:db8:aa::2: 443\n",
       "ip6_length  : 1000\nip6_next    : 6\nip6_hops    : 64\nip6_src     : 2001:db8::1:0:0:1\n"
       "ip6_dest    : 2001:db8:aa::2\nip6_chain   : TCP\n",
       "sourcePort         : 49152\ndestinationPort    : 443\nsequenceNumber     : 305419896\n"
       "acknowledgeNumber  : 0\ndataoffset         : 80\n"},
      {"payload length shorter than captured", Ipv6(6, kTcp, 4), 60,
       "Packet size: 60    bytes type: TCP\n"
       "Source IP      :                       2001:db8::1:0:0:1: 49152\n"
       "Destination IP :                          2001:db8:aa::2: 443\n",
       "ip6_length  : 4\nip6_next    : 6\nip6_hops    : 64\nip6_src     : 2001:db8::1:0:0:1\n"
       "ip6_dest    : 2001:db8:aa::2\nip6_chain   : TCP\n",
       "sourcePort         : 49152\ndestinationPort    : 443\nsequenceNumber     : 305419896\n"
       "acknowledgeNumber  : 0\ndataoffset         : 80\nflags              : 2\n"
       "windows            : 65535\nchecksum           : 6699\nurgentPointer      : 0\n"},
      {"udp ports cut in half", Ipv6(17, kUdp), 43,
       "Packet size: 43    bytes type: UDP\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "ip6_length  : 12\nip6_next    : 17\nip6_hops    : 64\nip6_src     : 2001:db8::1:0:0:1\n"
       "ip6_dest    : 2001:db8:aa::2\nip6_chain   : UDP\n",
       ""},
      {"icmpv6 type not captured", Ipv6(58, kEcho), 40,
       "Packet size: 40    bytes type: ICMPv6\n"
       "ICMPv6 Type: Unknown\n"
       "Source IP      :                       2001:db8::1:0:0:1: 0\n"
       "Destination IP :                          2001:db8:aa::2: 0\n",
       "ip6_length  : 12\nip6_next    : 58\nip6_hops    : 64\nip6_src     : 2001:db8::1:0:0:1\n"
       "ip6_dest    : 2001:db8:aa::2\nip6_chain   : ICMPv6\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bytes past the captured ones that would read as a whole datagram.
    const ReportTexts texts = Build(c.datagram, c.captured, 1, 0x11);
    EXPECT_EQ(Head(texts.FPacketText), Crlf(c.lines));
    const std::size_t from = texts.FIPHeaderText.find("ip6_length");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(texts.FIPHeaderText.substr(from), Crlf(c.header));
    EXPECT_EQ(texts.FTCPHeaderText, Crlf(c.tcp));
    EXPECT_EQ(texts.FSourceIP, c.captured >= 24 ? kSource : blank);
    EXPECT_EQ(texts.FDestIP, c.captured >= 40 ? kDest : blank);
  }
}

// Whatever the buffer holds past the captured bytes, the IPv6 texts are the
// same: every fixture, cut at every length.
TEST(BuildIpv6Report, ReadsNothingPastTheCapturedBytes) {
  const Bytes fixtures[] = {
      Ipv6(58, kEcho),
      Ipv6(0, Join({kHopByHopRouterAlert, kTcp})),
      Ipv6(44, Join({Fragment(6, 0, true), kTcp})),
      Ipv6(44, Join({Fragment(6, 2, false), kSecondHalf})),
      Ipv6(43, Join({Extension(60, 8),
                     Extension(51, 16),
                     {6, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                     Bytes(12, 0xA5),
                     kTcp})),
      Ipv6(139, Join({Extension(140, 8), Extension(135, 8), Extension(17, 8), kUdp})),
  };
  for (const Bytes& datagram : fixtures) {
    for (std::size_t length = 21; length <= datagram.size(); ++length) {
      SCOPED_TRACE(testing::Message() << "next header " << int{datagram[6]} << ", " << length);
      const ReportTexts zero = Build(datagram, length, 1, 0x00);
      const ReportTexts full = Build(datagram, length, 1, 0xFF);
      EXPECT_EQ(zero.FPacketText, full.FPacketText);
      EXPECT_EQ(zero.FIPHeaderText, full.FIPHeaderText);
      EXPECT_EQ(zero.FTCPHeaderText, full.FTCPHeaderText);
      EXPECT_EQ(zero.FSourceIP, full.FSourceIP);
      EXPECT_EQ(zero.FDestIP, full.FDestIP);
    }
  }
}

// Each header takes 8 bytes or more, so a chain always ends; the walk stops
// after 64 all the same, naming the next header it did not take.
TEST(BuildIpv6Report, ChainWalkIsBounded) {
  Bytes chain;
  for (int i = 0; i < 70; ++i) chain = Join({chain, Extension(60, 8)});
  const ReportTexts texts = Build(Ipv6(60, Join({chain, kUdp})));
  EXPECT_NE(texts.FPacketText.find("bytes type: Unsupported (0x3C)\r\n"), std::string::npos);
  std::string expected = "Destination Options";
  for (int i = 0; i < 64; ++i) expected += ", Destination Options";
  EXPECT_EQ(ChainLine(texts.FIPHeaderText), expected + "\r\n");
}

TEST(BuildIpv6Report, TextsKeepTheirCapacity) {
  auto buffer = std::make_unique<ReceiveBuffer>();
  const Bytes big = Ipv6(0, Join({kHopByHopRouterAlert, kTcp, Bytes(1400, 0x20)}));
  std::copy(big.begin(), big.end(), buffer->begin());
  ReportTexts texts;
  BuildReport(*buffer, static_cast<std::uint16_t>(big.size()), 1, texts);
  const char* data[] = {texts.FPacketText.data(), texts.FIPHeaderText.data(),
                        texts.FTCPHeaderText.data(), texts.FSourceIP.data(), texts.FDestIP.data()};
  const Bytes small = Ipv6(58, kEcho);
  std::copy(small.begin(), small.end(), buffer->begin());
  BuildReport(*buffer, static_cast<std::uint16_t>(small.size()), 2, texts);
  std::copy(big.begin(), big.end(), buffer->begin());
  BuildReport(*buffer, static_cast<std::uint16_t>(big.size()), 3, texts);
  EXPECT_EQ(texts.FPacketText.data(), data[0]);
  EXPECT_EQ(texts.FIPHeaderText.data(), data[1]);
  EXPECT_EQ(texts.FTCPHeaderText.data(), data[2]);
  EXPECT_EQ(texts.FSourceIP.data(), data[3]);
  EXPECT_EQ(texts.FDestIP.data(), data[4]);
}

}  // namespace
}  // namespace tarvelin
