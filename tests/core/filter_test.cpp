// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/filter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ip_address.h"

namespace tarvelin {
namespace {

TEST(AddressMatch, TrimsCodesUpTo32AndComparesBytes) {
  struct Case {
    std::string address, edit;
    bool match;
  } cases[] = {
      {"       10.0.0.1", "10.0.0.1", true},
      {"       10.0.0.1", "  10.0.0.1\t\r\n", true},
      {std::string("10.0.0.1\0", 9), std::string("\x01\x1F 10.0.0.1 \x20", 13), true},
      {"       10.0.0.1", "10.0.0.01", false},  // no parsing
      {"       10.0.0.1", "localhost", false},  // no lookup
      {"       10.0.0.1", "10.0.0.1.", false},
      {"       10.0.0.1", "10.0.0.10", false},
      {"       10.0.0.1", "10.0.0", false},
      {"       10.0.0.1", "", false},
      {"", "   ", true},  // a blank box matches only an empty text
      {"", "", true},
      {"  10.0.0.1", "10. 0.0.1", false},  // inner blanks count
      {"\xC0.0.0.1", "\xC0.0.0.1", true},  // bytes above 127 are not trimmed
      {"\x7F"
       "10.0.0.1",
       "10.0.0.1", false},  // 127 is not trimmed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddressMatch(c.address, c.edit), c.match)
        << "'" << c.address << "' '" << c.edit << "'";
    EXPECT_EQ(AddressMatch(c.edit, c.address), c.match) << "the match is symmetric";
  }
}

// Only the form reports print addresses in can ever match one.
TEST(AddressCanMatch, OnlyTheFormReportsPrint) {
  struct Case {
    std::string edit;
    bool can;
  } cases[] = {
      {"10.0.0.1", true},   {" 255.255.255.255\t", true}, {"0.0.0.0", true},
      {"10.0.0.01", false}, {"10.0.0.256", false},        {"10.0.0", false},
      {"10.0.0.1.", false}, {".10.0.0.1", false},         {"10.0.0.1.5", false},
      {"10..0.1", false},   {"example.com", false},       {"", false},
      {"10.0.0.1 ", true},  {"10. 0.0.1", false},         {"1000.0.0.1", false},
      {"+1.0.0.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressCanMatch(c.edit), c.can) << "'" << c.edit << "'";
}

// IPv6 texts match when they are the same address, however written; an IPv6
// text never matches an IPv4 one, nor anything ParseIpv6 refuses.
TEST(AddressMatch, Ipv6TextsMatchByAddress) {
  struct Case {
    std::string address, edit;
    bool match;
  } cases[] = {
      {"                            2001:db8::1", "2001:DB8:0::1", true},
      {"                            2001:db8::1", "  2001:0db8:0:0:0:0:0:0001\t", true},
      {"                            2001:db8::1", "2001:db8::2", false},
      {"                         ::ffff:10.0.0.1", "::FFFF:a00:1", true},
      {"                         ::ffff:10.0.0.1", "10.0.0.1", false},
      {"                                     ::", "0:0::0", true},
      {std::string(39, ' '), "::", false},  // an address not captured
      {"2001:db8::1", "2001:db8::1/64", false},
      {"2001:db8::1", "[2001:db8::1]", false},
      {"fe80::1", "fe80::1%eth0", false},
      {"2001:db8::1", "2001:db8:::1", false},
      {"2001:db8::1", "2001:db8:: 1", false},
      {"10.0.0.1", "10.0.0.1:0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddressMatch(c.address, c.edit), c.match)
        << "'" << c.address << "' '" << c.edit << "'";
    EXPECT_EQ(AddressMatch(c.edit, c.address), c.match) << "the match is symmetric";
  }
}

TEST(AddressCanMatch, AnyIpv6FormTheParserReads) {
  struct Case {
    std::string edit;
    bool can;
  } cases[] = {
      {"2001:db8::1", true},
      {" 2001:DB8:0:0::1\t", true},
      {"::", true},
      {"::ffff:10.0.0.1", true},
      {"1:2:3:4:5:6:7:8", true},
      {"2001:db8::1/64", false},
      {"fe80::1%eth0", false},
      {"2001:db8:::1", false},
      {"1:2:3:4:5:6:7:8:9", false},
      {"[::1]", false},
      {":", false},
      {"10.0.0.1:80", false},
      {"2001:db8::10.0.0.1", true},
      {"2001:db8::10.0.0.256", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressCanMatch(c.edit), c.can) << "'" << c.edit << "'";
}

constexpr const char* kA = "       10.0.0.1";
constexpr const char* kB = "    192.168.1.2";
constexpr const char* kC = "        8.8.8.8";

TEST(DecideShow, FourModesAndTheDisplayOption) {
  const auto kHide = ShowDecision::kHide;
  const auto kReport = ShowDecision::kReport;
  const auto kBoth = ShowDecision::kHeaderAndReport;
  struct Case {
    const char* what;
    FilterSettings settings;
    const char* source;
    const char* dest;
    ShowDecision decision;
  } cases[] = {
      {"all", {FilterMode::kAll, true, "", "", "", "", ""}, kA, kB, kReport},
      {"all, error report", {FilterMode::kAll, true, "", "", "", "", ""}, "", "", kReport},
      {"all, display off", {FilterMode::kAll, false, "", "", "", "", ""}, kA, kB, kHide},
      {"all ignores the between pair",
       {FilterMode::kAll, true, "", "", "", "10.0.0.1", "192.168.1.2"},
       kA,
       kB,
       kReport},
      {"outgoing, own source",
       {FilterMode::kOutgoing, true, "10.0.0.1", "", "", "", ""},
       kA,
       kB,
       kReport},
      {"outgoing, incoming",
       {FilterMode::kOutgoing, true, "10.0.0.1", "", "", "", ""},
       kB,
       kA,
       kHide},
      {"outgoing, display off",
       {FilterMode::kOutgoing, false, "10.0.0.1", "", "", "", ""},
       kA,
       kB,
       kHide},
      {"outgoing, no own address, error",
       {FilterMode::kOutgoing, true, "", "", "", "", ""},
       "",
       "",
       kReport},
      {"from-to, forward",
       {FilterMode::kFromTo, true, "", " 10.0.0.1 ", "192.168.1.2", "", ""},
       kA,
       kB,
       kReport},
      {"from-to, backward",
       {FilterMode::kFromTo, true, "", "10.0.0.1", "192.168.1.2", "", ""},
       kB,
       kA,
       kHide},
      {"from-to, other dest",
       {FilterMode::kFromTo, true, "", "10.0.0.1", "192.168.1.2", "", ""},
       kA,
       kC,
       kHide},
      {"from-to, blank dest",
       {FilterMode::kFromTo, true, "", "10.0.0.1", "", "", ""},
       kA,
       kB,
       kHide},
      {"from-to, both blank, error",
       {FilterMode::kFromTo, true, "", "", "", "", ""},
       "",
       "",
       kReport},
      {"from-to, display off",
       {FilterMode::kFromTo, false, "", "10.0.0.1", "192.168.1.2", "", ""},
       kA,
       kB,
       kHide},
      {"between, forward",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "192.168.1.2"},
       kA,
       kB,
       kBoth},
      {"between, backward",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "192.168.1.2"},
       kB,
       kA,
       kBoth},
      {"between, third party",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "192.168.1.2"},
       kA,
       kC,
       kHide},
      {"between, same address",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "10.0.0.1"},
       kA,
       kA,
       kBoth},
      {"between, one end only",
       {FilterMode::kBetween, true, "", "", "", "10.0.0.1", "10.0.0.1"},
       kA,
       kB,
       kHide},
      {"between, both blank, error",
       {FilterMode::kBetween, true, "", "", "", "", ""},
       "",
       "",
       kBoth},
      {"between, display off",
       {FilterMode::kBetween, false, "", "", "", "10.0.0.1", "192.168.1.2"},
       kA,
       kB,
       kHide},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideShow(c.settings, c.source, c.dest), c.decision) << c.what;
  }
}

// The own IPv6 addresses make a report outgoing beside the own address; IPv6
// texts in the boxes match reports by address.
TEST(DecideShow, Ipv6Addresses) {
  const auto kHide = ShowDecision::kHide;
  const auto kReport = ShowDecision::kReport;
  const auto kBoth = ShowDecision::kHeaderAndReport;
  const std::string own = "                            2001:db8::1";
  const std::string linkLocal = "                                fe80::1";
  const std::string other = "                         2001:db8:aa::2";
  const std::string blank(39, ' ');
  FilterSettings outgoing;
  outgoing.mode = FilterMode::kOutgoing;
  outgoing.localIP = "10.0.0.1";
  outgoing.ownIpv6 = {*ParseIpv6("2001:db8::1"), *ParseIpv6("fe80::1")};
  FilterSettings outgoingByText;
  outgoingByText.mode = FilterMode::kOutgoing;
  outgoingByText.localIP = " 2001:DB8:0::1 ";
  // Another computer's own addresses, with no address of this one.
  FilterSettings outgoingThere;
  outgoingThere.mode = FilterMode::kOutgoing;
  outgoingThere.localIP = "10.0.0.1";  // this computer's, not taken
  outgoingThere.remoteIpv4 = {{"192.0.2.9", "192.168.1.2"}};
  outgoingThere.ownIpv6 = {*ParseIpv6("2001:db8::1")};
  FilterSettings hidden = outgoing;
  hidden.display = false;
  FilterSettings fromTo;
  fromTo.mode = FilterMode::kFromTo;
  fromTo.from = "2001:0db8::0001";
  fromTo.to = "2001:db8:AA:0::2";
  fromTo.ownIpv6 = outgoing.ownIpv6;
  FilterSettings between;
  between.mode = FilterMode::kBetween;
  between.first = "2001:db8:aa::2";
  between.second = "2001:db8:0:0:0:0:0:1";
  struct Case {
    const char* what;
    const FilterSettings& settings;
    std::string source, dest;
    ShowDecision decision;
  } cases[] = {
      {"outgoing, own ipv6 source", outgoing, own, other, kReport},
      {"outgoing, second own ipv6 source", outgoing, linkLocal, other, kReport},
      {"outgoing, own ipv4 source", outgoing, kA, kB, kReport},
      {"outgoing, incoming ipv6", outgoing, other, own, kHide},
      {"outgoing, incoming ipv4", outgoing, kB, kA, kHide},
      {"outgoing, source not captured", outgoing, blank, own, kHide},
      {"outgoing, no own ipv6, own text", outgoingByText, own, other, kReport},
      {"outgoing, no own ipv6, other", outgoingByText, other, own, kHide},
      {"outgoing, display off", hidden, own, other, kHide},
      {"outgoing there, its second ipv4 source", outgoingThere, kB, kA, kReport},
      {"outgoing there, this computer's source", outgoingThere, kA, kB, kHide},
      {"outgoing there, its ipv6 source", outgoingThere, own, other, kReport},
      {"outgoing there, incoming ipv6", outgoingThere, other, own, kHide},
      {"outgoing there, source not captured", outgoingThere, blank, own, kHide},
      {"from-to, forward", fromTo, own, other, kReport},
      {"from-to, backward (own addresses do not count)", fromTo, other, own, kHide},
      {"between, forward", between, own, other, kBoth},
      {"between, backward", between, other, own, kBoth},
      {"between, third party", between, own, linkLocal, kHide},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideShow(c.settings, c.source, c.dest), c.decision) << c.what;
  }
}

}  // namespace
}  // namespace tarvelin
