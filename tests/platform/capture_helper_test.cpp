// tarvelin-capture run as a program: its argument checks, its messages, the
// rights it keeps (none) and how it ends. The runs that open a capture need
// root and are skipped elsewhere; they capture on the loopback interface.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/helper_copy.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;

// The helper running with its standard output and error on pipes.
class Helper {
 public:
  explicit Helper(std::vector<std::string> args,
                  const std::string& program = TARVELIN_CAPTURE_HELPER_PATH,
                  bool asNobody = false) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (asNobody && (setgroups(0, nullptr) != 0 || setgid(testing::kNobody) != 0 ||
                       setuid(testing::kNobody) != 0)) {
        _exit(120);
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(121);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Helper() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseOutput();
    if (err_ >= 0) ::close(err_);
  }

  // Reads standard error until a line starts with `start` (true) or it ends
  // or 10 s have passed (false).
  bool WaitForLine(const std::string& start) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (std::size_t at = 0, end; (end = err_text_.find('\n', at)) != std::string::npos;
           at = end + 1) {
        if (err_text_.compare(at, start.size(), start) == 0 && seen_ <= at) {
          seen_ = end + 1;
          return true;
        }
      }
      pollfd fd{err_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(err_, buffer, sizeof buffer);
      if (n <= 0) return false;
      err_text_.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  }
  // The exit status after up to 10 s (-1: still running; 200 + signal: killed).
  int Wait() {
    for (int i = 0; i < 1000 && status_ < 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(10ms);
      }
    }
    return status_;
  }
  // Everything written to standard error, once the helper has ended.
  std::string Messages() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) err_text_.append(buffer, n);
    return err_text_;
  }
  void CloseOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }
  void Signal(int signal) { kill(pid_, signal); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
  std::string err_text_;
  std::size_t seen_ = 0;
};

std::string StatusField(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) {
      const auto value = line.find_first_not_of(" \t", field.size() + 1);
      return line.substr(value);
    }
  }
  return "?";
}

// Every refused command line: a message naming the fault, the usage, exit 2,
// and nothing on standard output.
TEST(CaptureHelper, RefusedArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{}, "say where to capture"},
      {{"--buffer", "1024"}, "say where to capture"},
      {{"-i", "lo"}, "unknown argument '-i'"},
      {{"lo"}, "unknown argument 'lo'"},
      {{"--interface"}, "option --interface needs a value"},
      {{"--interface", ""}, "'' is no interface name"},
      {{"--interface", "a/b"}, "'a/b' is no interface name"},
      {{"--interface", "../lo"}, "is no interface name"},
      {{"--interface", "abcdefghijklmnop"}, "is no interface name"},  // 16 characters
      {{"--interface", "a b"}, "is no interface name"},
      {{"--interface", "eth0:1"}, "is no interface name"},
      {{"--interface", "lo", "--interface", "lo"}, "once"},
      {{"--interface", "lo", "--address", "127.0.0.1"}, "once"},
      {{"--address", "127.0.0"}, "'127.0.0' is no IPv4 address"},
      {{"--address", "256.0.0.1"}, "is no IPv4 address"},
      {{"--address", "::1"}, "is no IPv4 address"},
      {{"--address", "localhost"}, "is no IPv4 address"},
      {{"--interface", "lo", "--buffer", "0"}, "--buffer needs a whole number of KiB"},
      {{"--interface", "lo", "--buffer", "1023"}, "--buffer needs"},
      {{"--interface", "lo", "--buffer", "-5"}, "--buffer needs"},
      {{"--interface", "lo", "--buffer", "0x10"}, "--buffer needs"},
      {{"--interface", "lo", "--buffer", "1048577"}, "--buffer needs"},
      {{"--interface", "lo", "--buffer", "99999999999999999999"}, "--buffer needs"},
      {{"--interface", "lo", "--buffer", "2048", "--buffer", "2048"}, "given twice"},
      {{"--interface", "lo", "--filter", "tcp"}, "unknown argument '--filter'"},
      {{"--interface", "lo", "--snaplen", "100"}, "unknown argument '--snaplen'"},
      {{"--interface", "lo", "-w", "/tmp/x"}, "unknown argument '-w'"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += "[" + a + "] ";
    SCOPED_TRACE(line);
    Helper helper(c.args);
    EXPECT_EQ(helper.Wait(), 2);
    const std::string messages = helper.Messages();
    EXPECT_EQ(messages.rfind("tarvelin-capture: ", 0), 0u) << messages;
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    EXPECT_NE(messages.find("Usage: tarvelin-capture"), std::string::npos) << messages;
  }
}

// Capture failures are one line with the error number; they need no right
// to capture. libpcap's other devices are not interfaces.
TEST(CaptureHelper, FailuresCarryTheirErrorNumber) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const std::vector<Case> cases = {
      {{"--interface", "tvl-nosuch0"}, ENODEV},      {{"--interface", "any"}, ENODEV},
      {{"--interface", "dbus-system"}, ENODEV},      {{"--interface", "nflog"}, ENODEV},
      {{"--address", "192.0.2.222"}, EADDRNOTAVAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Helper helper(c.args);
    EXPECT_EQ(helper.Wait(), 1);
    const std::string messages = helper.Messages();
    EXPECT_EQ(messages.rfind("error " + std::to_string(c.code) + " ", 0), 0u) << messages;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
  }
}

// Once it captures, the helper holds no capability: run by root, and run by
// nobody from a copy that carries the right to capture.
TEST(CaptureHelper, KeepsNoCapability) {
  if (geteuid() != 0) GTEST_SKIP() << "capturing needs root (CI runs it as root)";
  testing::HelperCopy capable(TARVELIN_CAPTURE_HELPER_PATH, /*capable=*/true);
  ASSERT_TRUE(capable.ok()) << "setcap failed";
  for (const bool asNobody : {false, true}) {
    SCOPED_TRACE(asNobody ? "nobody with the capable copy" : "root");
    Helper helper({"--interface", "lo"}, asNobody ? capable.helper() : TARVELIN_CAPTURE_HELPER_PATH,
                  asNobody);
    ASSERT_TRUE(helper.WaitForLine("ready")) << helper.Messages();
    EXPECT_EQ(StatusField(helper.pid(), "CapEff"), "0000000000000000");
    EXPECT_EQ(StatusField(helper.pid(), "CapPrm"), "0000000000000000");
    EXPECT_EQ(StatusField(helper.pid(), "CapInh"), "0000000000000000");
    EXPECT_EQ(StatusField(helper.pid(), "CapAmb"), "0000000000000000");
    EXPECT_EQ(StatusField(helper.pid(), "NoNewPrivs"), "1");
    // Root could give up the whole bounding set as well.
    if (!asNobody) {
      EXPECT_EQ(StatusField(helper.pid(), "CapBnd"), "0000000000000000");
    }
    EXPECT_EQ(StatusField(helper.pid(), "Uid").substr(0, 1), asNobody ? "6" : "0");
  }
}

// Without the right to capture: one line with EPERM, exit 1.
TEST(CaptureHelper, NoRightIsEperm) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming nobody needs root (CI runs it as root)";
  testing::HelperCopy plain(TARVELIN_CAPTURE_HELPER_PATH, /*capable=*/false);
  ASSERT_TRUE(plain.ok());
  Helper helper({"--interface", "lo"}, plain.helper(), /*asNobody=*/true);
  EXPECT_EQ(helper.Wait(), 1);
  const std::string messages = helper.Messages();
  EXPECT_EQ(messages.rfind("error " + std::to_string(EPERM) + " ", 0), 0u) << messages;
}

// It ends when its reader goes away and on SIGTERM or SIGINT, each time with
// its final counts as the last line.
TEST(CaptureHelper, EndsWithFinalCounts) {
  if (geteuid() != 0) GTEST_SKIP() << "capturing needs root (CI runs it as root)";
  for (const int how : {0, SIGTERM, SIGINT}) {
    SCOPED_TRACE(how == 0 ? "reader gone" : strsignal(how));
    Helper helper({"--interface", "lo", "--buffer", "2048"});
    ASSERT_TRUE(helper.WaitForLine("ready")) << helper.Messages();
    if (how == 0) {
      helper.CloseOutput();
    } else {
      helper.Signal(how);
    }
    EXPECT_EQ(helper.Wait(), 0);
    const std::string messages = helper.Messages();
    const auto last = messages.rfind('\n', messages.size() - 2);
    EXPECT_EQ(messages.compare(last + 1, 7, "counts "), 0) << messages;
  }
}

}  // namespace
}  // namespace tarvelin
