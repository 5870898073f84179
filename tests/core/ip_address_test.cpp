// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/ip_address.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(Ipv6Text, FollowsTheRecommendedForm) {
  const struct {
    const char* any;       // an RFC 4291 form
    const char* expected;  // the one RFC 5952 text
  } kCases[] = {
      {"2001:0db8:0000:0000:0001:0000:0000:0010", "2001:db8::1:0:0:10"},  // first of equal runs
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {"2001:DB8:0::1", "2001:db8::1"},
      {"2001:db8::0:1:0:0:0", "2001:db8:0:0:1::"},  // the longest run wins
      {"0:0:0:0:0:0:0:0", "::"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"1:0:0:0:0:0:0:0", "1::"},
      {"fe80::0202:b3ff:fe1e:8329", "fe80::202:b3ff:fe1e:8329"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"::FFFF:c000:0201", "::ffff:192.0.2.1"},
      {"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
      {"::1.2.3.4", "::102:304"},
  };
  for (const auto& c : kCases) {
    const auto address = ParseIpv6(c.any);
    ASSERT_TRUE(address) << c.any;
    EXPECT_EQ(Ipv6Text(*address), c.expected) << c.any;
    EXPECT_EQ(ParseIpv6(c.expected), address) << c.expected;
  }
  EXPECT_EQ(std::string("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff").size(), kMaxIpv6Text);
}

TEST(Ipv6Text, RefusesWhatIsNoAddress) {
  for (const char* text : {"",
                           ":",
                           ":::",
                           "1:",
                           ":1",
                           "1:::2",
                           "1::2::3",
                           "1:2:3:4:5:6:7",
                           "1:2:3:4:5:6:7:8:9",
                           "1:2:3:4:5:6:7::8",
                           "12345::",
                           "g::",
                           "::1.2.3",
                           "::1.2.3.256",
                           "::01.2.3.4",
                           "1.2.3.4",
                           "::1.2.3.4:5",
                           "1:2:3:4:5:6:7:1.2.3.4",
                           "fe80::1%eth0",
                           "[::1]",
                           " ::1",
                           "::1/128"}) {
    EXPECT_FALSE(ParseIpv6(text)) << text;
  }
}

TEST(Ipv4Text, DottedDecimalOnly) {
  EXPECT_EQ(ParseIpv4("192.0.2.255"), (std::array<std::uint8_t, 4>{192, 0, 2, 255}));
  EXPECT_EQ(ParseIpv4("0.0.0.0"), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  for (const char* text : {"", "1.2.3", "1.2.3.4.", "1.2.3.256", "01.2.3.4", "1..2.3", "1.2.3.4 ",
                           "0x1.2.3.4", "1234.1.1.1"}) {
    EXPECT_FALSE(ParseIpv4(text)) << text;
  }
}

}  // namespace
}  // namespace tarvelin
