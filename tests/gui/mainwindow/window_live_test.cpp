// End to end on a real interface: the main window in a network namespace of
// its own captures on its veth address while the peer namespace sends pings.
// Root only; traffic stays inside the two namespaces made here.
#include <atomic>
#include <cstdlib>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "engine/sniffer_thread.h"
#include "gui/packet_pane/text_pane.h"
#include "platform/live_source.h"
#include "support/netns.h"
#include "support/udp_sender.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

class WindowLive : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = Form1Environment::System();
    env.getLocalIP = [this] { return localIP_; };
    env.logPath = logPath;
    env.showMessage = [this](const QString& text) { messages.push_back(text); };
    env.showError = [this](const QString& text) { errors.push_back(text); };
    return env;
  }
  std::string localIP_;
};

TEST_F(WindowLive, ReportsPingsFromThePeerNamespaceInPaneAndLog) {
  if (!tarvelin::testing::IsRoot()) GTEST_SKIP() << "live capture needs root";
  tarvelin::testing::VethPair net("tvwin", 214);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  localIP_ = net.addressA();
  const std::string peer = net.addressB();

  net.InA([&] {
    Open();
    // The namespace's only interface besides loopback is listed first.
    ASSERT_GE(form->cbInterfaces->count(), 1);
    EXPECT_TRUE(
        form->cbInterfaces->itemText(0).startsWith(QString::fromStdString(localIP_ + " - [")));
    EXPECT_EQ(form->StatusPanels[3]->text(), QString::fromStdString(localIP_));

    form->CheckBox1->setChecked(true);
    form->BitBtn6->click();
    ASSERT_NE(form->FSniffer, nullptr);
    ASSERT_TRUE(errors.empty());

    // One ping at a time until a report from the peer arrives: at most 20.
    bool seen = false;
    for (int i = 0; i < 20 && !seen; ++i) {
      tarvelin::testing::Run("ip netns exec tvwinb ping -c 1 -W 1 " + localIP_);
      seen = WaitUntil([&] { return Pane().find(peer) != std::string::npos; },
                       std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(seen) << Pane();
    EXPECT_EQ(Pane().find("Ошибка"), std::string::npos) << "no error report";
    EXPECT_GE(form->shared.FPacketCount.load(), 1);

    form->BitBtn6->click();  // Stop; closing ends the thread that still waits
    form->close();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
    const std::string log = ReadFileBytes(logPath);
    EXPECT_NE(log.find(peer), std::string::npos);
    EXPECT_NE(log.find(localIP_), std::string::npos);
    form.reset();
  });
}

// UDP on the loopback interface of a namespace of the test's own, so the
// packet numbers count exactly the datagrams sent here.
class WindowLoopback : public WindowTest {
 protected:
  static constexpr const char* kFrom = "127.0.0.1";
  static constexpr const char* kTo = "127.0.0.2";

  Form1Environment Env() override {
    auto env = Form1Environment::System();
    env.getLocalIP = [] { return std::string(kFrom); };
    env.logPath = logPath;
    env.showMessage = [this](const QString& text) { messages.push_back(text); };
    env.showError = [this](const QString& text) { errors.push_back(text); };
    env.sourceFactory = [this]() -> std::unique_ptr<DatagramSource> {
      LiveSource::Options options;
      options.onReady = [this](const std::string&) { ready_.store(true); };
      return std::make_unique<LiveSource>(options);
    };
    return env;
  }

  static int Udp(const char* address, std::uint16_t port) {
    return tarvelin::testing::BoundUdpSocket(address, port);
  }

  bool Send(std::size_t payload) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5021);
    inet_pton(AF_INET, kTo, &to.sin_addr);
    const std::string bytes(payload, 'w');
    return sendto(sender_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(payload);
  }

  // The "Packet size" of each report in the pane, in order.
  std::vector<int> PaneSizes() const {
    const std::string pane = Pane();
    std::vector<int> sizes;
    const std::string label = "Packet size: ";
    for (auto at = pane.find(label); at != std::string::npos; at = pane.find(label, at + 1)) {
      sizes.push_back(std::atoi(pane.c_str() + at + label.size()));
    }
    return sizes;
  }

  // Serves the window until `count` datagrams have been numbered, then a
  // moment more for any that would come too many.
  void WaitForCount(int count, std::chrono::milliseconds limit) {
    WaitUntil([&] { return form->shared.FPacketCount.load() >= count; }, limit);
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
  }

  std::atomic<bool> ready_{false};
  int sender_ = -1, receiver_ = -1;
};

// Started with the button, the window reports every datagram once, whole and
// in order: the first one after the capture is ready, the largest, and a burst
// of 10,000 sent at once, with nothing lost.
TEST_F(WindowLoopback, EveryDatagramOnceWholeAndInOrder) {
  if (!tarvelin::testing::IsRoot()) GTEST_SKIP() << "live capture needs root";
  tarvelin::testing::VethPair net("tvwlo" + std::to_string(getpid() % 100000), 215);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  net.InA([&] {
    receiver_ = Udp(kTo, 5021);
    sender_ = Udp(kFrom, 5020);
    ASSERT_GE(receiver_, 0);
    ASSERT_GE(sender_, 0);
    Open();
    form->BitBtn6->click();
    ASSERT_TRUE(WaitUntil([&] { return ready_.load() || form->FSniffer == nullptr; }));
    ASSERT_TRUE(ready_.load()) << Pane();

    std::vector<int> sent;
    for (const int payload : {40, 65507, 1, 1472, 9000, 65506, 300}) {
      ASSERT_TRUE(Send(payload));
      sent.push_back(payload + 28);
    }
    WaitForCount(static_cast<int>(sent.size()), std::chrono::seconds(10));
    EXPECT_EQ(form->shared.FPacketCount.load(), static_cast<int>(sent.size()));
    EXPECT_EQ(PaneSizes(), sent);
    // The dumps of the two largest reach their last bytes: 4095 lines of 16 bytes and one more.
    const std::string pane = Pane();
    int lastLines = 0;
    for (auto at = pane.find("\r\n040950 "); at != std::string::npos;
         at = pane.find("\r\n040950 ", at + 1)) {
      ++lastLines;
    }
    EXPECT_EQ(lastLines, 2);

    form->BitBtn9->click();  // an empty pane for the burst
    constexpr int kBurst = 10000;
    sent.clear();
    for (int i = 0; i < kBurst; ++i) {
      ASSERT_TRUE(Send(64 + i % 7));
      sent.push_back(92 + i % 7);
    }
    WaitForCount(7 + kBurst, std::chrono::seconds(60));
    EXPECT_EQ(form->shared.FPacketCount.load(), 7 + kBurst);
    EXPECT_EQ(PaneSizes(), sent);
    form->Timer1Timer();
    EXPECT_TRUE(form->LossPanel->isHidden()) << form->LossPanel->text().toStdString();

    form->BitBtn6->click();
    form->close();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
    form.reset();
    close(sender_);
    close(receiver_);
  });
}

}  // namespace
}  // namespace tarvelin::test
