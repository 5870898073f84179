// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-capture run as a program: its argument checks, its messages, the
// output it takes, the rights it keeps (none) and how it ends. The runs that
// open a capture need root and are skipped elsewhere; they capture on the
// loopback interface and send nothing.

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

#include "core/capture_helper_protocol.h"
#include "support/helper_copy.h"
#include "support/helper_process.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;

using Helper = testing::HelperProcess;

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

// Whether every line of `messages` is one line of text for a person: no
// byte a terminal would act on, none that reads as a line of the protocol.
void ExpectPlainLines(const std::string& messages) {
  for (const char c : messages) {
    const auto u = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (u >= 0x20 && u < 0x7f)) << "byte " << int(u) << " in " << messages;
  }
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(helper_protocol::ParseLine(line).kind, helper_protocol::Line::kOther) << line;
  }
}

// Every refused command line: a message naming the fault, the caller's bytes
// escaped, the usage, exit 2, and nothing on standard output.
TEST(CaptureHelper, RefusedArguments) {
  using enum helper_protocol::Refusal;
  struct Case {
    std::vector<std::string> args;
    const char* message;
    helper_protocol::Refusal reason;
  };
  const std::vector<Case> cases = {
      {{}, "say where to capture", kNoPlace},
      {{"--buffer", "1024"}, "say where to capture", kNoPlace},
      {{"-i", "lo"}, "unknown argument '-i'", kUnknownArgument},
      {{"lo"}, "unknown argument 'lo'", kUnknownArgument},
      {{"--interface"}, "option --interface needs a value", kNoValue},
      {{"--interface", ""}, "'' is no interface name", kNoInterfaceName},
      {{"--interface", "a/b"}, "'a/b' is no interface name", kNoInterfaceName},
      {{"--interface", "../lo"}, "is no interface name", kNoInterfaceName},
      {{"--interface", "."}, "'.' is no interface name", kNoInterfaceName},
      {{"--interface", "abcdefghijklmnop"}, "is no interface name", kNoInterfaceName},  // 16 bytes
      {{"--interface", "a b"}, "is no interface name", kNoInterfaceName},
      {{"--interface", "a\tb"}, "'a\\x09b' is no interface name", kNoInterfaceName},
      {{"--interface", "a\xa0"},
       "'a\\xa0' is no interface name",
       kNoInterfaceName},  // the kernel's white space
      {{"--interface", "eth0:1"}, "is no interface name", kNoInterfaceName},
      {{"--interface", "lo", "--interface", "lo"}, "once", kOnePlace},
      {{"--interface", "lo", "--address", "127.0.0.1"}, "once", kOnePlace},
      {{"--address", "127.0.0"}, "'127.0.0' is no IPv4 address", kNoAddress},
      {{"--address", "256.0.0.1"}, "is no IPv4 address", kNoAddress},
      {{"--address", "::1"}, "is no IPv4 address", kNoAddress},
      {{"--address", "localhost"}, "is no IPv4 address", kNoAddress},
      {{"--interface", "lo", "--buffer", "0"},
       "--buffer needs a whole number of KiB",
       kBufferRange},
      {{"--interface", "lo", "--buffer", "1023"}, "--buffer needs", kBufferRange},
      {{"--interface", "lo", "--buffer", "-5"}, "--buffer needs", kBufferRange},
      {{"--interface", "lo", "--buffer", "0x10"}, "--buffer needs", kBufferRange},
      {{"--interface", "lo", "--buffer", "1048577"}, "--buffer needs", kBufferRange},
      {{"--interface", "lo", "--buffer", "99999999999999999999"}, "--buffer needs", kBufferRange},
      {{"--interface", "lo", "--buffer", "2048", "--buffer", "2048"}, "given twice", kTwice},
      {{"--interface", "lo", "--filters", "tcp"}, "unknown argument '--filters'", kUnknownArgument},
      {{"--interface", "lo", "--filter"}, "option --filter needs a value", kNoValue},
      {{"--interface", "lo", "--filter", "tcp", "--filter", "udp"},
       "--filter is given twice",
       kTwice},
      {{"--interface", "lo", "--filter", std::string(4097, 'x')},
       "option --filter: the expression is longer than 4096 bytes\n",
       kFilterLength},
      {{"--interface", "lo", "--ip"}, "option --ip needs a value", kNoValue},
      {{"--interface", "lo", "--ip", "5"}, "option --ip needs 4 or 6, not '5'", kIpVersion},
      {{"--interface", "lo", "--ip", "4\n"}, "option --ip needs 4 or 6, not '4\\x0a'", kIpVersion},
      {{"--interface", "lo", "--ip", "4", "--ip", "6"}, "option --ip is given twice", kTwice},
      {{"--interface", "lo", "--promiscuous"}, "option --promiscuous needs a value", kNoValue},
      {{"--interface", "lo", "--promiscuous", "0"},
       "--promiscuous needs yes or no, not '0'",
       kPromiscuous},
      {{"--interface", "lo", "--promiscuous", "no\x1b"},
       "needs yes or no, not 'no\\x1b'",
       kPromiscuous},
      {{"--interface", "lo", "--promiscuous", "no", "--promiscuous", "no"},
       "option --promiscuous is given twice",
       kTwice},
      {{"--interface", "lo", "--session"}, "option --session needs a value", kNoValue},
      {{"--interface", "lo", "--session", ""}, "option --session needs \"CLIENT-ADDRESS", kSession},
      {{"--interface", "lo", "--session", "10.0.0.2 50000 10.0.0.1"},
       "not '10.0.0.2 50000 10.0.0.1'",
       kSession},
      {{"--interface", "lo", "--session", "10.0.0.2 50000 10.0.0.1 22 x"},
       "--session needs",
       kSession},
      {{"--interface", "lo", "--session", "10.0.0.2 0 10.0.0.1 22"}, "--session needs", kSession},
      {{"--interface", "lo", "--session", "host 50000 10.0.0.1 22"}, "--session needs", kSession},
      // What would change the filter's meaning is refused, not passed to libpcap.
      {{"--interface", "lo", "--session", "10.0.0.2) or (ip 50000 10.0.0.1 22"},
       "not '10.0.0.2) or (ip 50000 10.0.0.1 22'",
       kSession},
      {{"--interface", "lo", "--session", "10.0.0.2 1 10.0.0.1 22\n"}, "22\\x0a'", kSession},
      {{"--interface", "lo", "--session", "10.0.0.2 1 10.0.0.1 22", "--session",
        "10.0.0.2 1 10.0.0.1 22"},
       "option --session is given twice",
       kTwice},
      {{"--interface", "lo", "--snaplen", "100"}, "unknown argument '--snaplen'", kUnknownArgument},
      {{"--interface", "lo", "-w", "/tmp/x"}, "unknown argument '-w'", kUnknownArgument},
      // Bytes that would end the line, start a line of the protocol, or
      // steer a terminal are repeated escaped.
      {{"--interface", "x\nerror 1 x"}, "'x\\x0aerror 1 x' is no interface name", kNoInterfaceName},
      {{"--interface", "x\r\nready eth0"},
       "'x\\x0d\\x0aready eth0' is no interface name",
       kNoInterfaceName},
      {{"--address", "\x1b[2J\x1b]0;title\x07"},
       "'\\x1b[2J\\x1b]0;title\\x07' is no IPv4",
       kNoAddress},
      {{"--x\ncounts 1 1"}, "unknown argument '--x\\x0acounts 1 1'", kUnknownArgument},
      {{"--interface", "lo", "--buffer", "1\nerror 1 x"}, "not '1\\x0aerror 1 x'", kBufferRange},
      {{"--address", "caf\xc3\xa9\\"}, "'caf\\xc3\\xa9\\x5c' is no IPv4 address", kNoAddress},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += "[" + helper_protocol::Escape(a) + "] ";
    SCOPED_TRACE(line);
    Helper helper(c.args);
    EXPECT_EQ(helper.Wait(), 2);
    EXPECT_EQ(helper.Output([](const std::string&) { return false; }), "");
    // The reason for the front end in one line of the protocol, then the
    // same in words for a person.
    const std::string all = helper.Messages();
    const std::string first = all.substr(0, all.find('\n'));
    const helper_protocol::Line refused = helper_protocol::ParseLine(first);
    EXPECT_EQ(refused.kind, helper_protocol::Line::kRefusedLine) << all;
    EXPECT_EQ(refused.refusal, c.reason) << all;
    const std::string messages = all.substr(std::min(all.size(), first.size() + 1));
    EXPECT_EQ(messages.rfind("tarvelin-capture: ", 0), 0u) << messages;
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    EXPECT_NE(messages.find("Usage: tarvelin-capture"), std::string::npos) << messages;
    ExpectPlainLines(messages);
  }
}

// The capture filter is read by libpcap once the capture is open and no right
// is held: an expression libpcap refuses is one "bad-filter" line with its
// reason (the caller's bytes in it escaped), exit 2, and no stream; one it
// takes (up to 4096 bytes) is set and the capture starts. Its expression
// cannot take the base filter's place.
TEST(CaptureHelper, FilterExpressions) {
  if (geteuid() != 0) GTEST_SKIP() << "capturing needs root (CI runs it as root)";
  std::string longest = "udp port 9";
  longest.resize(helper_protocol::kMaxFilterBytes, ' ');
  struct Case {
    std::string expression;
    const char* refusal;  // the whole standard error; nullptr: the capture starts
  };
  const std::vector<Case> cases = {
      {"tcp portt 80", "bad-filter can't parse filter expression: syntax error\n"},
      {"ip) or (ip6", "bad-filter can't parse filter expression: syntax error\n"},
      {"tcp port 99999", "bad-filter illegal port number 99999 > 65535\n"},
      // libpcap repeats a name as it was given, a terminal's bytes and all.
      {"host \\\x1b]0;x\x07\rready", "bad-filter unknown host '\\x1b]0;x\\x07\\x0dready'\n"},
      {"udp port 9", nullptr},
      {longest, nullptr},
      {" \t\n", nullptr},  // no more than the base filter
      {"ip6", nullptr},    // no frame passes both it and the base filter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(helper_protocol::Escape(c.expression.substr(0, 40)));
    Helper helper({"--interface", "lo", "--buffer", "1024", "--filter", c.expression});
    if (c.refusal) {
      EXPECT_EQ(helper.Wait(), 2);
      EXPECT_EQ(helper.Messages(), c.refusal);
      EXPECT_EQ(helper.Output([](const std::string&) { return false; }), "");
    } else {
      EXPECT_TRUE(helper.WaitForLine("ready lo")) << helper.Messages();
      helper.CloseOutput();
      EXPECT_EQ(helper.Wait(), 0) << helper.Messages();
    }
  }
}

// A terminal is no place for the pcap stream: refused before anything is
// opened, whoever runs it.
TEST(CaptureHelper, RefusesATerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  Helper::Launch launch;
  launch.output = terminal;
  Helper helper({"--interface", "lo"}, launch);
  EXPECT_EQ(helper.Wait(), 2);
  const std::string messages = helper.Messages();
  EXPECT_EQ(messages.rfind("refused terminal\ntarvelin-capture: standard output is a terminal", 0),
            0u)
      << messages;
  ::close(terminal);
  ::close(master);
}

// More than 256 MiB of kernel buffer is for root alone: a user who asks more
// is refused by name, one who asks that much is not (and then meets the
// missing right); root may ask more (and then meets the missing interface).
TEST(CaptureHelper, BufferCeilingForUsers) {
  const bool root = geteuid() == 0;
  testing::HelperCopy plain(TARVELIN_CAPTURE_HELPER_PATH, /*capable=*/false);
  ASSERT_TRUE(plain.ok());
  Helper::Launch user;
  user.program = plain.helper();
  user.asNobody = root;
  {
    Helper helper({"--interface", "lo", "--buffer", "262145"}, user);
    EXPECT_EQ(helper.Wait(), 2);
    const std::string messages = helper.Messages();
    EXPECT_EQ(messages.rfind("refused buffer-limit 262145\n"
                             "tarvelin-capture: option --buffer: 262145 KiB is more than the "
                             "262144 KiB (256 MiB) of kernel memory allowed to a user who is "
                             "not root\n",
                             0),
              0u)
        << messages;
  }
  {
    Helper helper({"--interface", "lo", "--buffer", "262144"}, user);
    EXPECT_EQ(helper.Wait(), 1);
    const std::string messages = helper.Messages();
    EXPECT_EQ(messages.rfind("error " + std::to_string(EPERM) + " ", 0), 0u) << messages;
  }
  if (!root) GTEST_SKIP() << "what root may ask is seen as root (CI runs it as root)";
  Helper helper({"--interface", "tvl-nosuch0", "--buffer", "1048576"});
  EXPECT_EQ(helper.Wait(), 1);
  const std::string messages = helper.Messages();
  EXPECT_EQ(messages.rfind("error " + std::to_string(ENODEV) + " ", 0), 0u) << messages;
}

// Capture failures are one line with the error number; they need no right
// to capture. libpcap's other devices are not interfaces; any name the
// kernel allows is looked up (and repeated escaped); running out of
// descriptors is told as such, not as a missing interface.
TEST(CaptureHelper, FailuresCarryTheirErrorNumber) {
  struct Case {
    std::vector<std::string> args;
    rlim_t descriptors;
    int code;
  };
  const std::vector<Case> cases = {
      {{"--interface", "tvl-nosuch0"}, 0, ENODEV},
      // libpcap's devices that are no network interface (but "any", every
      // interface at once, which the helper captures on).
      {{"--interface", "usbmon1"}, 0, ENODEV},
      {{"--interface", "dbus-system"}, 0, ENODEV},
      {{"--interface", "nflog"}, 0, ENODEV},
      {{"--interface", "tvl\xc3\xa9\x01\x7f\xff"}, 0, ENODEV},
      {{"--address", "192.0.2.222"}, 0, EADDRNOTAVAIL},
      // Standard input, output and error, and one for the loader and the
      // signals: no descriptor is left for the look-up.
      {{"--interface", "lo"}, 4, EMFILE},
      {{"--address", "192.0.2.222"}, 4, EMFILE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(helper_protocol::Escape(c.args[1]) + " " + std::to_string(c.descriptors));
    Helper::Launch launch;
    launch.descriptors = c.descriptors;
    Helper helper(c.args, launch);
    EXPECT_EQ(helper.Wait(), 1);
    const std::string messages = helper.Messages();
    EXPECT_EQ(messages.rfind("error " + std::to_string(c.code) + " ", 0), 0u) << messages;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    for (const char ch : messages) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f));
  }
}

// Once it captures, the helper holds no capability: run by root, and run by
// nobody from a copy that carries the right to capture (cap_net_raw alone).
TEST(CaptureHelper, KeepsNoCapability) {
  if (geteuid() != 0) GTEST_SKIP() << "capturing needs root (CI runs it as root)";
  testing::HelperCopy capable(TARVELIN_CAPTURE_HELPER_PATH, /*capable=*/true);
  ASSERT_TRUE(capable.ok()) << "setcap failed";
  for (const bool asNobody : {false, true}) {
    SCOPED_TRACE(asNobody ? "nobody with the capable copy" : "root");
    Helper::Launch launch;
    if (asNobody) launch.program = capable.helper();
    launch.asNobody = asNobody;
    Helper helper({"--interface", "lo"}, launch);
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
  Helper::Launch launch;
  launch.program = plain.helper();
  launch.asNobody = true;
  Helper helper({"--interface", "lo"}, launch);
  EXPECT_EQ(helper.Wait(), 1);
  const std::string messages = helper.Messages();
  EXPECT_EQ(messages.rfind("error " + std::to_string(EPERM) + " ", 0), 0u) << messages;
}

// A failed write of the stream ends the capture with its error and exit 1;
// a reader that has gone is the normal end (exit 0).
TEST(CaptureHelper, OutputFailures) {
  if (geteuid() != 0) GTEST_SKIP() << "capturing needs root (CI runs it as root)";
  struct Case {
    const char* name;
    int status;
    int code;  // of the error line; 0: none
  };
  for (const Case c : {Case{"/dev/full", 1, ENOSPC}, Case{"a pipe without reader", 0, 0}}) {
    SCOPED_TRACE(c.name);
    int pipeEnds[2] = {-1, -1};
    int output = -1;
    if (c.code != 0) {
      output = open(c.name, O_WRONLY | O_CLOEXEC);
    } else if (pipe2(pipeEnds, O_CLOEXEC) == 0) {
      ::close(pipeEnds[0]);
      output = pipeEnds[1];
    }
    ASSERT_GE(output, 0);
    Helper::Launch launch;
    launch.output = output;
    Helper helper({"--interface", "lo", "--buffer", "1024"}, launch);
    ::close(output);
    EXPECT_EQ(helper.Wait(), c.status);
    const std::string messages = helper.Messages();
    const auto at = messages.find("error ");
    if (c.code != 0) {
      EXPECT_EQ(messages.substr(at, 7 + std::to_string(c.code).size()),
                "error " + std::to_string(c.code) + " ")
          << messages;
    } else {
      EXPECT_EQ(at, std::string::npos) << messages;
    }
  }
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
