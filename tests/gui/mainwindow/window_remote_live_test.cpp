// SPDX-License-Identifier: GPL-2.0-or-later
// "Удалённый захват…" against an OpenSSH server of the test's own: the other
// computer is one network namespace, the window runs in a second one joined
// to it by a veth pair. Needs root and OpenSSH; skipped elsewhere.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "capture/helper_source.h"
#include "gui/packet_pane/text_pane.h"
#include "support/netns.h"
#include "support/ssh_server.h"
#include "support/udp_sender.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

constexpr int kSshPort = 2203;
constexpr int kUdpPort = 47033;
constexpr int kDatagrams = 7;

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class WindowRemoteLive : public WindowTest {
 protected:
  void SetUp() override {
    if (const std::string missing = testing::SshServerMissing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
    WindowTest::SetUp();
    prefix_ = "tvwr" + std::to_string(getpid() % 100000);
    pair_ = std::make_unique<testing::VethPair>(prefix_, 217);
    ASSERT_TRUE(pair_->ok()) << "could not set up the network namespaces";
    pair_->InA(
        [&] { server_ = std::make_unique<testing::SshServer>(pair_->addressA(), kSshPort); });
    ASSERT_TRUE(server_->ok()) << server_->Log();
  }
  void TearDown() override {
    WindowTest::TearDown();
    server_.reset();
    pair_.reset();
  }

  // The window's remote captures run the helper of this build there, through
  // an SSH client that trusts the test's server.
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.remoteSourceFactory = [this](
                                  const RemoteTarget& target,
                                  std::function<void(const std::vector<std::string>&)> onAddresses)
        -> std::unique_ptr<DatagramSource> {
      HelperSource::Options options;
      options.remote = target;
      options.onAddresses = std::move(onAddresses);
      options.remoteHelper = TARVELIN_CAPTURE_HELPER_PATH;
      options.sshCommand = {"ssh", "-F", server_->ClientConfig()};
      options.onReady = [this](const std::string&) { ready_.store(true); };
      return std::make_unique<HelperSource>(std::move(options));
    };
    env.chooseRemoteTarget = [this](const QStringList&) { return chosen_; };
    return env;
  }

  std::string RemoteProcesses() const {
    std::string all;
    for (const std::string& p : testing::ProcessesIn(prefix_ + "a")) all += p + "; ";
    return all;
  }

  std::string prefix_;
  std::unique_ptr<testing::VethPair> pair_;
  std::unique_ptr<testing::SshServer> server_;
  std::optional<RemoteTarget> chosen_;
  std::atomic<bool> ready_{false};
};

// Exactly the datagrams sent to the other computer are reported; the status
// bar names it and its interface; Stop leaves nothing running there.
TEST_F(WindowRemoteLive, ReportsTheOtherComputersDatagramsAndStopEndsItsHelper) {
  const std::string address = pair_->addressA();
  chosen_ =
      ParseRemoteTarget("ssh://root@" + address + ":" + std::to_string(kSshPort) + "/" + address);
  ASSERT_TRUE(chosen_);
  pair_->InB([&] {
    Open();
    form->RemoteCaptureAction->trigger();
    ASSERT_TRUE(WaitUntil([&] { return ready_.load() || form->FSniffer == nullptr; },
                          std::chrono::seconds(20)))
        << Pane();
    ASSERT_TRUE(ready_.load()) << Pane();
    const QString panel = form->RemotePanel->text();
    EXPECT_TRUE(form->RemotePanel->isVisibleTo(form.get()));
    EXPECT_TRUE(panel.contains(QString::fromStdString("ssh://root@" + address + ":2203")))
        << panel.toStdString();
    EXPECT_TRUE(panel.endsWith(QString::fromStdString(address))) << panel.toStdString();
    ASSERT_NE(testing::ProcessNamed(prefix_ + "a", "tarvelin-captur"), -1) << RemoteProcesses();

    // 60-byte UDP datagrams (32 bytes of payload), then a marker of another
    // size that, reported, shows that those before it have been.
    testing::UdpSender sender(address);
    for (int i = 0; i < kDatagrams; ++i) sender.Send(kUdpPort);
    const int marker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(marker, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kUdpPort);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    ASSERT_EQ(sendto(marker, "mark", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
    close(marker);
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(Pane(), "Packet size: 32") == 1; },
                          std::chrono::seconds(20)))
        << Pane();
    EXPECT_EQ(Occurrences(Pane(), "Packet size: 60"), kDatagrams) << Pane();
    EXPECT_EQ(Pane().find("Process"), std::string::npos);
    EXPECT_TRUE(errors.empty());

    form->BitBtn6->click();  // Stop
    EXPECT_FALSE(form->RemotePanel->isVisibleTo(form.get()));
    // Nothing is left on the other computer but its SSH server, nor the SSH
    // client here.
    const std::vector<std::string> alone = {std::to_string(server_->Pid()) + " sshd"};
    EXPECT_TRUE(WaitUntil([&] { return testing::ProcessesIn(prefix_ + "a") == alone; },
                          std::chrono::seconds(20)))
        << RemoteProcesses();
    EXPECT_TRUE(WaitUntil([&] { return testing::ProcessNamed(prefix_ + "b", "ssh") == -1; }));
    EXPECT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
    form.reset();
  });
}

// "Мои исходящие пакеты" during a capture there: exactly the datagrams that
// the other computer's interface sends, none of those it receives, whatever
// this computer's address; the status bar's tool tip names its address.
TEST_F(WindowRemoteLive, OwnOutgoingAreTheOtherComputersDatagrams) {
  constexpr int kIncoming = 5;
  const std::string address = pair_->addressA();
  chosen_ =
      ParseRemoteTarget("ssh://root@" + address + ":" + std::to_string(kSshPort) + "/" + address);
  ASSERT_TRUE(chosen_);
  // Both ends take what they are sent: no port-unreachable answers.
  int receiverA = -1;
  int receiverB = -1;
  pair_->InA([&] { receiverA = testing::BoundUdpSocket(address, kUdpPort); });
  pair_->InB([&] { receiverB = testing::BoundUdpSocket(pair_->addressB(), kUdpPort); });
  ASSERT_GE(receiverA, 0);
  ASSERT_GE(receiverB, 0);
  pair_->InB([&] {
    Open();
    form->RadioButton2->setChecked(true);
    form->RemoteCaptureAction->trigger();
    ASSERT_TRUE(WaitUntil([&] { return ready_.load() || form->FSniffer == nullptr; },
                          std::chrono::seconds(20)))
        << Pane();
    ASSERT_TRUE(ready_.load()) << Pane();
    // The tool tip follows the timer's tick once the helper has told them.
    EXPECT_TRUE(WaitUntil([&] {
      return form->RemotePanel->toolTip().contains(QString::fromStdString(address));
    })) << form->RemotePanel->toolTip().toStdString();

    // Datagrams to it, of 60 bytes, then from it: as many of 60 bytes, and a
    // marker of 32 that, reported, shows that those before it have been.
    testing::UdpSender toThere(address);
    for (int i = 0; i < kIncoming; ++i) toThere.Send(kUdpPort);
    pair_->InA([&] {
      testing::UdpSender fromThere(pair_->addressB());
      for (int i = 0; i < kDatagrams; ++i) fromThere.Send(kUdpPort);
      const int marker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      ASSERT_GE(marker, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(kUdpPort);
      inet_pton(AF_INET, pair_->addressB().c_str(), &to.sin_addr);
      ASSERT_EQ(sendto(marker, "mark", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
      close(marker);
    });
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(Pane(), "Packet size: 32") == 1; },
                          std::chrono::seconds(20)))
        << Pane();
    EXPECT_EQ(Occurrences(Pane(), "Packet size: 60"), kDatagrams) << Pane();
    EXPECT_TRUE(errors.empty());
    form->BitBtn6->click();  // Stop
    EXPECT_TRUE(form->RemotePanel->toolTip().isEmpty());
    EXPECT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
    form.reset();
  });
  close(receiverA);
  close(receiverB);
}

}  // namespace
}  // namespace tarvelin::test
