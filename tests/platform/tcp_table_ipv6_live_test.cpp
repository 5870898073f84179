// SPDX-License-Identifier: GPL-2.0-or-later
// IPv6 endpoints of the TCP table in a network namespace of the test's own,
// against ss in the same namespace. Root only.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/connection_rows.h"
#include "platform/tcp_sources.h"
#include "platform/tcp_table.h"
#include "support/netns.h"

namespace tarvelin {
namespace {

using testing::IsRoot;

constexpr char kInterfaceAddress[] = "fd00:7a::1";

// A namespace with loopback up and a veth pair of its own, one end holding
// kInterfaceAddress, made for one test and removed when it ends.
class Ipv6Namespace {
 public:
  Ipv6Namespace() : name_("tvc6-" + std::to_string(getpid())) {
    testing::Run("ip netns del " + name_);
    const std::string in = "ip -n " + name_ + " ";
    ok_ = testing::Run("ip netns add " + name_) == 0 && testing::Run(in + "link set lo up") == 0 &&
          testing::Run("ip netns exec " + name_ + " sysctl -w net.ipv6.conf.all.disable_ipv6=0") ==
              0 &&
          testing::Run(in + "link add tvc6a type veth peer name tvc6b") == 0 &&
          testing::Run(in + "addr add " + kInterfaceAddress + "/64 dev tvc6a nodad") == 0 &&
          testing::Run(in + "link set tvc6a up") == 0 &&
          testing::Run(in + "link set tvc6b up") == 0;
  }
  ~Ipv6Namespace() { testing::Run("ip netns del " + name_); }
  Ipv6Namespace(const Ipv6Namespace&) = delete;
  Ipv6Namespace& operator=(const Ipv6Namespace&) = delete;

  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }

  // Runs `fn` on this thread inside the namespace: the process's main thread,
  // so /proc/net is the namespace's too.
  void In(const std::function<void()>& fn) const { testing::InNamespace(name_, fn); }

 private:
  std::string name_;
  bool ok_ = false;
};

std::uint16_t PortOf(int fd) {
  sockaddr_in6 address{};
  socklen_t length = sizeof address;
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  return ntohs(address.sin6_port);
}

// Sockets that close when the test ends.
class Sockets {
 public:
  ~Sockets() {
    for (int fd : fds_) close(fd);
  }
  int Add(int fd) {
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

  // An IPv6 listener on `address` ("::" with `v6Only` off takes IPv4 too).
  int Listen6(const char* address, bool v6Only) {
    const int fd = Add(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int flag = v6Only ? 1 : 0;
    sockaddr_in6 at{};
    at.sin6_family = AF_INET6;
    if (fd < 0 || inet_pton(AF_INET6, address, &at.sin6_addr) != 1 ||
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &flag, sizeof flag) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 4) != 0) {
      return -1;
    }
    return fd;
  }

  // Connects to `listener`'s port at `address` (IPv4 or IPv6 text) and
  // accepts the connection: both ends established.
  bool Connect(int listener, int family, const char* address) {
    const int client = Add(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage to{};
    socklen_t length = 0;
    if (family == AF_INET6) {
      auto* to6 = reinterpret_cast<sockaddr_in6*>(&to);
      to6->sin6_family = AF_INET6;
      to6->sin6_port = htons(PortOf(listener));
      if (inet_pton(AF_INET6, address, &to6->sin6_addr) != 1) return false;
      length = sizeof *to6;
    } else {
      auto* to4 = reinterpret_cast<sockaddr_in*>(&to);
      to4->sin_family = AF_INET;
      to4->sin_port = htons(PortOf(listener));
      if (inet_pton(AF_INET, address, &to4->sin_addr) != 1) return false;
      length = sizeof *to4;
    }
    if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&to), length) != 0) return false;
    return Add(accept(listener, nullptr, nullptr)) >= 0;
  }

 private:
  std::vector<int> fds_;
};

// An endpoint as ss writes it: "STATE [local]:port [remote]:port", IPv6
// addresses in brackets.
std::string Key(const TcpRow& row) {
  const auto address = [&](const std::string& text, int port) {
    return (row.ipv6 ? "[" + text + "]" : text) + ":" + std::to_string(port);
  };
  return std::to_string(row.state) + " " + address(LocalAddressText(row), row.localPort) + " " +
         address(RemoteAddressText(row), row.remotePort);
}

std::uint32_t SsStateNumber(const std::string& state) {
  static const std::pair<const char*, std::uint32_t> kStates[] = {
      {"ESTAB", 5},      {"SYN-SENT", 3},   {"SYN-RECV", 4}, {"FIN-WAIT-1", 6},
      {"FIN-WAIT-2", 7}, {"TIME-WAIT", 11}, {"UNCONN", 1},   {"CLOSE-WAIT", 8},
      {"LAST-ACK", 10},  {"LISTEN", 2},     {"CLOSING", 9},
  };
  for (const auto& [name, number] : kStates) {
    if (state == name) return number;
  }
  return 0;
}

// What `ss -tan -6` lists in the namespace, IPv4-mapped endpoints apart:
// "*" (a dual-stack listener) read as "[::]", a port "*" as 0. False when ss
// cannot be run there.
bool SsIpv6Endpoints(const Ipv6Namespace& ns, std::set<std::string>& keys) {
  const std::string command = "ip netns exec " + ns.name() + " ss -tan -6 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return false;
  char line[512];
  bool heading = false;
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string state, recvQ, sendQ, local, peer;
    if (!(fields >> state >> recvQ >> sendQ >> local >> peer)) continue;
    if (state == "State") {
      heading = true;
      continue;
    }
    if (local.starts_with("[::ffff:")) continue;  // an IPv4 row of ours
    const auto endpoint = [](const std::string& text) {
      const std::size_t colon = text.rfind(':');
      std::string address = text.substr(0, colon);
      const std::string port = text.substr(colon + 1);
      if (address == "*") address = "[::]";
      return address + ":" + (port == "*" ? "0" : port);
    };
    keys.insert(std::to_string(SsStateNumber(state)) + " " + endpoint(local) + " " +
                endpoint(peer));
  }
  return heading;
}

TEST(ReadTcpTableIpv6, ListsLoopbackAndInterfaceEndpointsAsSsDoes) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to make a network namespace";
  if (testing::Run("command -v ss") != 0 || testing::Run("command -v ip") != 0) {
    GTEST_SKIP() << "ss or ip is not installed";
  }
  const Ipv6Namespace ns;
  ASSERT_TRUE(ns.ok()) << "cannot make a namespace with IPv6";

  Sockets sockets;
  TcpTable table;
  std::vector<TcpEndpoint> fromNetlink, fromProc;
  std::set<std::string> expected;
  ns.In([&] {
    const int loopback = sockets.Listen6("::1", true);
    const int onInterface = sockets.Listen6(kInterfaceAddress, true);
    const int dualStack = sockets.Listen6("::", false);
    ASSERT_GE(loopback, 0);
    ASSERT_GE(onInterface, 0);
    ASSERT_GE(dualStack, 0);
    ASSERT_TRUE(sockets.Connect(loopback, AF_INET6, "::1"));
    ASSERT_TRUE(sockets.Connect(onInterface, AF_INET6, kInterfaceAddress));
    ASSERT_TRUE(sockets.Connect(dualStack, AF_INET, "127.0.0.1"));  // an IPv4-mapped pair
    const std::string loopbackPort = std::to_string(PortOf(loopback));
    const std::string interfacePort = std::to_string(PortOf(onInterface));
    const std::string dualPort = std::to_string(PortOf(dualStack));
    expected = {
        "2 [::1]:" + loopbackPort + " [::]:0",
        "2 [" + std::string(kInterfaceAddress) + "]:" + interfacePort + " [::]:0",
        "2 0.0.0.0:" + dualPort + " 0.0.0.0:0",  // the dual-stack listener is both
        "2 [::]:" + dualPort + " [::]:0",
    };
    table = ReadTcpTable();
    ASSERT_EQ(ReadTcpEndpointsNetlink(fromNetlink), TcpSourceResult::kOk);
    ASSERT_EQ(ReadTcpEndpointsProc("/", fromProc), TcpSourceResult::kOk);
  });
  if (HasFatalFailure()) return;
  ASSERT_EQ(table.status, TcpTable::Status::kOk);

  // Every endpoint in the namespace is this test's: three listeners, three
  // connections with both ends here, all owned by this process.
  std::set<std::string> keys, ipv6Keys, connected;
  for (const TcpRow& row : table.rows) {
    const std::string key = Key(row);
    EXPECT_TRUE(keys.insert(key).second) << "twice: " << key;
    if (row.ipv6) ipv6Keys.insert(key);
    if (row.state == 5) connected.insert(key);
    EXPECT_EQ(row.pid, getpid()) << key;
  }
  EXPECT_EQ(keys.size(), 10u);
  EXPECT_EQ(connected.size(), 6u);
  for (const std::string& key : expected) EXPECT_EQ(keys.count(key), 1u) << key;
  std::size_t mapped = 0;
  for (const std::string& key : connected) mapped += key.find("127.0.0.1:") != std::string::npos;
  EXPECT_EQ(mapped, 2u) << "the IPv4 connection of the dual-stack listener is IPv4 rows";

  // The /proc fallback finds the same endpoints, with the same sockets.
  const auto withInodes = [](const std::vector<TcpEndpoint>& endpoints) {
    std::set<std::string> result;
    for (const TcpEndpoint& e : endpoints) {
      result.insert(Key(e.row) + " inode " + std::to_string(e.inode));
    }
    return result;
  };
  EXPECT_EQ(withInodes(fromProc), withInodes(fromNetlink));

  std::set<std::string> ss;
  if (!SsIpv6Endpoints(ns, ss)) GTEST_SKIP() << "ss cannot be run in the namespace";
  EXPECT_EQ(ipv6Keys, ss);
}

}  // namespace
}  // namespace tarvelin
