// SPDX-License-Identifier: GPL-2.0-or-later
// The window capturing live through tarvelin-capture in network namespaces of
// the test's own: what it shows, saved, reads back with tcpdump and
// tarvelin-cli; and -i lo captures the loopback interface. Root only; traffic
// stays inside the namespaces made here.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "capture/helper_source.h"
#include "engine/sniffer_thread.h"
#include "gui/command_line.h"
#include "gui/packet_pane/text_pane.h"
#include "platform/interfaces.h"
#include "support/cli_run.h"
#include "support/netns.h"
#include "support/occurrences.h"
#include "support/udp_sender.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

constexpr int kDatagrams = 50;
constexpr std::uint16_t kCountedPort = 7777;
constexpr std::uint16_t kMarkerPort = 7778;

class WindowFilesLive : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = Form1Environment::System();
    env.logPath = logPath;
    env.showMessage = [this](const QString& text) { messages.push_back(text); };
    env.showError = [this](const QString& text) { errors.push_back(text); };
    env.chooseSaveFile = [this](int) { return QString::fromStdString(Folder() + "/saved.pcap"); };
    HelperSource::Options helper;
    helper.helperPath = TARVELIN_CAPTURE_HELPER_PATH;
    helper.onReady = [this](const std::string&) { ready_.store(true); };
    if (target_.empty()) {
      env.getLocalIP = [this] { return localIP_; };
      env.sourceFactory = [helper]() -> std::unique_ptr<DatagramSource> {
        return std::make_unique<HelperSource>(helper);
      };
    } else {
      EXPECT_EQ(ApplyCaptureTarget(env, target_, ReadNetworkInterfaces(), helper), "");
    }
    return env;
  }

  // Starts a capture that shows only datagrams from `from` to `to`, and waits
  // until it captures.
  void StartShowing(const std::string& from, const std::string& to) {
    form->RadioButton3->setChecked(true);
    form->Edit2->setText(QString::fromStdString(from));
    form->Edit3->setText(QString::fromStdString(to));
    form->BitBtn6->click();
    ASSERT_TRUE(WaitUntil([&] { return ready_.load() || form->FSniffer == nullptr; }));
    ASSERT_TRUE(ready_.load()) << Pane();
  }

  // Sends the counted datagrams, then the marker the other way: once the
  // marker is numbered, every counted datagram has been reported, in order.
  void SendCountedThenMarker(tarvelin::testing::UdpSender& counted,
                             tarvelin::testing::UdpSender& marker) {
    const std::int32_t before = form->shared.FPacketCount.load();
    for (int i = 0; i < kDatagrams; ++i) counted.Send(kCountedPort);
    marker.Send(kMarkerPort);
    ASSERT_TRUE(WaitUntil([&] {
      return form->shared.FPacketCount.load() >= before + kDatagrams + 1;
    })) << Pane();
  }

  std::string localIP_;
  std::string target_;  // -i, when set
  std::atomic<bool> ready_{false};
};

// (b) An exact number of datagrams captured from the peer namespace and
// saved: tcpdump reads that many frames back, tarvelin-cli the same reports.
TEST_F(WindowFilesLive, SavedCaptureReadsBackAsShown) {
  if (!tarvelin::testing::IsRoot()) GTEST_SKIP() << "live capture needs root";
  if (std::system("command -v tcpdump >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tcpdump";
  tarvelin::testing::VethPair net("tvwf" + std::to_string(getpid() % 10000), 221);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  localIP_ = net.addressA();
  const std::string peer = net.addressB();
  using tarvelin::testing::BoundUdpSocket;
  using tarvelin::testing::UdpSender;
  std::unique_ptr<UdpSender> sender;
  int markerSink = -1;
  net.InB([&] {
    sender = std::make_unique<UdpSender>(localIP_);
    markerSink = BoundUdpSocket(peer, kMarkerPort);
  });
  ASSERT_GE(markerSink, 0);
  net.InA([&] {
    const int sink = BoundUdpSocket(localIP_, kCountedPort);
    ASSERT_GE(sink, 0);
    UdpSender marker(peer);
    Open();
    StartShowing(peer, localIP_);
    SendCountedThenMarker(*sender, marker);
    form->BitBtn6->click();
    EXPECT_EQ(form->shared.FPacketCount.load(), kDatagrams + 1);
    EXPECT_EQ(Occurrences(Pane(), "Packet ID: "), kDatagrams);
    EXPECT_EQ(form->ShownFrames().Size(), static_cast<std::size_t>(kDatagrams));

    form->SaveAction->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Сохранено пакетов: %1\n").arg(kDatagrams)));
    const std::string saved = Quoted(Folder() + "/saved.pcap");
    const test::Run frames = RunCommand("tcpdump -nn -tt -r " + saved +
                                        " 2>/dev/null | grep -c '^[0-9].* UDP, length 32$'");
    EXPECT_EQ(std::atoi(frames.output.c_str()), kDatagrams);
    const test::Run link = RunCommand("tcpdump -r " + saved + " 2>&1 >/dev/null");
    EXPECT_NE(link.output.find("link-type EN10MB"), std::string::npos) << link.output;
    // The saved frames are the first datagrams a fresh window numbers, 1 to 50.
    const test::Run cli = RunCommand(std::string(TARVELIN_CLI_PATH) + " --crlf -r " + saved);
    std::string expected;
    const std::string separator(78, '=');
    for (std::size_t at = 0; at < cli.output.size();) {
      std::size_t next = cli.output.find("\r\n" + separator, at);
      next = next == std::string::npos ? cli.output.size() : next + 2;
      expected += "\r\n" + cli.output.substr(at, next - at);
      at = next;
    }
    EXPECT_EQ(AsTheCliShowsIt(Pane()), expected);
    form->close();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
    form.reset();
    close(sink);
  });
  sender.reset();
  close(markerSink);
  EXPECT_TRUE(errors.empty());
}

// (d) -i lo: the window captures the loopback interface of its namespace,
// every datagram once, FLocalIP reading 127.0.0.1.
TEST_F(WindowFilesLive, LoopbackByInterfaceName) {
  if (!tarvelin::testing::IsRoot()) GTEST_SKIP() << "live capture needs root";
  tarvelin::testing::VethPair net("tvwi" + std::to_string(getpid() % 10000), 222);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  target_ = "lo";
  net.InA([&] {
    using tarvelin::testing::BoundUdpSocket;
    const int sink = BoundUdpSocket("127.0.0.2", kCountedPort);
    const int markerSink = BoundUdpSocket("127.0.0.1", kMarkerPort);
    ASSERT_TRUE(sink >= 0 && markerSink >= 0);
    tarvelin::testing::UdpSender counted("127.0.0.2");  // from 127.0.0.1
    tarvelin::testing::UdpSender marker("127.0.0.1");
    Open();
    EXPECT_EQ(form->StatusPanels[3]->text(), QStringLiteral("127.0.0.1"));
    StartShowing("127.0.0.1", "127.0.0.2");
    SendCountedThenMarker(counted, marker);
    EXPECT_EQ(Occurrences(Pane(), "Packet ID: "), kDatagrams);
    EXPECT_EQ(Occurrences(Pane(), "127.0.0.2: " + std::to_string(kCountedPort)), kDatagrams);
    EXPECT_EQ(form->shared.FPacketCount.load(), kDatagrams + 1);
    form->BitBtn6->click();
    form->close();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
    form.reset();
    close(sink);
    close(markerSink);
  });
  EXPECT_TRUE(errors.empty());
}

// (e) -i lo on a computer whose only interface is loopback: the window
// lists it, offers Start and captures there.
TEST_F(WindowFilesLive, LoopbackOnTheOnlyInterface) {
  if (!tarvelin::testing::IsRoot()) GTEST_SKIP() << "live capture needs root";
  tarvelin::testing::LoopbackOnlyNamespace net("tvwl" + std::to_string(getpid() % 10000));
  ASSERT_TRUE(net.ok()) << "could not set up the network namespace";
  target_ = "lo";
  net.In([&] {
    using tarvelin::testing::BoundUdpSocket;
    const int sink = BoundUdpSocket("127.0.0.2", kCountedPort);
    const int markerSink = BoundUdpSocket("127.0.0.1", kMarkerPort);
    ASSERT_TRUE(sink >= 0 && markerSink >= 0);
    tarvelin::testing::UdpSender counted("127.0.0.2");
    tarvelin::testing::UdpSender marker("127.0.0.1");
    Open();
    EXPECT_EQ(form->cbInterfaces->count(), 1);
    EXPECT_TRUE(form->BitBtn6->isEnabled());
    EXPECT_TRUE(Pane().empty()) << Pane();
    StartShowing("127.0.0.1", "127.0.0.2");
    SendCountedThenMarker(counted, marker);
    EXPECT_EQ(Occurrences(Pane(), "Packet ID: "), kDatagrams);
    EXPECT_EQ(form->shared.FPacketCount.load(), kDatagrams + 1);
    form->BitBtn6->click();
    form->close();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
    form.reset();
    close(sink);
    close(markerSink);
  });
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelin::test
