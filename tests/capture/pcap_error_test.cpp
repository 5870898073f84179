// SPDX-License-Identifier: GPL-2.0-or-later
// The error number behind a libpcap error text, so that the user reads the
// system's description in their language instead of libpcap's English.

#include "capture/pcap_error.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(PcapErrorNumber, FoundAtTheEndOfTheText) {
  struct Case {
    std::string text;
    int code;
  };
  const std::vector<Case> cases = {
      {"eth0: SIOCGIFHWADDR: No such device", ENODEV},
      {"veth1: You don't have permission to perform this capture on that device "
       "(socket: Operation not permitted)",
       EPERM},
      {"can't mmap rx ring: Cannot allocate memory", ENOMEM},
      {"eth0: SIOCETHTOOL(ETHTOOL_GET_TS_INFO) ioctl failed: Permission denied.", EACCES},
      {"wlan0: No such device or address", ENXIO},  // not "No such device"
      {"eth0: setsockopt: Network is down \n", ENETDOWN},
      // No number: the text stays as it is.
      {"eth0: link type 147 is not supported", 0},
      {"syntax error in filter expression", 0},
      {"No such device", 0},  // libpcap always says where
      {"eth0:No such device", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PcapErrorNumber(c.text), c.code);
  }
}

}  // namespace
}  // namespace tarvelin
