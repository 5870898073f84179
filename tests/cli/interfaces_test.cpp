// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-cli -D and -i N, in a network namespace of the test's own whose
// interfaces and addresses it knows. Needs root; skipped elsewhere.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/background_program.h"
#include "support/cli_run.h"
#include "support/netns.h"
#include "support/udp_sender.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A namespace with lo; v0, one end of a veth pair (the other, p0, in a
// second namespace, 192.0.2.6), up with one IPv4 and one IPv6 address; and a
// bridge that is down, with an escape byte in its name.
class Interfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "network namespaces need root (CI runs it as root)";
    if (testing::Run("ip -V") != 0) GTEST_SKIP() << "the ip command is missing";
    setenv("LANGUAGE", "en", 1);
    ns_ = "tvif" + std::to_string(getpid());
    dir_ = fs::temp_directory_path() / ("tarvelin-interfaces-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    peer_ = ns_ + "p";
    for (const std::string& ns : {ns_, peer_}) testing::Run("ip netns del " + ns);
    const std::string in = "ip -n " + ns_ + " ";
    const std::string inPeer = "ip -n " + peer_ + " ";
    ASSERT_EQ(testing::Run("ip netns add " + ns_), 0);
    made_ = true;
    ASSERT_EQ(testing::Run("ip netns add " + peer_), 0);
    for (const std::string& command : {
             in + "link set lo up",
             "ip link add v0 netns " + ns_ + " type veth peer name p0 netns " + peer_,
             // No link-local address of its own: the addresses are the test's alone.
             in + "link set v0 addrgenmode none",
             inPeer + "link set p0 addrgenmode none",
             in + "addr add 192.0.2.5/24 dev v0",
             in + "addr add fd00::5/64 dev v0 nodad",
             inPeer + "addr add 192.0.2.6/24 dev p0",
             in + "link set v0 up",
             inPeer + "link set p0 up",
             in + "link add \"$(printf 'x\\033y')\" type bridge",
         }) {
      ASSERT_EQ(testing::Run(command), 0) << command;
    }
  }
  void TearDown() override {
    if (made_) {
      for (const std::string& ns : {ns_, peer_}) testing::Run("ip netns del " + ns);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // tarvelin-cli with `args` in the namespace: its exit status, standard
  // output and standard error together.
  test::Run Cli(const std::string& args) const {
    return test::RunCommand("ip netns exec " + ns_ + " " + TARVELIN_CLI_PATH + " " + args +
                            " 2>&1");
  }

  // Waits (at most 10 s) until the capture on `name` says it is ready.
  static bool WaitReady(testing::BackgroundProgram& cli, const std::string& name) {
    for (int i = 0; i < 1000 && !cli.Exited(); ++i) {
      if (cli.Err().find("capturing on " + name + ", buffer ") != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::string ns_;
  std::string peer_;
  fs::path dir_;
  bool made_ = false;
};

// Each interface on a line of its own, numbered in index order, with its
// IPv4 and IPv6 addresses and its flags; a name's control bytes escaped.
TEST_F(Interfaces, ListNumbersEveryInterfaceWithAddressesAndFlags) {
  const test::Run run = Cli("-D");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "1.lo (127.0.0.1, ::1) [Up, Running, Loopback]\n"
            "2.v0 (192.0.2.5, fd00::5) [Up, Running]\n"
            "3.x\\x1By\n"
            "4.any [Up, Running]\n");
}

// -i N takes the interface of that number; a number not in the list is
// refused with the usage's status, a word that is no number is a name.
TEST_F(Interfaces, NumberChoosesFromTheList) {
  struct Case {
    std::string value;
    int status;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"0", 2, "tarvelin-cli: option -i: interfaces are numbered from 1"},
           {"5", 2, "tarvelin-cli: option -i: there is no interface number 5, there are 4"},
           {"99999999999999999999999", 2,
            "tarvelin-cli: option -i: there is no interface number 99999999999999999999999, "
            "there are 4"},
           {"2x", 1, "tarvelin-cli: there is no interface named '2x'"},
       }) {
    const test::Run run = Cli("-i " + c.value + " -c 1");
    EXPECT_EQ(run.status, c.status) << c.value << ": " << run.output;
    EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << c.value << ": " << run.output;
    EXPECT_EQ(run.output.find("capturing on"), std::string::npos) << run.output;
  }

  // A number in the list: a capture on that interface, counting exactly.
  testing::InNamespace(ns_, [&] {
    testing::BackgroundProgram cli(TARVELIN_CLI_PATH, {"-i", "2", "-c", "3", "udp"}, dir_);
    ASSERT_TRUE(WaitReady(cli, "v0")) << cli.Err();
    testing::UdpSender sender("192.0.2.6");
    for (int i = 0; i < 3; ++i) sender.Send(9);
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    std::size_t reports = 0;
    const std::string out = cli.Out();
    for (auto at = out.find("Packet size: "); at != std::string::npos;
         at = out.find("Packet size: ", at + 1)) {
      ++reports;
    }
    EXPECT_EQ(reports, 3u) << out;
  });
}

// -i any (as -i 4, the last of the list) captures on every interface at
// once: each datagram once, the one through lo too, though lo carries it
// twice.
TEST_F(Interfaces, AnyCapturesOnEveryInterfaceOnce) {
  for (const char* any : {"any", "4"}) {
    testing::InNamespace(ns_, [&] {
      testing::BackgroundProgram cli(TARVELIN_CLI_PATH, {"-i", any, "-c", "7", "udp"}, dir_);
      ASSERT_TRUE(WaitReady(cli, "any")) << cli.Err();
      // Three through v0, three through lo, then one more through v0: the
      // payload's size tells which.
      const auto send = [](const char* to, std::size_t size) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9);
        inet_pton(AF_INET, to, &address.sin_addr);
        const std::string payload(size, 'x');
        const bool sent = sendto(fd, payload.data(), size, 0, reinterpret_cast<sockaddr*>(&address),
                                 sizeof address) == static_cast<ssize_t>(size);
        close(fd);
        return sent;
      };
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(send("192.0.2.6", 40));
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(send("127.0.0.1", 50));
      ASSERT_TRUE(send("192.0.2.6", 60));
      EXPECT_EQ(cli.Wait(), 0) << cli.Err();
      std::vector<int> sizes;
      const std::string out = cli.Out();
      for (auto at = out.find("Packet size: "); at != std::string::npos;
           at = out.find("Packet size: ", at + 1)) {
        sizes.push_back(std::atoi(out.c_str() + at + 13));
      }
      EXPECT_EQ(sizes, (std::vector<int>{68, 68, 68, 78, 78, 78, 88})) << any << "\n" << out;
    });
  }
}

// The interface is promiscuous while the capture runs, unless -p says not to.
TEST_F(Interfaces, PromiscuousUnlessAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string promiscuity;
  };
  for (const Case& c : std::vector<Case>{
           {{"-i", "v0"}, " promiscuity 1 "},
           {{"-i", "v0", "-p"}, " promiscuity 0 "},
       }) {
    testing::InNamespace(ns_, [&] {
      testing::BackgroundProgram cli(TARVELIN_CLI_PATH, c.args, dir_);
      ASSERT_TRUE(WaitReady(cli, "v0")) << cli.Err();
      const test::Run link = test::RunCommand("ip -d link show v0");
      EXPECT_NE(link.output.find(c.promiscuity), std::string::npos) << c.args.size() << link.output;
      cli.Signal(SIGINT);
      EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    });
  }
}

}  // namespace
}  // namespace tarvelin
