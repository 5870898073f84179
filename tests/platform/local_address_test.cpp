// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/local_address.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/system_error.h"

namespace tarvelin {
namespace {

struct LocalIPCase {
  const char* name;
  std::optional<std::string> hostName;
  std::vector<std::string> resolved;
  std::optional<std::string> routeInterface;
  std::vector<InterfaceAddress> interfaces;
  std::string expected;
};

const std::vector<InterfaceAddress> kInterfaces = {
    {"lo", "127.0.0.1", true, true},
    {"wlan0", "192.168.5.20", false, false},  // down
    {"eth0", "10.0.0.7", true, false},
    {"eth1", "172.16.1.2", true, false},
};

class GetLocalIPCases : public ::testing::TestWithParam<LocalIPCase> {};

TEST_P(GetLocalIPCases, FindsTheAddress) {
  const auto& c = GetParam();
  std::vector<std::string> resolvedNames;
  LocalAddressLookups lookups{
      [&] { return c.hostName; },
      [&](const std::string& name) {
        resolvedNames.push_back(name);
        return c.resolved;
      },
      [&] { return c.routeInterface; },
      [&] { return c.interfaces; },
  };
  EXPECT_EQ(GetLocalIP(lookups), c.expected);
  if (c.hostName) {
    EXPECT_EQ(resolvedNames, std::vector<std::string>{*c.hostName});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, GetLocalIPCases,
    ::testing::Values(
        LocalIPCase{
            "Resolvable", "box", {"192.0.2.10", "198.51.100.3"}, "eth0", kInterfaces, "192.0.2.10"},
        LocalIPCase{"LoopbackFirstThenOwn",
                    "box",
                    {"127.0.1.1", "192.0.2.10"},
                    "eth0",
                    kInterfaces,
                    "192.0.2.10"},
        LocalIPCase{"LoopbackOnlyTakesDefaultRoute",
                    "box",
                    {"127.0.1.1"},
                    "eth1",
                    kInterfaces,
                    "172.16.1.2"},
        LocalIPCase{"LoopbackOnlyNoRouteTakesFirstUp",
                    "box",
                    {"127.0.1.1"},
                    std::nullopt,
                    kInterfaces,
                    "10.0.0.7"},
        LocalIPCase{"LoopbackOnlyRouteOnDownInterface",
                    "box",
                    {"127.0.1.1"},
                    "wlan0",
                    kInterfaces,
                    "10.0.0.7"},
        LocalIPCase{"LoopbackOnlyNothingElse",
                    "box",
                    {"127.0.1.1", "127.0.0.1"},
                    std::nullopt,
                    {{"lo", "127.0.0.1", true, true}},
                    "127.0.1.1"},
        LocalIPCase{"Unresolvable", "box", {}, "eth0", kInterfaces, ""},
        LocalIPCase{"NoHostName", std::nullopt, {"192.0.2.10"}, "eth0", kInterfaces, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultRouteInterface, TakesTheUpDefaultRouteWithTheLowestMetric) {
  const char* table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t0102A8C0\t0002\t0\t0\t50\t00000000\t0\t0\t0\n"  // not up
      "eth1\t00000000\t010010AC\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "garbage line\n";
  EXPECT_EQ(DefaultRouteInterface(table), "eth0");
  EXPECT_EQ(DefaultRouteInterface("Iface\tDestination\n"), std::nullopt);
  EXPECT_EQ(DefaultRouteInterface(""), std::nullopt);
}

// Lines as the kernel writes them: the local and multicast routes, the
// refused default on lo, and two defaults of which the lower metric wins.
TEST(DefaultIpv6RouteInterface, TakesTheUpDefaultRouteWithTheLowestMetric) {
  const std::string zero(32, '0');
  auto line = [&](const std::string& destination, const char* length, const char* metric,
                  const char* flags, const char* device) {
    return destination + " " + length + " " + zero + " 00 " + zero + " " + metric +
           " 00000001 00000000 " + flags + " " + device + "\n";
  };
  const std::string table =
      line("fe800000000000000000000000000000", "40", "00000100", "00000001", "wlan0") +
      line(zero, "00", "00000400", "00450003", "wlan0") +
      line(zero, "00", "00000064", "00450003", "eth0") +
      line(zero, "00", "00000001", "00000002", "eth1") +  // not up
      line(zero, "00", "ffffffff", "00200200", "lo") +    // refused: no route
      line("00000000000000000000000000000001", "80", "00000000", "80200001", "lo") +
      line("ff000000000000000000000000000000", "08", "00000100", "00000001", "eth0") +
      "not a route\n";
  EXPECT_EQ(DefaultIpv6RouteInterface(table), "eth0");
  EXPECT_EQ(DefaultIpv6RouteInterface(line(zero, "00", "00000400", "00450003", "wlan0")), "wlan0");
  EXPECT_EQ(DefaultIpv6RouteInterface(line(zero, "00", "ffffffff", "00200200", "lo")),
            std::nullopt);
  EXPECT_EQ(DefaultIpv6RouteInterface(""), std::nullopt);
}

TEST(IsLoopbackAddress, WholeNetwork127) {
  EXPECT_TRUE(IsLoopbackAddress("127.0.0.1"));
  EXPECT_TRUE(IsLoopbackAddress("127.0.1.1"));
  EXPECT_TRUE(IsLoopbackAddress("127.255.255.254"));
  EXPECT_FALSE(IsLoopbackAddress("128.0.0.1"));
  EXPECT_FALSE(IsLoopbackAddress("10.127.0.1"));
  EXPECT_FALSE(IsLoopbackAddress(""));
  EXPECT_FALSE(IsLoopbackAddress("127.0.0"));
}

// Whether this computer can take `address` as its own (bind a socket to it).
bool CarriedHere(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  const bool carried = inet_pton(AF_INET, address.c_str(), &local.sin_addr) == 1 &&
                       bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  close(fd);
  return carried;
}

// The real system: whatever it finds is a dotted address carried by this
// computer, or the empty text. A loopback address only when the host name
// resolves to it and no interface that is up has an address of its own.
TEST(GetLocalIP, SystemResultIsCarriedHere) {
  const auto address = GetLocalIP();
  if (address.empty()) GTEST_SKIP() << "the host name does not resolve here";
  EXPECT_TRUE(CarriedHere(address)) << address;
  bool onInterface = false;
  bool ownAddressUp = false;
  for (const auto& entry : ListInterfaceAddresses()) {
    onInterface |= entry.address == address;
    ownAddressUp |= entry.up && !entry.loopback && !IsLoopbackAddress(entry.address);
  }
  if (!IsLoopbackAddress(address)) {
    EXPECT_TRUE(onInterface) << address;
    return;
  }
  EXPECT_FALSE(ownAddressUp) << address << " although an interface has an address of its own";
  const auto lookups = LocalAddressLookups::System();
  const auto name = lookups.hostName();
  ASSERT_TRUE(name.has_value());
  const auto resolved = lookups.resolve(*name);
  EXPECT_NE(std::find(resolved.begin(), resolved.end(), address), resolved.end())
      << address << " is not what " << *name << " resolves to";
}

TEST(SystemErrorDescription, DescribesErrnoValues) {
  // Tests run in the C locale unless told otherwise.
  if (std::getenv("LANG") == nullptr && std::getenv("LC_ALL") == nullptr &&
      std::getenv("LC_MESSAGES") == nullptr) {
    EXPECT_EQ(SystemErrorDescription(EPERM), "Operation not permitted");
    EXPECT_EQ(SystemErrorDescription(EADDRNOTAVAIL), "Cannot assign requested address");
  }
  EXPECT_FALSE(SystemErrorDescription(EPERM).empty());
  EXPECT_NE(SystemErrorDescription(EPERM), SystemErrorDescription(ENODEV));
  EXPECT_FALSE(SystemErrorDescription(123456).empty());  // "Unknown error 123456"
}

}  // namespace
}  // namespace tarvelin
