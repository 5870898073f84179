// SPDX-License-Identifier: GPL-2.0-or-later
// End to end on a real interface, through tarvelin-capture as the program
// captures: the main window in a network namespace of its own captures on its
// veth address while the peer namespace sends pings, and on the namespace's
// loopback interface. Root only; traffic stays inside the namespaces made here.
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "capture/helper_source.h"
#include "engine/sniffer_thread.h"
#include "gui/packet_pane/text_pane.h"
#include "platform/tcp_table.h"
#include "support/netns.h"
#include "support/udp_sender.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

// The window on the real system, capturing through the helper, which tells
// when it is ready.
class LiveWindowTest : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = Form1Environment::System();
    env.getLocalIP = [this] { return localIP_; };
    env.logPath = logPath;
    env.showMessage = [this](const QString& text) { messages.push_back(text); };
    env.showError = [this](const QString& text) { errors.push_back(text); };
    env.sourceFactory = [this]() -> std::unique_ptr<DatagramSource> {
      HelperSource::Options options;
      options.helperPath = TARVELIN_CAPTURE_HELPER_PATH;
      options.onReady = [this](const std::string&) { ready_.store(true); };
      return std::make_unique<HelperSource>(std::move(options));
    };
    return env;
  }

  // Starts a capture and waits until it is ready.
  void StartAndWaitReady() {
    ready_.store(false);
    form->BitBtn6->click();
    ASSERT_TRUE(WaitUntil([&] { return ready_.load() || form->FSniffer == nullptr; }));
    ASSERT_TRUE(ready_.load()) << Pane();
  }

  std::string localIP_;
  std::atomic<bool> ready_{false};
};

using WindowLive = LiveWindowTest;

// How many times `part` occurs in `text`.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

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
    StartAndWaitReady();
    ASSERT_TRUE(errors.empty());

    // Three pings, each a request and a reply, then one of its own size whose
    // reply, reported last, shows that everything before it has been.
    ASSERT_EQ(tarvelin::testing::Run("ip netns exec tvwinb ping -c 3 -i 0.2 -W 2 " + localIP_), 0);
    ASSERT_EQ(tarvelin::testing::Run("ip netns exec tvwinb ping -c 1 -W 2 -s 123 " + localIP_), 0);
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(Pane(), "Packet size: 151") == 2; })) << Pane();
    EXPECT_EQ(form->shared.FPacketCount.load(), 8);
    EXPECT_EQ(Occurrences(Pane(), "Packet ID: "), 8);
    EXPECT_EQ(Pane().find("Ошибка"), std::string::npos) << "no error report";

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
class WindowLoopback : public LiveWindowTest {
 protected:
  static constexpr const char* kFrom = "127.0.0.1";
  static constexpr const char* kTo = "127.0.0.2";
  static constexpr int kMarkerPayload = 5;  // a size no counted datagram has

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

  // Sends the marker and serves the window until its report is the pane's
  // last: reports come in order, so every datagram sent before it is in.
  bool WaitForMarker(std::chrono::milliseconds limit) {
    if (!Send(kMarkerPayload)) return false;
    return WaitUntil(
        [&] {
          const auto sizes = PaneSizes();
          return !sizes.empty() && sizes.back() == kMarkerPayload + 28;
        },
        limit);
  }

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
    localIP_ = kFrom;
    Open();
    StartAndWaitReady();

    std::vector<int> sent;
    for (const int payload : {40, 65507, 1, 1472, 9000, 65506, 300}) {
      ASSERT_TRUE(Send(payload));
      sent.push_back(payload + 28);
    }
    ASSERT_TRUE(WaitForMarker(std::chrono::seconds(10)));
    sent.push_back(kMarkerPayload + 28);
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
    ASSERT_TRUE(WaitForMarker(std::chrono::seconds(60)));
    sent.push_back(kMarkerPayload + 28);
    EXPECT_EQ(form->shared.FPacketCount.load(), 8 + 1 + kBurst);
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

// A window whose captures attribute programs, as the program's own do.
class WindowPrograms : public WindowLoopback {
 protected:
  Form1Environment Env() override {
    auto env = WindowLoopback::Env();
    env.sourceFactory = [this]() -> std::unique_ptr<DatagramSource> {
      HelperSource::Options options;
      options.helperPath = TARVELIN_CAPTURE_HELPER_PATH;
      options.attributeProcesses = true;
      options.onReady = [this](const std::string&) { ready_.store(true); };
      return std::make_unique<HelperSource>(std::move(options));
    };
    return env;
  }
};

// The connection list's row of this program's listening socket gives the
// program filter: its datagrams are reported with their Process line, the
// pings of another program are not shown but numbered.
TEST_F(WindowPrograms, OnlyThisProgramsDatagramsNamed) {
  if (!tarvelin::testing::IsRoot()) GTEST_SKIP() << "live capture needs root";
  tarvelin::testing::VethPair net("tvwpr" + std::to_string(getpid() % 100000), 216);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  net.InA([&] {
    receiver_ = Udp(kTo, 5021);
    sender_ = Udp(kFrom, 5020);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(receiver_, 0);
    ASSERT_GE(sender_, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(5030);
    inet_pton(AF_INET, kFrom, &at.sin_addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const std::string image = ProcessImagePath(getpid());
    const std::string program =
        image.substr(image.rfind('/') + 1) + " (" + std::to_string(getpid()) + ")";

    localIP_ = kFrom;
    Open();
    form->ProcessesAction->setChecked(true);
    form->Button1->click();
    const auto rows = form->ListView1->findItems(QStringLiteral("5030"), Qt::MatchExactly, 2);
    ASSERT_EQ(rows.size(), 1);
    form->ListView1->setCurrentItem(rows[0]);
    form->ProgramPacketsAction->trigger();
    EXPECT_EQ(form->ProgramLabel->text().toStdString(), "Программа: " + program);
    StartAndWaitReady();

    constexpr int kSent = 3;
    for (int i = 0; i < kSent; ++i) ASSERT_TRUE(Send(100 + i));
    // Two pings on loopback: a request and a reply each, of no socket's.
    ASSERT_EQ(tarvelin::testing::Run("ping -c 2 -i 0.2 -W 2 127.0.0.2 >/dev/null"), 0);
    ASSERT_TRUE(WaitForMarker(std::chrono::seconds(10)));
    EXPECT_EQ(PaneSizes(), (std::vector<int>{128, 129, 130, kMarkerPayload + 28}));
    EXPECT_EQ(form->shared.FPacketCount.load(), kSent + 4 + 1);
    EXPECT_EQ(Occurrences(Pane(), "Process        : " + program + "\r\n"), kSent + 1) << Pane();

    form->BitBtn6->click();
    form->close();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
    form.reset();
    close(listener);
    close(sender_);
    close(receiver_);
  });
}

}  // namespace
}  // namespace tarvelin::test
