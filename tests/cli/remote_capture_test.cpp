// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-cli -i ssh://... capturing on another computer: an OpenSSH server
// of the test's own in one network namespace (the other computer), the
// program in a second one joined to it by a veth pair. Needs root and
// OpenSSH; skipped elsewhere.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/background_program.h"
#include "support/netns.h"
#include "support/ssh_server.h"
#include "support/udp_sender.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kSshPort = 2201;
constexpr std::uint16_t kUdpPort = 47031;

// Waits (at most 20 s) until `done` holds.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

using testing::ProcessesIn;
using testing::ProcessNamed;

class RemoteCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = testing::SshServerMissing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
    setenv("LANGUAGE", "en", 1);
    prefix_ = "tvrc" + std::to_string(getpid() % 100000);
    pair_ = std::make_unique<testing::VethPair>(prefix_, 213);
    ASSERT_TRUE(pair_->ok());
    pair_->InA(
        [&] { server_ = std::make_unique<testing::SshServer>(pair_->addressA(), kSshPort); });
    ASSERT_TRUE(server_->ok()) << server_->Log();
    dir_ = fs::temp_directory_path() / ("tarvelin-remote-cli-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    setenv("TARVELIN_SSH", ("ssh -F " + server_->ClientConfig()).c_str(), 1);
  }
  void TearDown() override {
    cli_.reset();
    server_.reset();
    pair_.reset();
    unsetenv("TARVELIN_SSH");
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  std::string Target(const std::string& tail = "") const {
    return "ssh://root@" + pair_->addressA() + ":" + std::to_string(kSshPort) + tail;
  }
  // tarvelin-cli started in namespace B with `args`.
  testing::BackgroundProgram& Start(std::vector<std::string> args) {
    pair_->InB([&] {
      cli_ = std::make_unique<testing::BackgroundProgram>(TARVELIN_CLI_PATH, std::move(args), dir_);
    });
    return *cli_;
  }
  bool Ready() const {
    return cli_->Err().find("capturing on ") != std::string::npos &&
           cli_->Err().find(" of " + Target() + ", buffer ") != std::string::npos;
  }
  // Waits until namespace A holds sshd's listener alone: nothing of a
  // capture is left on the other computer.
  bool RemoteLeftAlone() const {
    const std::vector<std::string> alone = {std::to_string(server_->Pid()) + " sshd"};
    return WaitFor([&] { return ProcessesIn(prefix_ + "a") == alone; });
  }
  std::string RemoteProcesses() const {
    std::string all;
    for (const std::string& p : ProcessesIn(prefix_ + "a")) all += p + "; ";
    return all;
  }

  std::string prefix_;
  std::unique_ptr<testing::VethPair> pair_;
  std::unique_ptr<testing::SshServer> server_;
  std::unique_ptr<testing::BackgroundProgram> cli_;
  fs::path dir_;
};

// Exactly the datagrams sent on the other computer are reported, none of the
// SSH session that carries the capture, and the remote helper's counts reach
// the summary; nothing is left running there once -c has ended the capture.
// So with the helper on the session's interface, on one named by its
// address, and with tcpdump there in its place.
TEST_F(RemoteCapture, ReportsExactlyTheRemoteDatagramsAndNotItsOwnSession) {
  constexpr int kDatagrams = 40;
  struct Case {
    std::string where;  // what follows the computer in the address
    std::string helper;
  };
  const std::vector<Case> cases = {
      {"", TARVELIN_CAPTURE_HELPER_PATH},
      {"/" + pair_->addressA(), TARVELIN_CAPTURE_HELPER_PATH},
      {"", "tcpdump"},
  };
  int receiver = -1;
  pair_->InB([&] { receiver = testing::BoundUdpSocket(pair_->addressB(), kUdpPort); });
  ASSERT_GE(receiver, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where + " " + c.helper);
    auto& cli = Start(
        {"-i", Target(c.where), "--remote-helper", c.helper, "-c", std::to_string(kDatagrams)});
    ASSERT_TRUE(WaitFor([&] { return Ready() || cli.Exited(); })) << cli.Err();
    ASSERT_TRUE(Ready()) << cli.Err() << server_->Log();
    pair_->InA([&] {
      testing::UdpSender sender(pair_->addressB());
      for (int i = 0; i < kDatagrams; ++i) sender.Send(kUdpPort);
    });
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    const std::string out = cli.Out();
    int reports = 0;
    for (auto at = out.find("Packet ID:"); at != std::string::npos;
         at = out.find("Packet ID:", at + 1)) {
      ++reports;
    }
    EXPECT_EQ(reports, kDatagrams);
    // Every one a UDP datagram from A to B: none of the session's TCP.
    int udp = 0;
    const std::string udpLine = "bytes type: UDP";
    for (auto at = out.find(udpLine); at != std::string::npos; at = out.find(udpLine, at + 1)) {
      ++udp;
    }
    EXPECT_EQ(udp, kDatagrams) << out.substr(0, 2000);
    EXPECT_EQ(out.find("type: TCP"), std::string::npos);
    const std::string err = cli.Err();
    EXPECT_NE(err.find("\n" + std::to_string(kDatagrams) + " datagrams received by filter\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\n0 datagrams dropped by kernel\n"), std::string::npos) << err;
    EXPECT_TRUE(RemoteLeftAlone()) << RemoteProcesses();
  }
  close(receiver);
}

// However the front end ends (Ctrl-C, or killed), the SSH client and the
// helper on the other computer end with it.
TEST_F(RemoteCapture, NothingIsLeftOnTheOtherComputer) {
  for (const int signal : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal);
    auto& cli = Start({"-i", Target(), "--remote-helper", TARVELIN_CAPTURE_HELPER_PATH});
    ASSERT_TRUE(WaitFor([&] { return Ready() || cli.Exited(); })) << cli.Err();
    ASSERT_TRUE(Ready()) << cli.Err();
    ASSERT_NE(ProcessNamed(prefix_ + "a", "tarvelin-captur"), -1) << RemoteProcesses();
    cli.Signal(signal);
    cli.Wait();
    EXPECT_TRUE(RemoteLeftAlone()) << RemoteProcesses();
    // Nothing of this computer's either: the SSH client has ended.
    EXPECT_TRUE(WaitFor([&] { return ProcessNamed(prefix_ + "b", "ssh") == -1; }));
  }
}

// Each failure to start is told once, in our words, with OpenSSH's own line
// where it is OpenSSH's, and the capture does not start.
TEST_F(RemoteCapture, FailuresToStart) {
  struct Case {
    const char* name;
    std::string target;
    std::string sshExtra;  // added to TARVELIN_SSH
    std::string helper;
    std::string message;
  };
  const std::string helper = TARVELIN_CAPTURE_HELPER_PATH;
  // A helper its user may not run, as a user outside its group meets it:
  // without any right to run, even root's test login is refused.
  const std::string locked = (dir_ / "locked-capture").string();
  fs::copy_file(helper, locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(chown(locked.c_str(), 0, 65534), 0);  // group nogroup
  const std::vector<Case> cases = {
      {"unknown host", "ssh://root@tarvelin-no-such-host.invalid:2201", "", helper,
       "the computer is not found: its name does not resolve to an address (OpenSSH: ssh: Could "
       "not resolve hostname tarvelin-no-such-host.invalid"},
      {"refused port", "ssh://root@" + pair_->addressA() + ":2202", "", helper,
       "the connection is refused: no SSH server listens on this port (OpenSSH: ssh: connect to "
       "host " +
           pair_->addressA() + " port 2202: Connection refused)"},
      {"unreachable", "ssh://root@10.214.0.9:2201", "", helper,
       "the computer cannot be reached (OpenSSH: ssh: connect to host 10.214.0.9 port 2201: "
       "Network is unreachable)"},
      {"refused key", "ssh://nobody@" + pair_->addressA() + ":2201", "", helper,
       "the login is refused: the SSH server took none of the keys (no password is asked: a key "
       "or the ssh agent is needed) (OpenSSH: nobody@" +
           pair_->addressA() + ": Permission denied (publickey).)"},
      {"changed host key", Target(), " -o UserKnownHostsFile=" + server_->ChangedHosts(), helper,
       "the computer's key has changed since it was written in known_hosts; someone may be posing "
       "as the computer (OpenSSH: Host key for [" +
           pair_->addressA() + "]:2201 has changed and you have requested strict checking.)"},
      {"unknown host key", Target(), " -o UserKnownHostsFile=" + server_->NoHosts(), helper,
       "the computer's key is unknown: it is not in known_hosts (log in there once with ssh to "
       "write it) (OpenSSH: No ED25519 host key is known for [" +
           pair_->addressA() + "]:2201 and you have requested strict checking.)"},
      {"missing helper", Target(), "", "/nonexistent/tarvelin-capture",
       "there is no program /nonexistent/tarvelin-capture there"},
      {"outside the helper's group", Target(), "", locked,
       "the user there may not run " + locked +
           ": only the members of group 'nogroup' may; that computer's root adds the user with: "
           "sudo usermod -aG nogroup USER"},
      {"missing address", Target("/10.213.0.77"), "", helper,
       "no interface carries the address '10.213.0.77'"},
      {"missing interface", Target("/tv-none\x1b[1m"), "", helper,
       "there is no interface named 'tv-none\\x1b[1m'"},
      // The remote shell reads nothing of it: no file is made there.
      {"a shell's bytes in the interface", Target("/a';>tvo;'"), "", helper,
       "there is no interface named 'a';>tvo;''"},
  };
  const std::string ssh = "ssh -F " + server_->ClientConfig();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("TARVELIN_SSH", (ssh + c.sshExtra).c_str(), 1);
    auto& cli = Start({"-i", c.target, "--remote-helper", c.helper, "-c", "1"});
    EXPECT_EQ(cli.Wait(), 1);
    // One line; the resolver's own words may follow the first ones.
    const std::string err = cli.Err();
    const std::string told =
        "tarvelin-cli: " + c.target.substr(0, c.target.find('/', 6)) + ": " + c.message;
    EXPECT_EQ(err.rfind(told, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(cli.Out(), "");
    EXPECT_TRUE(RemoteLeftAlone()) << RemoteProcesses();
  }
  EXPECT_FALSE(fs::exists("/root/tvo"));
}

// A capture that loses its helper or its connection says which, once, and
// ends with a failure.
TEST_F(RemoteCapture, FailuresWhileCapturing) {
  struct Case {
    const char* name;
    std::function<pid_t()> victim;  // the process to kill
    std::string message;
  };
  const std::vector<Case> cases = {
      {"helper killed", [&] { return ProcessNamed(prefix_ + "a", "tarvelin-captur"); },
       "the capture program there was ended by signal 9"},
      {"connection dropped",
       [&] {
         // The session's own sshd process: every process of A but the
         // listener, the shell and the helper.
         for (const std::string& p : ProcessesIn(prefix_ + "a")) {
           const pid_t pid = std::stoi(p);
           if (pid != server_->Pid() && p.ends_with(" sshd")) return pid;
         }
         return pid_t{-1};
       },
       "the SSH connection dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& cli = Start({"-i", Target(), "--remote-helper", TARVELIN_CAPTURE_HELPER_PATH});
    ASSERT_TRUE(WaitFor([&] { return Ready() || cli.Exited(); })) << cli.Err();
    ASSERT_TRUE(Ready()) << cli.Err();
    const pid_t victim = c.victim();
    ASSERT_GT(victim, 0) << RemoteProcesses();
    kill(victim, SIGKILL);
    EXPECT_EQ(cli.Wait(), 1);
    const std::string err = cli.Err();
    const std::string told = "tarvelin-cli: " + Target() + ": " + c.message;
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find(told), err.rfind(told)) << err;
    EXPECT_TRUE(RemoteLeftAlone()) << RemoteProcesses();
  }
}

}  // namespace
}  // namespace tarvelin
