// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-cli --connections: a header line, then the rows of the connection list, one per line.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/collation.h"
#include "support/process_names.h"

namespace {

using tarvelin::LocaleCollator;

#ifdef TARVELIN_CLI_PATH

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

// What tarvelin-cli --connections prints, run with `environment` (variables
// set for it, "NAME=value ...") in this test's own.
std::string Connections(int* status, const std::string& environment = "") {
  std::string output;
  const std::string command = "env " + environment + " " TARVELIN_CLI_PATH " --connections";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return output;
  char buffer[4096];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, got);
  *status = pclose(pipe.release());
  return output;
}

// The rows that follow the header line.
std::vector<std::string> Rows(const std::string& output) {
  std::vector<std::string> lines = Split(output, '\n');
  if (!lines.empty()) lines.erase(lines.begin());
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The first line names the columns: the window's, then the local address and
// the process id; every row has them all. Header and states are the same
// bytes in every language, so that a script reads them anywhere.
TEST(CliConnections, HeaderNamesTheColumnsInEveryLanguageAlike) {
  const std::string header =
      "Process\tProtocol\tLocal port\tRemote port\tRemote address\tState\tLocal address\tPID";
  const std::set<std::string> states = {"Closed",
                                        "Listening",
                                        "Waiting for a connection request",
                                        "Receiving the connection request",
                                        "Established",
                                        "Waiting for a request",
                                        "Waiting for a close request",
                                        "Waiting for close",
                                        "Closing",
                                        "Waiting for acknowledgement",
                                        "Closed connection waiting",
                                        "MIB_TCP_STATE_DELETE_TCB"};
  for (const char* environment : {"LANGUAGE=en", "LANGUAGE=ru", "LANG=ru_RU.UTF-8", "LANG=C"}) {
    SCOPED_TRACE(environment);
    int status = -1;
    const std::string output = Connections(&status, environment);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.substr(0, output.find('\n')), header);
    for (const std::string& row : Rows(output)) {
      const std::vector<std::string> columns = Split(row, '\t');
      ASSERT_EQ(columns.size(), 8u) << row;
      EXPECT_TRUE(states.contains(columns[5])) << row;
    }
  }
}

TEST(CliConnections, PrintsTheListsRowsTabSeparatedInItsOrder) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  int status = -1;
  const std::string output = Connections(&status);
  close(listener);
  EXPECT_EQ(status, 0);

  int ours = 0;
  std::string previous;
  const LocaleCollator collator;  // the locale tarvelin-cli runs in, this test's
  for (const std::string& line : Rows(output)) {
    const std::vector<std::string> columns = Split(line, '\t');
    ASSERT_EQ(columns.size(), 8u) << line;
    EXPECT_EQ(columns[1], "TCP") << line;
    EXPECT_FALSE(collator.Less(columns[0], previous)) << "not sorted by the first column: " << line;
    previous = columns[0];
    if (columns[2] == port && columns[4] == "0.0.0.0") {
      ++ours;
      // The listener belongs to this test, whose executable the tool can read.
      EXPECT_EQ(columns[0], std::filesystem::read_symlink("/proc/self/exe").filename().string());
      EXPECT_EQ(columns[3], "0");
      EXPECT_EQ(columns[5], "Listening");
      EXPECT_EQ(columns[6], "127.0.0.1");
      EXPECT_EQ(columns[7], std::to_string(getpid()));
    }
  }
  EXPECT_EQ(ours, 1) << output;
}

// IPv6 endpoints are rows too, their addresses in the recommended text without
// brackets (the ports have columns of their own).
TEST(CliConnections, Ipv6LoopbackListenerAndConnectionAreRows) {
  const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (listener >= 0) close(listener);
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin6_port));
  const int client = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  sockaddr_in6 from{};
  length = sizeof from;
  ASSERT_EQ(getsockname(client, reinterpret_cast<sockaddr*>(&from), &length), 0);
  const std::string clientPort = std::to_string(ntohs(from.sin6_port));

  int status = -1;
  const std::string output = Connections(&status, "LANGUAGE=en");
  for (int fd : {client, server, listener}) close(fd);
  EXPECT_EQ(status, 0);

  const std::string pid = std::to_string(getpid());
  std::multiset<std::string> ours;
  for (const std::string& line : Rows(output)) {
    const std::vector<std::string> columns = Split(line, '\t');
    ASSERT_EQ(columns.size(), 8u) << line;
    if (columns[2] == port || columns[3] == port) ours.insert(line.substr(line.find('\t')));
  }
  EXPECT_EQ(ours, (std::multiset<std::string>{
                      "\tTCP\t" + port + "\t0\t::\tListening\t::1\t" + pid,
                      "\tTCP\t" + port + "\t" + clientPort + "\t::1\tEstablished\t::1\t" + pid,
                      "\tTCP\t" + clientPort + "\t" + port + "\t::1\tEstablished\t::1\t" + pid,
                  }))
      << output;
}

// Programs named after the shared table, each holding a listening socket of
// its own: copies of sleep, started in the reverse of the table's order. They
// end with the object, or with the test.
class NamedListeners {
 public:
  explicit NamedListeners(const std::vector<std::string>& names) {
    char pattern[] = "/tmp/tarvelin-names-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
      if (!Start(*name)) return;
    ok_ = true;
  }
  ~NamedListeners() {
    for (pid_t pid : pids_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  NamedListeners(const NamedListeners&) = delete;
  NamedListeners& operator=(const NamedListeners&) = delete;

  bool ok() const { return ok_; }
  // The name of the program that listens on `port`, or empty.
  std::string NameOnPort(const std::string& port) const {
    const auto found = names_.find(port);
    return found == names_.end() ? std::string() : found->second;
  }

 private:
  bool Start(const std::string& name) {
    const std::filesystem::path program = dir_ / name;
    std::error_code error;
    std::filesystem::copy_file("/bin/sleep", program, error);
    if (error) return false;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);  // inherited by the program
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (listener >= 0) close(listener);
      return false;
    }
    // The pipe closes when the program replaces the child: then the socket is its.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
      close(listener);
      return false;
    }
    const std::string path = program.string();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      close(started[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(126);
      execl(path.c_str(), name.c_str(), "600", static_cast<char*>(nullptr));
      const char failed = 1;
      (void)!write(started[1], &failed, 1);
      _exit(127);
    }
    close(started[1]);
    close(listener);
    if (pid < 0) {
      close(started[0]);
      return false;
    }
    pids_.push_back(pid);
    char failed = 0;
    const ssize_t got = read(started[0], &failed, 1);
    close(started[0]);
    if (got != 0) return false;
    names_[std::to_string(ntohs(address.sin_port))] = name;
    return true;
  }

  std::filesystem::path dir_;
  std::vector<pid_t> pids_;
  std::map<std::string, std::string> names_;  // by port
  bool ok_ = false;
};

// The window's order, which the shared table shows, not the bytes' order.
TEST(CliConnections, NamesInTheOrderOfTheWindow) {
  if (!std::filesystem::exists("/bin/sleep")) GTEST_SKIP() << "no /bin/sleep to copy";
  const NamedListeners listeners(tarvelin::test::kProcessNamesInListOrder);
  ASSERT_TRUE(listeners.ok());
  int status = -1;
  const std::string output = Connections(&status);
  EXPECT_EQ(status, 0);
  std::vector<std::string> names;
  for (const std::string& line : Rows(output)) {
    const std::vector<std::string> columns = Split(line, '\t');
    if (columns.size() != 8 || columns[4] != "0.0.0.0") continue;
    const std::string name = listeners.NameOnPort(columns[2]);
    if (name.empty()) continue;
    EXPECT_EQ(columns[0], name);
    names.push_back(columns[0]);
  }
  EXPECT_EQ(names, tarvelin::test::kProcessNamesInListOrder) << output;
}

#endif

}  // namespace
