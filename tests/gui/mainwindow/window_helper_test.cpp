// SPDX-License-Identifier: GPL-2.0-or-later
// The main window capturing through tarvelin-capture. The window runs as
// nobody (this test program started again as that user in a network
// namespace) with a copy of the helper that carries the right to capture, or
// one that does not; and the helper is killed during a capture. Root only;
// traffic stays inside the namespaces made here.
#include <cerrno>
#include <cstdlib>
#include <signal.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "capture/helper_source.h"
#include "engine/sniffer_thread.h"
#include "gui/packet_pane/text_pane.h"
#include "platform/system_error.h"
#include "support/helper_copy.h"
#include "support/netns.h"
#include "support/occurrences.h"
#include "support/udp_sender.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

using namespace std::chrono_literals;

// What the run as nobody is told by the run that starts it.
constexpr const char* kHelperVariable = "TARVELIN_TEST_HELPER";
constexpr const char* kAddressVariable = "TARVELIN_TEST_ADDRESS";
constexpr const char* kPeerVariable = "TARVELIN_TEST_PEER";
constexpr const char* kCapableVariable = "TARVELIN_TEST_CAPABLE";
constexpr int kDatagrams = 50;
constexpr int kCountedPort = 7777;
constexpr int kMarkerPort = 7778;

class WindowHelper : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.getLocalIP = [this] { return localIP_; };
    env.sourceFactory = [this]() -> std::unique_ptr<DatagramSource> {
      HelperSource::Options options;
      options.helperPath = helper_;
      auto source = std::make_unique<HelperSource>(std::move(options));
      source_ = source.get();
      return source;
    };
    return env;
  }

  bool Idle() const {
    return form->FSniffer == nullptr && form->BitBtn6->text() == QStringLiteral("Старт") &&
           !form->Timer1->isActive();
  }

  std::string localIP_;
  std::string helper_ = TARVELIN_CAPTURE_HELPER_PATH;
  HelperSource* source_ = nullptr;  // while the capture runs
};

// The part that runs as nobody; skipped unless started by the test below.
TEST_F(WindowHelper, AsNobody) {
  const char* helper = std::getenv(kHelperVariable);
  if (!helper) GTEST_SKIP() << "started by WindowHelper.UnprivilegedUser only";
  ASSERT_NE(geteuid(), 0u);
  helper_ = helper;
  localIP_ = std::getenv(kAddressVariable);
  const std::string peer = std::getenv(kPeerVariable);
  const bool capable = std::string(std::getenv(kCapableVariable)) == "1";
  Open();
  form->BitBtn6->click();
  ASSERT_NE(form->FSniffer, nullptr);

  // Ready once a probe is reported; then exactly the datagrams sent are.
  testing::UdpSender sender(peer);
  const std::string counted = peer + ": " + std::to_string(kCountedPort);
  const std::string marker = peer + ": " + std::to_string(kMarkerPort);
  bool ready = false;
  for (int i = 0; i < 100 && !ready && form->FSniffer; ++i) {
    sender.Send(9);
    ready = WaitUntil([&] { return Pane().find(peer + ": 9") != std::string::npos; }, 100ms);
  }
  if (!capable) {
    // Without the right to capture: one error report, and the window is Idle again.
    EXPECT_FALSE(ready);
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    EXPECT_NE(Pane().find(ErrorReport(SystemErrorDescription(EPERM))), std::string::npos);
    EXPECT_EQ(Occurrences(Pane(), "Ошибка"), 1) << Pane();
    EXPECT_EQ(form->shared.FPacketCount.load(), 0);
    EXPECT_TRUE(errors.empty());
    return;
  }
  ASSERT_TRUE(ready) << Pane();
  for (int i = 0; i < kDatagrams; ++i) {
    sender.Send(kCountedPort);
    if (i % 10 == 9) std::this_thread::sleep_for(2ms);
  }
  // Reports come in order: once the marker sent last is shown, every counted
  // datagram has been.
  sender.Send(kMarkerPort);
  ASSERT_TRUE(WaitUntil([&] { return Pane().find(marker) != std::string::npos; })) << Pane();
  EXPECT_EQ(Occurrences(Pane(), counted), kDatagrams);
  EXPECT_EQ(Pane().find("Ошибка"), std::string::npos);
  form->BitBtn6->click();
  form->close();
  EXPECT_EQ(TSnifferThread::LiveCount(), 0);
}

// The window as nobody: with the capable copy it reports exactly what was
// sent; with a copy that lacks the right, the one EPERM report.
TEST_F(WindowHelper, UnprivilegedUser) {
  if (std::getenv(kHelperVariable)) GTEST_SKIP() << "the part run as nobody";
  if (!tarvelin::testing::IsRoot()) GTEST_SKIP() << "becoming nobody needs root";
  tarvelin::testing::VethPair net("tvwh" + std::to_string(getpid() % 10000), 217);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  for (const bool capable : {true, false}) {
    SCOPED_TRACE(capable ? "capable helper" : "helper without the right");
    tarvelin::testing::HelperCopy copy(TARVELIN_CAPTURE_HELPER_PATH, capable);
    ASSERT_TRUE(copy.ok());
    // Made before the fork: the child of a process with threads only calls
    // what is safe there.
    std::vector<std::string> variables = {
        std::string(kHelperVariable) + "=" + copy.helper(),
        std::string(kAddressVariable) + "=" + net.addressA(),
        std::string(kPeerVariable) + "=" + net.addressB(),
        std::string(kCapableVariable) + "=" + (capable ? "1" : "0"), "QT_QPA_PLATFORM=offscreen"};
    for (char** v = environ; *v; ++v) variables.emplace_back(*v);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    char name[] = "window_helper_test";
    char filter[] = "--gtest_filter=WindowHelper.AsNobody";
    char* argv[] = {name, filter, nullptr};
    int status = -1;
    net.InA([&] {
      const pid_t pid = fork();
      if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(tarvelin::testing::kNobody) != 0 ||
            setuid(tarvelin::testing::kNobody) != 0) {
          _exit(120);
        }
        execve("/proc/self/exe", argv, envp.data());
        _exit(121);
      }
      for (int i = 0; i < 6000 && waitpid(pid, &status, WNOHANG) != pid; ++i) {
        std::this_thread::sleep_for(10ms);
      }
      if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the window as nobody did not end";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the window as nobody failed (its output is above)";
  }
}

// The helper killed while the window captures: the capture ends by itself
// and says why in the pane, once; the window is Idle again with the log
// options off, and nothing waits.
TEST_F(WindowHelper, HelperKilled) {
  if (std::getenv(kHelperVariable)) GTEST_SKIP() << "the part run as nobody";
  if (!tarvelin::testing::IsRoot()) GTEST_SKIP() << "capturing needs root";
  localIP_ = "127.0.0.1";
  Open();
  form->CheckBox1->setChecked(true);
  form->BitBtn6->click();
  ASSERT_TRUE(WaitUntil([&] { return source_ && source_->Capturing(); }));
  const int pid = source_->HelperPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
  EXPECT_FALSE(form->CheckBox1->isChecked());
  EXPECT_FALSE(form->CheckBox1->isEnabled());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Occurrences(Pane(), "Ошибка"), 1) << Pane();
  EXPECT_NE(Pane().find(ErrorReport(helper_ + ": завершилась во время захвата (сигнал 9)")),
            std::string::npos)
      << Pane();
  EXPECT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
  EXPECT_EQ(kill(pid, 0), -1);  // reaped
  // Start works again.
  form->BitBtn6->click();
  EXPECT_NE(form->FSniffer, nullptr);
  form->close();
  EXPECT_EQ(TSnifferThread::LiveCount(), 0);
}

}  // namespace
}  // namespace tarvelin::test
