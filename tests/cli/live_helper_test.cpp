// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-cli -i capturing through tarvelin-capture: run as nobody in a
// network namespace, beside a copy of the helper that carries the right to
// capture or one that does not; and with the helper killed during the capture.
// Root only; traffic stays inside the namespaces made here.

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/system_error.h"
#include "support/background_program.h"
#include "support/helper_copy.h"
#include "support/netns.h"
#include "support/occurrences.h"
#include "support/udp_sender.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kDatagrams = 200;
constexpr int kCountedPort = 7777;
constexpr int kMarkerPort = 7778;

// Polls until `done` holds; false after 20 s.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

bool Ready(const testing::BackgroundProgram& run) {
  return run.Err().find("capturing on ") != std::string::npos;
}

using test::Occurrences;

using Program = testing::BackgroundProgram;

class LiveHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "becoming nobody and capturing need root (CI runs as root)";
    // tarvelin-cli in English, whose messages are read below.
    setenv("LANGUAGE", "en", 1);
    dir_ = fs::temp_directory_path() / ("tarvelin-live-helper-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

// As nobody beside the capable copy: once it says it is ready, exactly the
// datagrams sent are reported; Ctrl-C ends it with its counts.
TEST_F(LiveHelper, NobodyCapturesExactCounts) {
  testing::VethPair net("tvlh" + std::to_string(getpid() % 10000), 218);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  testing::HelperCopy copy(TARVELIN_CAPTURE_HELPER_PATH, /*capable=*/true, {TARVELIN_CLI_PATH});
  ASSERT_TRUE(copy.ok()) << "setcap failed";
  const std::string cli = copy.dir() + "/" + fs::path(TARVELIN_CLI_PATH).filename().string();
  const std::string peer = net.addressB();
  net.InA([&] {
    Program run(cli, {"-i", net.addressA(), "--from", net.addressA(), "--to", peer}, dir_, true);
    testing::UdpSender sender(peer);
    ASSERT_TRUE(WaitFor([&] { return Ready(run) || run.Exited(); })) << run.Err();
    ASSERT_TRUE(Ready(run)) << run.Err();
    const std::string counted = peer + ": " + std::to_string(kCountedPort) + "\n";
    const std::string marker = peer + ": " + std::to_string(kMarkerPort) + "\n";
    for (int i = 0; i < kDatagrams; ++i) {
      sender.Send(kCountedPort);
      if (i % 20 == 19) std::this_thread::sleep_for(2ms);
    }
    // Reports come in order: the marker sent last shows that all before it are in.
    sender.Send(kMarkerPort);
    ASSERT_TRUE(WaitFor([&] { return run.Out().find(marker) != std::string::npos; })) << run.Err();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(Occurrences(run.Out(), counted), kDatagrams);
    const std::string err = run.Err();
    EXPECT_EQ(err.find("Ошибка"), std::string::npos) << err;
    EXPECT_NE(err.find(" datagrams dropped by kernel\n"), std::string::npos) << err;
  });
}

// As nobody beside a copy without the right: the one EPERM report and the
// hint that names the helper.
TEST_F(LiveHelper, NobodyWithoutTheRight) {
  testing::HelperCopy copy(TARVELIN_CAPTURE_HELPER_PATH, /*capable=*/false, {TARVELIN_CLI_PATH});
  ASSERT_TRUE(copy.ok());
  const std::string cli = copy.dir() + "/" + fs::path(TARVELIN_CLI_PATH).filename().string();
  Program run(cli, {"-i", "lo"}, dir_, true);
  EXPECT_EQ(run.Wait(), 1);
  const std::string err = run.Err();
  EXPECT_EQ(err, "tarvelin-cli: " + SystemErrorDescription(EPERM) +
                     "\ntarvelin-cli: capturing needs the capability cap_net_raw on " +
                     copy.helper() + "; grant it once with: sudo setcap cap_net_raw=ep " +
                     copy.helper() + "\n");
  EXPECT_EQ(run.Out(), "");
}

// The helper killed during the capture: tarvelin-cli ends by itself, says
// why, and fails.
TEST_F(LiveHelper, HelperKilled) {
  Program run(TARVELIN_CLI_PATH, {"-i", "lo"}, dir_, false);
  ASSERT_TRUE(WaitFor([&] { return Ready(run) || run.Exited(); })) << run.Err();
  ASSERT_TRUE(Ready(run)) << run.Err();
  // The helper is the one child of tarvelin-cli.
  const pid_t helper = run.Child("tarvelin-captur");
  ASSERT_GT(helper, 0) << run.Err();
  ASSERT_EQ(kill(helper, SIGKILL), 0);
  EXPECT_EQ(run.Wait(), 1) << run.Err();
  const std::string err = run.Err();
  EXPECT_NE(err.find(" datagrams captured\n"), std::string::npos) << err;
  EXPECT_EQ(Occurrences(err, "tarvelin-cli: "), 2) << "the readiness line and the reason: " << err;
  const std::string helperPath = fs::canonical(TARVELIN_CAPTURE_HELPER_PATH).string();
  EXPECT_NE(err.find("tarvelin-cli: " + helperPath + ": ended while capturing (signal 9)\n"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace tarvelin
