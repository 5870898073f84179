// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/tcp_table.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/connection_rows.h"
#include "platform/tcp_sources.h"

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

std::uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  return ntohs(address.sin_port);
}

// Connections on loopback that the test opens itself: a listener, an
// established pair and a connection closed into TIME_WAIT.
class LoopbackConnections {
 public:
  LoopbackConnections() {
    listener_ = Open();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
      return;
    }
    listenPort = LocalPort(listener_);
    client_ = Connect();
    server_ = accept(listener_, nullptr, nullptr);
    clientPort = LocalPort(client_);

    int closingClient = Connect();
    int closingServer = accept(listener_, nullptr, nullptr);
    closedPort = LocalPort(closingClient);
    close(closingClient);  // the side that closes first waits in TIME_WAIT
    close(closingServer);
  }
  ~LoopbackConnections() {
    for (int fd : {client_, server_, listener_}) {
      if (fd >= 0) close(fd);
    }
  }

  std::uint16_t listenPort = 0;
  std::uint16_t clientPort = 0;
  std::uint16_t closedPort = 0;

 private:
  static int Open() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
  int Connect() {
    const int fd = Open();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listenPort);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  int listener_ = -1;
  int client_ = -1;
  int server_ = -1;
};

std::string Key(std::uint32_t state, const std::string& local, int localPort,
                const std::string& remote, int remotePort) {
  std::ostringstream key;
  key << state << ' ' << local << ':' << localPort << ' ' << remote << ':' << remotePort;
  return key.str();
}

bool Ours(const LoopbackConnections& c, int localPort, int remotePort) {
  for (int port : {localPort, remotePort}) {
    if (port == c.listenPort) return true;
  }
  return false;
}

std::set<std::string> OursOf(const LoopbackConnections& c, const std::vector<TcpRow>& rows) {
  std::set<std::string> keys;
  for (const TcpRow& row : rows) {
    if (Ours(c, row.localPort, row.remotePort)) {
      keys.insert(Key(row.state, DottedAddress(row.localAddr), row.localPort,
                      DottedAddress(row.remoteAddr), row.remotePort));
    }
  }
  return keys;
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

// The same endpoints as `ss -tan` lists them; false when ss cannot be run.
bool SsEndpoints(const LoopbackConnections& c, std::set<std::string>& keys) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("ss -tan -4 2>/dev/null", "r"), pclose);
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
    const auto split = [](const std::string& text, std::string& address, int& port) {
      const std::size_t colon = text.rfind(':');
      address = text.substr(0, colon);
      const std::string portText = text.substr(colon + 1);
      port = portText == "*" ? 0 : std::atoi(portText.c_str());
    };
    std::string localAddress, peerAddress;
    int localPort = 0, peerPort = 0;
    split(local, localAddress, localPort);
    split(peer, peerAddress, peerPort);
    if (Ours(c, localPort, peerPort)) {
      keys.insert(Key(SsStateNumber(state), localAddress, localPort, peerAddress, peerPort));
    }
  }
  return heading;
}

std::string OwnExecutableName() { return fs::read_symlink("/proc/self/exe").filename().string(); }

TEST(ReadTcpTable, MatchesSsOnLoopbackConnectionsOfItsOwn) {
  LoopbackConnections c;
  ASSERT_NE(c.listenPort, 0);
  const std::set<std::string> expected = {
      Key(2, "127.0.0.1", c.listenPort, "0.0.0.0", 0),
      Key(5, "127.0.0.1", c.clientPort, "127.0.0.1", c.listenPort),
      Key(5, "127.0.0.1", c.listenPort, "127.0.0.1", c.clientPort),
      Key(11, "127.0.0.1", c.closedPort, "127.0.0.1", c.listenPort),
  };

  // The closing handshake on loopback takes a moment; wait for it, bounded.
  TcpTable table;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    table = ReadTcpTable();
    ASSERT_EQ(table.status, TcpTable::Status::kOk);
    if (OursOf(c, table.rows) == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(OursOf(c, table.rows), expected);

  std::set<std::string> ss;
  if (!SsEndpoints(c, ss)) GTEST_SKIP() << "ss cannot be run here";
  EXPECT_EQ(ss, expected);
}

TEST(ReadTcpTable, OwnEndpointsShowTheTestExecutableTimeWaitShowsNone) {
  LoopbackConnections c;
  ASSERT_NE(c.listenPort, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const TcpTable table = ReadTcpTable();
  ASSERT_EQ(table.status, TcpTable::Status::kOk);

  std::vector<TcpRow> ours;
  for (const TcpRow& row : table.rows) {
    if (Ours(c, row.localPort, row.remotePort)) ours.push_back(row);
  }
  const std::vector<ConnectionRow> list =
      BuildConnectionList(ours, [](int pid) { return ProcessImagePath(pid); });
  ASSERT_GE(list.size(), 3u);
  int named = 0;
  for (const ConnectionRow& row : list) {
    if (row[5] == "Закрытое соединение в ожидании" || row[5] == "Ожидание запроса на закрытие") {
      EXPECT_EQ(row[0], "") << JoinColumns(row, ' ');
    } else {
      EXPECT_EQ(row[0], OwnExecutableName()) << JoinColumns(row, ' ');
      EXPECT_EQ(row[1], "TCP");
      ++named;
    }
  }
  EXPECT_EQ(named, 3);  // the listener and both ends of the open pair
}

TEST(ReadTcpTable, ProcFallbackSeesTheSameEndpointsAsNetlink) {
  LoopbackConnections c;
  ASSERT_NE(c.listenPort, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<TcpEndpoint> fromNetlink, fromProc;
  ASSERT_EQ(ReadTcpEndpointsNetlink(fromNetlink), TcpSourceResult::kOk);
  ASSERT_EQ(ReadTcpEndpointsProc("/", fromProc), TcpSourceResult::kOk);

  const auto keys = [&](const std::vector<TcpEndpoint>& endpoints) {
    std::set<std::string> result;
    for (const TcpEndpoint& e : endpoints) {
      if (Ours(c, e.row.localPort, e.row.remotePort)) {
        result.insert(Key(e.row.state, DottedAddress(e.row.localAddr), e.row.localPort,
                          DottedAddress(e.row.remoteAddr), e.row.remotePort) +
                      " inode " + std::to_string(e.inode));
      }
    }
    return result;
  };
  EXPECT_EQ(keys(fromNetlink), keys(fromProc));
  EXPECT_EQ(keys(fromProc).size(), 4u);
}

TEST(ProcessImagePath, OwnProcessAndNoProcess) {
  EXPECT_EQ(ProcessImagePath(getpid()), fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(ProcessImagePath(0), "");
  EXPECT_EQ(ProcessImagePath(-1), "");
}

std::uint16_t LocalPort6(int fd) {
  sockaddr_in6 address{};
  socklen_t length = sizeof address;
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  return ntohs(address.sin6_port);
}

// An IPv6 listener on :: (`v6Only` set or not) on a port of the kernel's choice.
int ListenOnAny6(bool v6Only) {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int flag = v6Only ? 1 : 0;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_any;
  if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &flag, sizeof flag) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// ss's address text in the list's terms: "[::ffff:a.b.c.d]" is a.b.c.d, "*" (a
// dual-stack listener) is 0.0.0.0; false for an IPv6 endpoint.
bool SsIpv4(const std::string& address, std::string& ipv4) {
  static const std::string kMapped = "[::ffff:";
  if (address == "*" || address == "0.0.0.0") {
    ipv4 = "0.0.0.0";
  } else if (address.rfind(kMapped, 0) == 0 && address.back() == ']') {
    ipv4 = address.substr(kMapped.size(), address.size() - kMapped.size() - 1);
  } else if (address.find(':') == std::string::npos && address.find('[') == std::string::npos) {
    ipv4 = address;
  } else {
    return false;
  }
  return true;
}

// The IPv4 endpoints that `ss -tan` lists with one of `ports`, IPv6 sockets included.
bool SsIpv4Endpoints(const std::set<int>& ports, std::set<std::string>& keys) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("ss -tan 2>/dev/null", "r"), pclose);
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
    const std::size_t localColon = local.rfind(':'), peerColon = peer.rfind(':');
    const int localPort = std::atoi(local.substr(localColon + 1).c_str());
    const std::string peerPortText = peer.substr(peerColon + 1);
    const int peerPort = peerPortText == "*" ? 0 : std::atoi(peerPortText.c_str());
    if (!ports.count(localPort) && !ports.count(peerPort)) continue;
    std::string localAddress, peerAddress;
    if (!SsIpv4(local.substr(0, localColon), localAddress) ||
        !SsIpv4(peer.substr(0, peerColon), peerAddress)) {
      continue;
    }
    keys.insert(Key(SsStateNumber(state), localAddress, localPort, peerAddress, peerPort));
  }
  return heading;
}

// The IPv4 rows with one of `ports`.
std::set<std::string> KeysWithPorts(const std::vector<TcpRow>& rows, const std::set<int>& ports) {
  std::set<std::string> keys;
  for (const TcpRow& row : rows) {
    if (!row.ipv6 && (ports.count(row.localPort) || ports.count(row.remotePort))) {
      keys.insert(Key(row.state, DottedAddress(row.localAddr), row.localPort,
                      DottedAddress(row.remoteAddr), row.remotePort));
    }
  }
  return keys;
}

TEST(ReadTcpTable, Ipv4ConnectionsOfDualStackSocketsAreListedAsSsShowsThem) {
  const int dualStack = ListenOnAny6(false);
  const int v6Only = ListenOnAny6(true);
  if (dualStack < 0 || v6Only < 0) GTEST_SKIP() << "no IPv6 here";
  const int port = LocalPort6(dualStack), v6OnlyPort = LocalPort6(v6Only);

  // An IPv4 client of the dual-stack listener, and a pure IPv6 client of both.
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const int server = accept(dualStack, nullptr, nullptr);
  ASSERT_GE(server, 0);
  const int clientPort = LocalPort(client);
  std::vector<int> fds = {dualStack, v6Only, client, server};
  for (int listener : {port, v6OnlyPort}) {
    const int client6 = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 to6{};
    to6.sin6_family = AF_INET6;
    to6.sin6_addr = in6addr_loopback;
    to6.sin6_port = htons(listener);
    ASSERT_EQ(connect(client6, reinterpret_cast<sockaddr*>(&to6), sizeof to6), 0);
    fds.push_back(client6);
  }

  const std::set<int> ports = {port, v6OnlyPort};
  const std::set<std::string> expected = {
      Key(2, "0.0.0.0", port, "0.0.0.0", 0),
      Key(5, "127.0.0.1", clientPort, "127.0.0.1", port),
      Key(5, "127.0.0.1", port, "127.0.0.1", clientPort),
  };
  const TcpTable table = ReadTcpTable();
  ASSERT_EQ(table.status, TcpTable::Status::kOk);
  EXPECT_EQ(KeysWithPorts(table.rows, ports), expected);
  // The server side of the IPv4 connection is this process's, like the listener.
  for (const TcpRow& row : table.rows) {
    if (!row.ipv6 && row.localPort == port) {
      EXPECT_EQ(row.pid, getpid()) << row.remotePort;
    }
  }

  std::set<std::string> ss;
  const bool ssRan = SsIpv4Endpoints(ports, ss);
  for (int fd : fds) close(fd);
  if (!ssRan) GTEST_SKIP() << "ss cannot be run here";
  EXPECT_EQ(ss, expected);
}

TEST(ReadTcpTable, ProcFallbackListsDualStackConnectionsToo) {
  const int dualStack = ListenOnAny6(false);
  if (dualStack < 0) GTEST_SKIP() << "no IPv6 here";
  const int port = LocalPort6(dualStack);
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const int server = accept(dualStack, nullptr, nullptr);

  std::vector<TcpEndpoint> fromNetlink, fromProc;
  ASSERT_EQ(ReadTcpEndpointsNetlink(fromNetlink), TcpSourceResult::kOk);
  ASSERT_EQ(ReadTcpEndpointsProc("/", fromProc), TcpSourceResult::kOk);
  for (int fd : {client, server, dualStack}) close(fd);
  const auto keys = [&](const std::vector<TcpEndpoint>& endpoints) {
    std::vector<TcpRow> rows;
    for (const TcpEndpoint& e : endpoints) rows.push_back(e.row);
    return KeysWithPorts(rows, {port});
  };
  EXPECT_EQ(keys(fromProc), keys(fromNetlink));
  EXPECT_EQ(keys(fromProc).size(), 3u);
}

TEST(ReadTcpTable, SocketThatIsOnlyBoundHasNoRow) {
  const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int port = LocalPort(bound);

  const TcpTable table = ReadTcpTable();
  std::vector<TcpEndpoint> fromProc;
  ASSERT_EQ(ReadTcpEndpointsProc("/", fromProc), TcpSourceResult::kOk);
  close(bound);
  ASSERT_EQ(table.status, TcpTable::Status::kOk);
  EXPECT_EQ(KeysWithPorts(table.rows, {port}), std::set<std::string>{});
  std::vector<TcpRow> procRows;
  for (const TcpEndpoint& e : fromProc) procRows.push_back(e.row);
  EXPECT_EQ(KeysWithPorts(procRows, {port}), std::set<std::string>{});
}

TEST(ProcessImagePath, ExecutableRemovedSinceStartIsNamedWithoutTheKernelsMark) {
  const fs::path dir = fs::temp_directory_path() / ("tarvelin-exe-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path copy = dir / "sleeper";
  fs::copy_file("/bin/sleep", copy);
  const pid_t child = fork();
  if (child == 0) {
    execl(copy.c_str(), "sleeper", "5", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  // Wait, bounded, until the child runs the copy.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ProcessImagePath(child) != copy.string() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fs::remove(copy);
  const std::string path = ProcessImagePath(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  fs::remove_all(dir);
  EXPECT_EQ(path, copy.string());
  EXPECT_EQ(FileNamePart(path), "sleeper");
}

// A copy of another computer's /proc: the TCP table and the fd links of its processes.
class FixtureTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tarvelin-tcp-root-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "proc/net");
  }
  void TearDown() override { fs::remove_all(root_); }

  void CopyTable(const char* fixture) {
    fs::copy_file(fs::path(TARVELIN_TEST_DATA_DIR) / fixture, root_ / "proc/net/tcp");
  }
  void Link(const std::string& from, const std::string& to) {
    const fs::path link = root_ / "proc" / from;
    fs::create_directories(link.parent_path());
    fs::create_symlink(to, link);
  }
  std::string root() const { return root_.string(); }

  fs::path root_;
};

TEST_F(FixtureTree, TableFromProcNetTcpWithOwnersFromFdLinks) {
  CopyTable("proc_net_tcp_mixed_states");
  Link("4242/fd/0", "/dev/null");
  Link("4242/fd/3", "socket:[40213]");
  Link("4242/fd/4", "pipe:[40777]");  // not a socket: inode numbers of other kinds do not count
  Link("4242/exe", "/usr/local/bin/fixture-server");
  Link("5000/fd/9", "socket:[40777]");
  Link("5000/exe", "/opt/client/bin/fixture-client");
  Link("6000/fd/1", "socket:[999999]");         // a socket of another table
  Link("self", "4242");                         // not a process directory
  fs::create_directories(root_ / "proc/7000");  // a process whose fds cannot be listed

  const TcpTable table = ReadTcpTable(root());
  ASSERT_EQ(table.status, TcpTable::Status::kOk);
  ASSERT_EQ(table.rows.size(), 6u);
  const int expectedPids[] = {0, 4242, 0, 5000, 0, 0};
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    EXPECT_EQ(table.rows[i].pid, expectedPids[i]) << "row " << i;
  }

  const std::vector<ConnectionRow> list =
      BuildConnectionList(table.rows, [this](int pid) { return ProcessImagePath(pid, root()); });
  std::vector<std::string> lines;
  for (const ConnectionRow& row : list) lines.push_back(JoinColumns(row, '|'));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "|TCP|2024|0|0.0.0.0|Слушает",
                       "|TCP|40000|80|127.0.0.1|Закрытое соединение в ожидании",
                       "|TCP|8080|57345|127.0.0.1|Получение пакета на инициацию",
                       "|TCP|8081|57346|127.0.0.1|Ожидание закрытия",
                       "fixture-client|TCP|54321|443|8.8.8.8|Ожидание запроса на соединение",
                       "fixture-server|TCP|80|50000|192.168.1.5|Установлено",
                   }));
}

TEST_F(FixtureTree, SocketSharedByTwoProcessesGoesToOne) {
  CopyTable("proc_net_tcp_mixed_states");
  Link("300/fd/5", "socket:[40213]");
  Link("301/fd/6", "socket:[40213]");
  const TcpTable table = ReadTcpTable(root());
  ASSERT_EQ(table.status, TcpTable::Status::kOk);
  EXPECT_EQ(table.rows[1].pid, 300) << "the lowest of the processes that hold it";
}

TEST_F(FixtureTree, UnreadableTablesFail) {
  EXPECT_EQ(ReadTcpTable(root()).status, TcpTable::Status::kFailed);  // no proc/net/tcp
  CopyTable("proc_net_tcp_cut_short");
  const TcpTable cut = ReadTcpTable(root());
  EXPECT_EQ(cut.status, TcpTable::Status::kFailed);
  EXPECT_TRUE(cut.rows.empty());
}

TEST_F(FixtureTree, RemovedExecutableLosesTheKernelsMarkAnExistingFileOfThatNameKeepsIt) {
  Link("20/exe", "/usr/sbin/old-daemon (deleted)");
  EXPECT_EQ(ProcessImagePath(20, root()), "/usr/sbin/old-daemon");
  const fs::path real = root_ / "named (deleted)";
  { std::ofstream(real.string()) << ""; }
  Link("21/exe", real.string());
  EXPECT_EQ(ProcessImagePath(21, root()), real.string());
}

TEST_F(FixtureTree, ImagePathOfMissingOrUnlinkedProcessIsEmpty) {
  Link("12/exe", "/usr/bin/a very long name/" + std::string(600, 'x'));
  EXPECT_EQ(ProcessImagePath(12, root()), "/usr/bin/a very long name/" + std::string(600, 'x'));
  EXPECT_EQ(ProcessImagePath(13, root()), "");
  fs::create_directories(root_ / "proc/14");
  EXPECT_EQ(ProcessImagePath(14, root()), "");
}

}  // namespace
}  // namespace tarvelin
