// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/link_layer.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An IPv4 datagram of `size` bytes (at least 4) whose total length field says `totalLength`.
Bytes Ipv4(std::size_t size, std::uint16_t totalLength) {
  Bytes datagram(size, 0xAB);
  datagram[0] = 0x45;
  datagram[1] = 0;
  datagram[2] = static_cast<std::uint8_t>(totalLength >> 8);
  datagram[3] = static_cast<std::uint8_t>(totalLength);
  return datagram;
}
Bytes Ipv4(std::size_t size) { return Ipv4(size, static_cast<std::uint16_t>(size)); }

// An IPv6 datagram of `size` bytes (at least 6) whose payload length field says `payloadLength`.
Bytes Ipv6(std::size_t size, std::uint16_t payloadLength) {
  Bytes datagram(size, 0xCD);
  datagram[0] = 0x60;
  datagram[4] = static_cast<std::uint8_t>(payloadLength >> 8);
  datagram[5] = static_cast<std::uint8_t>(payloadLength);
  return datagram;
}
Bytes Ipv6(std::size_t size) { return Ipv6(size, static_cast<std::uint16_t>(size - 40)); }

const Bytes kMacs = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
const Bytes kTypeIpv4 = {0x08, 0x00};
const Bytes kTypeIpv6 = {0x86, 0xDD};
const Bytes kVlan = {0x81, 0x00, 0x00, 0x64};       // 802.1Q, VLAN 100
const Bytes kQinQ = {0x88, 0xA8, 0x00, 0x0A};       // 802.1ad, VLAN 10
const Bytes kMplsLabel = {0x00, 0x01, 0x00, 0x40};  // not bottom of stack
const Bytes kMplsBottom = {0x00, 0x02, 0x01, 0x40};
// Linux cooked capture headers, with the protocol type to follow.
const Bytes kSll = {0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 1, 2, 3, 4, 5, 6, 0, 0};
const Bytes kSll2Tail = {0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00,
                         0x06, 1,    2,    3,    4,    5,    6,    0,    0};

struct Case {
  const char* fault;
  int linkType;
  Bytes frame;
  std::size_t offset;  // where the datagram starts in the frame
  std::size_t length;  // 0: the frame carries no IPv4 datagram
};

TEST(StripLinkLayer, FindsTheDatagramAndCutsThePadding) {
  const std::vector<Case> cases = {
      {"ethernet", link_type::kEthernet, Join({kMacs, kTypeIpv4, Ipv4(40)}), 14, 40},
      {"vlan_single_tagged", link_type::kEthernet, Join({kMacs, kVlan, kTypeIpv4, Ipv4(40)}), 18,
       40},
      {"vlan_double_tagged", link_type::kEthernet, Join({kMacs, kQinQ, kVlan, kTypeIpv4, Ipv4(40)}),
       22, 40},
      {"vlan_triple_tagged", link_type::kEthernet,
       Join({kMacs, kQinQ, kVlan, kVlan, kTypeIpv4, Ipv4(40)}), 26, 40},
      {"padding_after_total_length", link_type::kEthernet,
       Join({kMacs, kTypeIpv4, Ipv4(28), Bytes(18, 0)}), 14, 28},
      {"padding_after_tagged_datagram", link_type::kEthernet,
       Join({kMacs, kVlan, kTypeIpv4, Ipv4(24), Bytes(18, 0xEE)}), 18, 24},
      {"total_length_below_20_keeps_every_byte", link_type::kEthernet,
       Join({kMacs, kTypeIpv4, Ipv4(46, 19)}), 14, 46},
      {"total_length_zero_keeps_every_byte", link_type::kEthernet,
       Join({kMacs, kTypeIpv4, Ipv4(46, 0)}), 14, 46},
      {"total_length_20_cuts_at_20", link_type::kEthernet, Join({kMacs, kTypeIpv4, Ipv4(46, 20)}),
       14, 20},
      {"capture_cut_short_of_total_length", link_type::kEthernet,
       Join({kMacs, kTypeIpv4, Ipv4(96, 1500)}), 14, 96},
      {"datagram_without_total_length", link_type::kEthernet, Join({kMacs, kTypeIpv4, {0x45, 0}}),
       14, 2},
      {"mpls_over_ethernet", link_type::kEthernet,
       Join({kMacs, {0x88, 0x47}, kMplsLabel, kMplsBottom, Ipv4(40)}), 22, 40},
      {"linux_cooked", link_type::kLinuxSll, Join({kSll, kTypeIpv4, Ipv4(60)}), 16, 60},
      {"linux_cooked_tagged", link_type::kLinuxSll, Join({kSll, kVlan, kTypeIpv4, Ipv4(60)}), 20,
       60},
      {"linux_cooked_v2", link_type::kLinuxSll2, Join({kTypeIpv4, kSll2Tail, Ipv4(60)}), 20, 60},
      {"raw", link_type::kRaw, Ipv4(33), 0, 33},
      {"raw_openbsd", link_type::kRawOpenBsd, Ipv4(33), 0, 33},
      {"raw_link_type_101", link_type::kRawLinkType, Ipv4(33), 0, 33},
      {"raw_ipv4_228", link_type::kIpv4, Join({Ipv4(33), Bytes(7, 0)}), 0, 33},
      {"raw_over_65535_bytes", link_type::kRaw, Ipv4(70000, 0), 0, 65535},
      {"null_little_endian", link_type::kNull, Join({{2, 0, 0, 0}, Ipv4(40)}), 4, 40},
      {"null_big_endian", link_type::kNull, Join({{0, 0, 0, 2}, Ipv4(40)}), 4, 40},
      {"loop", link_type::kLoop, Join({{0, 0, 0, 2}, Ipv4(40)}), 4, 40},
      {"ppp_hdlc_framing", link_type::kPpp, Join({{0xFF, 0x03, 0x00, 0x21}, Ipv4(40)}), 4, 40},
      {"ppp_without_address_and_control", link_type::kPpp, Join({{0x00, 0x21}, Ipv4(40)}), 2, 40},
      {"ppp_compressed_protocol", link_type::kPpp, Join({{0x21}, Ipv4(40)}), 1, 40},
      {"ppp_mpls", link_type::kPpp, Join({{0xFF, 0x03, 0x02, 0x81}, kMplsBottom, Ipv4(40)}), 8, 40},
      {"ppp_serial", link_type::kPppSerial, Join({{0xFF, 0x03, 0x00, 0x21}, Ipv4(40)}), 4, 40},
      {"cisco_hdlc", link_type::kCiscoHdlc, Join({{0x0F, 0x00, 0x08, 0x00}, Ipv4(40)}), 4, 40},

      // Frames that carry no IPv4 datagram.
      {"ipv6_ethertype", link_type::kEthernet, Join({kMacs, {0x86, 0xDD}, Ipv4(40)}), 0, 0},
      {"arp_ethertype", link_type::kEthernet, Join({kMacs, {0x08, 0x06}, Bytes(28, 1)}), 0, 0},
      {"llc_length_field", link_type::kEthernet, Join({kMacs, {0x00, 0x26}, Bytes(38, 0x42)}), 0,
       0},
      {"version_6_behind_ipv4_ethertype", link_type::kEthernet,
       Join({kMacs, kTypeIpv4, {0x60, 0, 0, 0}, Bytes(36, 0)}), 0, 0},
      {"nothing_after_ethertype", link_type::kEthernet, Join({kMacs, kTypeIpv4}), 0, 0},
      {"ethernet_header_cut_short", link_type::kEthernet, Bytes(13, 0x08), 0, 0},
      {"vlan_tag_cut_short", link_type::kEthernet, Join({kMacs, {0x81, 0x00, 0x00}}), 0, 0},
      {"mpls_without_bottom_of_stack", link_type::kEthernet,
       Join({kMacs, {0x88, 0x47}, kMplsLabel, kMplsLabel}), 0, 0},
      {"linux_cooked_ipv6", link_type::kLinuxSll, Join({kSll, {0x86, 0xDD}, Ipv4(60)}), 0, 0},
      {"linux_cooked_header_cut_short", link_type::kLinuxSll, Join({kSll, {0x08}}), 0, 0},
      {"linux_cooked_v2_header_cut_short", link_type::kLinuxSll2, Join({kTypeIpv4, {0, 0}}), 0, 0},
      {"raw_ipv4_228_version_6", link_type::kIpv4, Join({{0x60, 0, 0, 0}, Bytes(36, 0)}), 0, 0},
      {"raw_empty", link_type::kRaw, {}, 0, 0},
      {"null_inet6", link_type::kNull, Join({{30, 0, 0, 0}, Ipv4(40)}), 0, 0},
      {"null_header_cut_short", link_type::kNull, {2, 0, 0}, 0, 0},
      {"ppp_ipv6", link_type::kPpp, Join({{0xFF, 0x03, 0x00, 0x57}, Ipv4(40)}), 0, 0},
      {"ppp_lcp", link_type::kPpp, Join({{0xFF, 0x03, 0xC0, 0x21}, Bytes(20, 1)}), 0, 0},
      {"unknown_link_type", 105, Ipv4(40), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const auto datagram = StripLinkLayer(c.linkType, c.frame);
    EXPECT_EQ(datagram.size(), c.length);
    if (c.length != 0 && !datagram.empty()) {
      EXPECT_EQ(datagram.data(), c.frame.data() + c.offset);
    }
  }
}

// Every link type gives IPv6 datagrams where its header names IPv6 (or, for raw
// IP and after MPLS, where the version says 6), padding cut as for IPv4.
TEST(StripLinkLayer, FindsIpv6Datagrams) {
  const std::vector<Case> cases = {
      {"ethernet", link_type::kEthernet, Join({kMacs, kTypeIpv6, Ipv6(60)}), 14, 60},
      {"vlan_double_tagged", link_type::kEthernet, Join({kMacs, kQinQ, kVlan, kTypeIpv6, Ipv6(60)}),
       22, 60},
      {"mpls_over_ethernet", link_type::kEthernet,
       Join({kMacs, {0x88, 0x47}, kMplsLabel, kMplsBottom, Ipv6(60)}), 22, 60},
      {"linux_cooked", link_type::kLinuxSll, Join({kSll, kTypeIpv6, Ipv6(60)}), 16, 60},
      {"linux_cooked_v2", link_type::kLinuxSll2, Join({kTypeIpv6, kSll2Tail, Ipv6(60)}), 20, 60},
      {"raw", link_type::kRaw, Ipv6(48), 0, 48},
      {"raw_openbsd", link_type::kRawOpenBsd, Ipv6(48), 0, 48},
      {"raw_link_type_101", link_type::kRawLinkType, Ipv6(48), 0, 48},
      {"raw_ipv6_229", link_type::kIpv6, Ipv6(48), 0, 48},
      {"raw_ipv6_229_refuses_version_4", link_type::kIpv6, Ipv4(48), 0, 0},
      {"null_24_little_endian", link_type::kNull, Join({{24, 0, 0, 0}, Ipv6(60)}), 4, 60},
      {"null_28_big_endian", link_type::kNull, Join({{0, 0, 0, 28}, Ipv6(60)}), 4, 60},
      {"null_30_little_endian", link_type::kNull, Join({{30, 0, 0, 0}, Ipv6(60)}), 4, 60},
      {"loop_30", link_type::kLoop, Join({{0, 0, 0, 30}, Ipv6(60)}), 4, 60},
      {"loop_24_little_endian", link_type::kLoop, Join({{24, 0, 0, 0}, Ipv6(60)}), 4, 60},
      {"null_family_10_is_not_ipv6", link_type::kNull, Join({{10, 0, 0, 0}, Ipv6(60)}), 0, 0},
      {"null_family_in_middle_bytes", link_type::kNull, Join({{0, 30, 0, 0}, Ipv6(60)}), 0, 0},
      {"ppp", link_type::kPpp, Join({{0xFF, 0x03, 0x00, 0x57}, Ipv6(60)}), 4, 60},
      {"ppp_compressed_protocol", link_type::kPpp, Join({{0x57}, Ipv6(60)}), 1, 60},
      {"ppp_serial", link_type::kPppSerial, Join({{0xFF, 0x03, 0x00, 0x57}, Ipv6(60)}), 4, 60},
      {"ppp_ipv4_protocol_version_6", link_type::kPpp, Join({{0x00, 0x21}, Ipv6(60)}), 0, 0},
      {"cisco_hdlc", link_type::kCiscoHdlc, Join({{0x0F, 0x00, 0x86, 0xDD}, Ipv6(60)}), 4, 60},

      // Padding, the payload length and what is kept.
      {"padding_after_payload_length", link_type::kEthernet,
       Join({kMacs, kTypeIpv6, Ipv6(41, 1), Bytes(19, 0)}), 14, 41},
      {"payload_length_zero_keeps_what_follows", link_type::kEthernet,
       Join({kMacs, kVlan, kTypeIpv6, Ipv6(40, 0), Bytes(6, 0xEE)}), 18, 46},
      {"payload_length_zero_keeps_every_byte", link_type::kRaw, Ipv6(100, 0), 0, 100},
      {"payload_length_exactly_what_is_captured", link_type::kRaw, Ipv6(100, 60), 0, 100},
      {"capture_cut_short_of_payload_length", link_type::kRaw, Ipv6(96, 1460), 0, 96},
      {"header_without_payload_length", link_type::kRaw, {0x60, 0, 0, 0, 0}, 0, 5},
      {"over_65535_bytes", link_type::kRaw, Ipv6(70000, 0), 0, 65535},
      {"payload_length_past_65535", link_type::kRaw, Ipv6(70000, 65535), 0, 65535},

      // The link layer says IPv6, the datagram does not (and the other way round).
      {"ipv6_ethertype_version_5", link_type::kEthernet,
       Join({kMacs, kTypeIpv6, {0x50, 0, 0, 0}, Bytes(36, 0)}), 0, 0},
      {"mpls_version_5", link_type::kEthernet,
       Join({kMacs, {0x88, 0x47}, kMplsBottom, {0x50, 0, 0, 0}, Bytes(36, 0)}), 0, 0},
      {"raw_version_0", link_type::kRaw, Bytes(40, 0), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const auto datagram = StripLinkLayer(c.linkType, c.frame);
    EXPECT_EQ(datagram.size(), c.length);
    if (c.length != 0 && !datagram.empty()) {
      EXPECT_EQ(datagram.data(), c.frame.data() + c.offset);
      EXPECT_EQ(datagram[0] >> 4, 6);
    }
  }
}

TEST(IsSupportedLinkType, KnowsWhatStripLinkLayerKnows) {
  for (int type : {0, 1, 9, 12, 14, 50, 101, 104, 108, 113, 228, 229, 276}) {
    EXPECT_TRUE(IsSupportedLinkType(type)) << type;
  }
  for (int type : {-1, 2, 105, 127, 230, 1000}) EXPECT_FALSE(IsSupportedLinkType(type)) << type;
}

}  // namespace
}  // namespace tarvelin
