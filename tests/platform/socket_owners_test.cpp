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

// A clock that tests move on: the steady clock plus `gShift`.
std::chrono::steady_clock::duration gShift{};
std::chrono::steady_clock::time_point Shifted() {
  return std::chrono::steady_clock::now() + gShift;
}

SocketOwners::Policy ShiftedClock() {
  gShift = {};
  SocketOwners::Policy policy;
  policy.clock = &Shifted;
  return policy;
}

Ipv6Address Loopback6() {
  Ipv6Address address{};
  address[15] = 1;
  return address;
}

// A connected pair on loopback, TCP (accepted) or UDP (each end connected to
// the other), IPv4 or IPv6; `dualStack`: the accepting (or second) end is an
// IPv6 socket on :: taking IPv4. Its ends' flows, both ways.
class LoopbackPair {
 public:
  LoopbackPair(int type, int family, bool dualStack) : ipv4_(family == AF_INET) {
    const int serverFamily = dualStack ? AF_INET6 : family;
    server_ = socket(serverFamily, type | SOCK_CLOEXEC, 0);
    client_ = socket(family, type | SOCK_CLOEXEC, 0);
    if (server_ < 0 || client_ < 0) return;
    serverPort_ = Bind(server_, serverFamily, dualStack);
    clientPort_ = Bind(client_, family, false);
    if (serverPort_ == 0 || clientPort_ == 0) return;
    if (type == SOCK_STREAM) {
      if (listen(server_, 1) != 0 || !Connect(client_, family, serverPort_)) return;
      accepted_ = accept4(server_, nullptr, nullptr, SOCK_CLOEXEC);
      ok_ = accepted_ >= 0;
    } else {
      ok_ = Connect(client_, family, serverPort_) && Connect(server_, family, clientPort_);
    }
  }
  ~LoopbackPair() {
    for (const int fd : {server_, client_, accepted_}) {
      if (fd >= 0) close(fd);
    }
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;
  bool ok() const { return ok_; }
  void CloseClient() {
    close(client_);
    client_ = -1;
  }
  // In a child process: the accepted end alone stays open.
  void KeepAcceptedOnly() {
    close(client_);
    close(server_);
  }
  // Whether the accepted end reads the end of the connection: the client's
  // FIN has come and the kernel has made the client's socket an orphan.
  bool AcceptedSeesTheEnd() const {
    char byte;
    return read(accepted_, &byte, 1) == 0;
  }
  void CloseAccepted() {
    close(accepted_);
    accepted_ = -1;
  }
  Flow FromClient(std::uint8_t protocol) const {
    const Ipv6Address address = ipv4_ ? Loopback4() : Loopback6();
    return {protocol, address, clientPort_, address, serverPort_};
  }
  Flow FromServer(std::uint8_t protocol) const {
    const Ipv6Address address = ipv4_ ? Loopback4() : Loopback6();
    return {protocol, address, serverPort_, address, clientPort_};
  }

 private:
  static std::uint16_t Bind(int fd, int family, bool any) {
    if (family == AF_INET) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
          getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
      }
      return ntohs(address.sin_port);
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = any ? in6addr_any : in6addr_loopback;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return 0;
    }
    return ntohs(address.sin6_port);
  }
  static bool Connect(int fd, int family, std::uint16_t port) {
    if (family == AF_INET) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(port);
      return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }

  bool ipv4_;
  int server_ = -1;
  int client_ = -1;
  int accepted_ = -1;
  std::uint16_t serverPort_ = 0;
  std::uint16_t clientPort_ = 0;
  bool ok_ = false;
};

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

// A socket made just after the table was read is named at once, from the
// kernel's answer for its flow alone, both ways and at either end: the table
// is not read again.
TEST(SocketOwners, NewSocketIsAskedForAlone) {
  struct Case {
    const char* name;
    int type;
    int family;
    bool dualStack;
  };
  for (const Case& c :
       {Case{"tcp4", SOCK_STREAM, AF_INET, false}, Case{"udp4", SOCK_DGRAM, AF_INET, false},
        Case{"tcp6", SOCK_STREAM, AF_INET6, false}, Case{"udp6", SOCK_DGRAM, AF_INET6, false},
        Case{"tcp4 to a dual-stack socket", SOCK_STREAM, AF_INET, true},
        Case{"udp4 to a dual-stack socket", SOCK_DGRAM, AF_INET, true}}) {
    SCOPED_TRACE(c.name);
    SocketOwners owners;
    ASSERT_EQ(owners.Refresh(), SocketSourceResult::kOk);
    const LoopbackPair pair(c.type, c.family, c.dualStack);
    if (!pair.ok() && c.family == AF_INET6) continue;  // no IPv6 loopback here
    ASSERT_TRUE(pair.ok());
    const std::uint8_t protocol = c.type == SOCK_STREAM ? kTcp : kUdp;
    for (const FlowEnds ends : {FlowEnds::kBothOwn, FlowEnds::kSourceOwn}) {
      EXPECT_EQ(owners.Attribute(pair.FromClient(protocol), ends), Me());
      EXPECT_EQ(owners.Attribute(pair.FromServer(protocol), ends), Me());
    }
    EXPECT_EQ(owners.GetCounts().tableReads, 1u) << "read again";
    EXPECT_GT(owners.GetCounts().flowQueries, 0u);
  }
}

// A TCP connection's last datagrams, after close() orphaned its socket, keep
// the program that held it, for SocketOwners::kMemoryAge after it was last
// seen with it, though the other end's socket, of another process, is still
// there and the table read after the close gives the flow to it.
TEST(SocketOwners, ClosedConnectionKeepsItsProgram) {
  struct Case {
    FlowEnds ends;
    bool otherEndAfterwards;  // once the memory has forgotten it; else "?"
  };
  for (const Case& c : {Case{FlowEnds::kSourceOwn, false}, Case{FlowEnds::kBothOwn, true}}) {
    SCOPED_TRACE(int(c.ends));
    SocketOwners owners("/", ShiftedClock());
    LoopbackPair pair(SOCK_STREAM, AF_INET, false);
    ASSERT_TRUE(pair.ok());
    // The accepted end goes to a child process, which tells when the client
    // has closed (the kernel has handled its FIN) and holds it until told.
    int hold[2];
    int ended[2];
    ASSERT_EQ(pipe(hold), 0);
    ASSERT_EQ(pipe(ended), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(hold[1]);
      close(ended[0]);
      pair.KeepAcceptedOnly();
      if (!pair.AcceptedSeesTheEnd() || write(ended[1], "e", 1) != 1) _exit(1);
      char byte;
      _exit(read(hold[0], &byte, 1) < 0 ? 1 : 0);
    }
    close(hold[0]);
    close(ended[1]);
    pair.CloseAccepted();
    const std::string childText = ProcessName(getpid()) + " (" + std::to_string(child) + ")";

    const Flow flow = pair.FromClient(kTcp);
    EXPECT_EQ(owners.Attribute(flow, c.ends), Me());
    pair.CloseClient();
    char byte;
    ASSERT_EQ(read(ended[0], &byte, 1), 1) << "the child did not see the end";
    close(ended[0]);
    ASSERT_EQ(owners.Refresh(), SocketSourceResult::kOk);  // the table has it orphaned
    gShift = SocketOwners::kFreshAge;                      // no longer fresh: confirmed
    const std::uint64_t remembered = owners.GetCounts().remembered;
    EXPECT_EQ(owners.Attribute(flow, c.ends), Me());
    EXPECT_EQ(owners.Attribute(flow, c.ends), Me());
    EXPECT_EQ(owners.GetCounts().remembered, remembered + 2);
    gShift = SocketOwners::kMemoryAge + SocketOwners::kNegativeAge;
    EXPECT_EQ(owners.Attribute(flow, c.ends), c.otherEndAfterwards ? childText : "?");

    close(hold[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
}

// A flood of datagrams that no socket of the computer takes (forwarded)
// costs the kernel's queries for its first datagram only, until
// SocketOwners::kNegativeAge has passed.
TEST(SocketOwners, FlowWithoutSocketIsNotAskedForEachDatagram) {
  SocketOwners owners("/", ShiftedClock());
  const std::uint8_t source[4] = {192, 0, 2, 1};
  const std::uint8_t destination[4] = {198, 51, 100, 1};
  for (const std::uint8_t protocol : {kTcp, kUdp}) {
    SCOPED_TRACE(int(protocol));
    // A port no socket of the computer has, even on every address.
    const LoopbackSocket probe(AF_INET, protocol == kTcp ? SOCK_STREAM : SOCK_DGRAM);
    ASSERT_TRUE(probe.ok());
    const Flow flow{protocol, MappedIpv4(source), probe.port(), MappedIpv4(destination),
                    probe.port()};
    gShift = {};
    const SocketOwners::Counts before = owners.GetCounts();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(owners.Attribute(flow, FlowEnds::kUnknown), "?");
    const SocketOwners::Counts after = owners.GetCounts();
    EXPECT_LE(after.flowQueries - before.flowQueries, 2u) << "one per end, once";
    EXPECT_LE(after.tableReads - before.tableReads, 1u);
    EXPECT_EQ(after.forgotten - before.forgotten, 999u);
    gShift = SocketOwners::kNegativeAge;
    EXPECT_EQ(owners.Attribute(flow, FlowEnds::kUnknown), "?");
    EXPECT_GT(owners.GetCounts().flowQueries, after.flowQueries) << "asked again";
  }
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
  // The kernel is not asked, nor the table read again: the fixture is not theirs.
  static SocketOwners::Policy FixtureOnly() {
    SocketOwners::Policy policy = ShiftedClock();
    policy.askKernel = false;
    policy.period = std::chrono::hours(1);
    return policy;
  }
  fs::path root_;
};

// A process id that the system gives again to a new process is named anew;
// the same process keeps its name; a socket no readable process holds is
// its owner's.
TEST_F(FixtureProc, ReusedIdIsToldByTheStartTime) {
  SocketOwners owners(root_.string(), FixtureOnly());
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

// A flow named once keeps its program while its socket is gone, for
// SocketOwners::kMemoryAge after its socket was last seen; then it is the
// table's again. Nothing is asked of the kernel: the fixture is not its.
TEST_F(FixtureProc, FlowKeepsItsProgramAfterItsSocketIsGone) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds after;  // since the socket was last seen
    std::vector<SocketEntry> table;
    const char* expected;
  };
  SocketEntry connected = Udp(53, 7);
  connected.remote = Loopback4();
  connected.remotePort = 50000;
  SocketEntry other = Udp(53, 8);
  other.remote = Loopback4();
  other.remotePort = 50000;
  Process(42, "first", 1000, 7);
  Process(43, "second", 1000, 8);
  for (const Case& c : {
           Case{milliseconds(0), {}, "first (42)"},
           Case{SocketOwners::kFreshAge, {}, "first (42)"},
           Case{SocketOwners::kMemoryAge - milliseconds(1), {}, "first (42)"},
           Case{SocketOwners::kMemoryAge, {}, "?"},
           // The table names another holder at once once the name is not fresh.
           Case{SocketOwners::kFreshAge, {other}, "second (43)"},
           Case{SocketOwners::kFreshAge - milliseconds(1), {other}, "first (42)"},
       }) {
    SCOPED_TRACE(c.after.count());
    SocketOwners owners(root_.string(), FixtureOnly());
    owners.Refresh({connected});
    ASSERT_EQ(owners.Attribute(To(53), FlowEnds::kDestinationOwn), "first (42)");
    owners.Refresh(c.table);
    gShift = c.after;
    EXPECT_EQ(owners.Attribute(To(53), FlowEnds::kDestinationOwn), c.expected);
  }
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
