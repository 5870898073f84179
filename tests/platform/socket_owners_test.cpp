// SPDX-License-Identifier: GPL-2.0-or-later
// The program behind a datagram: the kernel's TCP and UDP sockets and the
// processes that hold them.
#include "platform/socket_owners.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;

Ipv6Address Loopback4() {
  const std::uint8_t address[4] = {127, 0, 0, 1};
  return MappedIpv4(address);
}

// A socket of this process on loopback; closed with the object.
class LoopbackSocket {
 public:
  LoopbackSocket(int family, int type) : fd_(socket(family, type | SOCK_CLOEXEC, 0)) {
    if (family == AF_INET) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
      port_ = ntohs(address.sin_port);
    } else {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_addr = in6addr_loopback;
      socklen_t length = sizeof address;
      ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
      port_ = ntohs(address.sin6_port);
    }
    if (ok_ && type == SOCK_STREAM) ok_ = listen(fd_, 1) == 0;
  }
  ~LoopbackSocket() {
    if (fd_ >= 0) close(fd_);
  }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  bool ok() const { return ok_; }
  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool ok_ = false;
  std::uint16_t port_ = 0;
};

std::string Me() { return ProcessName(getpid()) + " (" + std::to_string(getpid()) + ")"; }

// This process's own sockets, UDP and TCP, IPv4 and IPv6, are named by its
// program and id; a datagram of no socket is "?". The table is read at the
// first lookup.
TEST(SocketOwners, NamesThisProcessForItsSockets) {
  SocketOwners owners;
  const LoopbackSocket udp(AF_INET, SOCK_DGRAM);
  const LoopbackSocket tcp(AF_INET, SOCK_STREAM);
  ASSERT_TRUE(udp.ok() && tcp.ok());
  EXPECT_EQ(ProcessName(getpid()), fs::read_symlink("/proc/self/exe").filename().string());
  EXPECT_EQ(
      owners.Attribute({kUdp, Loopback4(), 40001, Loopback4(), udp.port()}, FlowEnds::kBothOwn),
      Me());
  EXPECT_EQ(
      owners.Attribute({kTcp, Loopback4(), 40002, Loopback4(), tcp.port()}, FlowEnds::kBothOwn),
      Me());
  EXPECT_EQ(owners.Attribute({kUdp, Loopback4(), 40003, Loopback4(), tcp.port()},
                             FlowEnds::kDestinationOwn),
            "?")
      << "a TCP socket does not take UDP";
  const LoopbackSocket udp6(AF_INET6, SOCK_DGRAM);
  if (!udp6.ok()) GTEST_SKIP() << "no IPv6 loopback here";
  Ipv6Address loopback6{};
  loopback6[15] = 1;
  ASSERT_EQ(owners.Refresh(), SocketSourceResult::kOk);
  EXPECT_EQ(owners.Attribute({kUdp, loopback6, 40004, loopback6, udp6.port()}, FlowEnds::kBothOwn),
            Me());
}

// A user who cannot read the holder's open files learns whose socket it is:
// a process of this test that gives up root for nobody looks at a socket
// that root holds.
TEST(SocketOwners, AnotherUsersSocketIsNamedByItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody (CI runs it as root)";
  const LoopbackSocket udp(AF_INET, SOCK_DGRAM);
  ASSERT_TRUE(udp.ok());
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The socket stays root's alone.
    close(udp.fd());
    close(pipeFds[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0) {
      _exit(120);
    }
    SocketOwners owners;
    const std::string text =
        owners.Attribute({kUdp, Loopback4(), 40005, Loopback4(), udp.port()}, FlowEnds::kBothOwn);
    const bool written = write(pipeFds[1], text.data(), text.size()) == ssize_t(text.size());
    _exit(written ? 0 : 121);
  }
  close(pipeFds[1]);
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(got, "uid 0");
}

// A fixture /proc: which process holds which socket, and when it started.
class FixtureProc : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvelin-owners-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Process `pid` named `comm`, started at `start`, holding the socket `inode` as fd 3.
  void Process(int pid, const std::string& comm, std::uint64_t start, std::uint64_t inode) {
    const fs::path dir = root_ / "proc" / std::to_string(pid);
    fs::remove_all(dir);
    fs::create_directories(dir / "fd");
    std::ofstream(dir / "comm") << comm << "\n";
    std::ofstream stat(dir / "stat");
    stat << pid << " (" << comm << ") S 1";
    for (int field = 5; field <= 21; ++field) stat << " 0";
    stat << " " << start << " 0 0\n";
    fs::create_symlink("socket:[" + std::to_string(inode) + "]", dir / "fd" / "3");
  }
  static SocketEntry Udp(std::uint16_t port, std::uint64_t inode, std::uint32_t uid = 1000) {
    SocketEntry socket;
    socket.protocol = kUdp;
    socket.local = Loopback4();
    socket.localPort = port;
    socket.inode = inode;
    socket.uid = uid;
    return socket;
  }
  static Flow To(std::uint16_t port) { return {kUdp, Loopback4(), 50000, Loopback4(), port}; }
  fs::path root_;
};

// A process id that the system gives again to a new process is named anew;
// the same process keeps its name; a socket no readable process holds is
// its owner's.
TEST_F(FixtureProc, ReusedIdIsToldByTheStartTime) {
  SocketOwners owners(root_.string());
  Process(42, "first", 1000, 7);
  owners.Refresh({Udp(53, 7)});
  EXPECT_EQ(owners.Attribute(To(53), FlowEnds::kDestinationOwn), "first (42)");

  // Process 42 ended; a new one got its id and a socket of its own.
  Process(42, "second", 2000, 8);
  owners.Refresh({Udp(54, 8)});
  EXPECT_EQ(owners.Attribute(To(54), FlowEnds::kDestinationOwn), "second (42)");

  // The same process opens another socket: its name as read before.
  Process(42, "renamed", 2000, 9);
  owners.Refresh({Udp(54, 8), Udp(55, 9)});
  EXPECT_EQ(owners.Attribute(To(55), FlowEnds::kDestinationOwn), "second (42)");

  // Nobody readable holds inode 10.
  owners.Refresh({Udp(56, 10, 1001)});
  EXPECT_EQ(owners.Attribute(To(56), FlowEnds::kDestinationOwn), "uid 1001");
}

// The start time is field 22 of the stat line, counted from the command's
// last ')', whatever the command holds.
TEST_F(FixtureProc, StartTimeAfterAnyCommandName) {
  for (const std::string comm : {"plain", "two words", "a) (b", ") 1 2 3 4 5"}) {
    SCOPED_TRACE(comm);
    Process(7, comm, 123456789, 1);
    EXPECT_EQ(ProcessStartTime(7, root_.string()), 123456789u);
    EXPECT_EQ(ProcessName(7, root_.string()), comm);
  }
  EXPECT_EQ(ProcessStartTime(8, root_.string()), 0u) << "no such process";
}

}  // namespace
}  // namespace tarvelin
