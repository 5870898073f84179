// The window capturing live through tarvelin-capture in network namespaces of
// the test's own: what it shows, saved, reads back with tcpdump and
// tarvelin-cli; and -i lo captures the loopback interface. Root only; traffic
// stays inside the namespaces made here.
#include <atomic>
#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "engine/sniffer_thread.h"
#include "gui/command_line.h"
#include "gui/packet_pane/text_pane.h"
#include "platform/helper_source.h"
#include "platform/interfaces.h"
#include "support/cli_run.h"
#include "support/netns.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

constexpr int kDatagrams = 50;
constexpr std::uint16_t kCountedPort = 7777;
constexpr std::uint16_t kMarkerPort = 7778;

// A UDP socket bound to `address`:`port`, with room for every datagram sent here.
int BoundUdp(const std::string& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  const int big = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  return fd;
}

bool SendUdp(int fd, const std::string& address, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  const char payload[24] = "tarvelin";
  return sendto(fd, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(sizeof payload);
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class WindowFilesLive : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    char pattern[] = "/tmp/tarvelin-files-live-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    WindowTest::TearDown();
    std::system(("rm -rf " + Quoted(dir_)).c_str());
  }

  Form1Environment Env() override {
    auto env = Form1Environment::System();
    env.logPath = logPath;
    env.showMessage = [this](const QString& text) { messages.push_back(text); };
    env.showError = [this](const QString& text) { errors.push_back(text); };
    env.chooseSaveFile = [this](int) { return QString::fromStdString(dir_ + "/saved.pcap"); };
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
  void SendCountedThenMarker(int counted, const std::string& to, int marker,
                             const std::string& back) {
    const std::int32_t before = form->shared.FPacketCount.load();
    for (int i = 0; i < kDatagrams; ++i) ASSERT_TRUE(SendUdp(counted, to, kCountedPort));
    ASSERT_TRUE(SendUdp(marker, back, kMarkerPort));
    ASSERT_TRUE(WaitUntil([&] {
      return form->shared.FPacketCount.load() >= before + kDatagrams + 1;
    })) << Pane();
  }

  std::string dir_;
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
  int sender = -1, markerSink = -1;
  net.InB([&] {
    sender = BoundUdp(peer, 5000);
    markerSink = BoundUdp(peer, kMarkerPort);
  });
  ASSERT_GE(sender, 0);
  ASSERT_GE(markerSink, 0);
  net.InA([&] {
    const int sink = BoundUdp(localIP_, kCountedPort);
    const int marker = BoundUdp(localIP_, 5001);
    ASSERT_GE(sink, 0);
    ASSERT_GE(marker, 0);
    Open();
    StartShowing(peer, localIP_);
    SendCountedThenMarker(sender, localIP_, marker, peer);
    form->BitBtn6->click();
    EXPECT_EQ(form->shared.FPacketCount.load(), kDatagrams + 1);
    EXPECT_EQ(Occurrences(Pane(), "Packet ID: "), kDatagrams);
    EXPECT_EQ(form->ShownFrames().Size(), static_cast<std::size_t>(kDatagrams));

    form->SaveAction->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Сохранено пакетов: %1\n").arg(kDatagrams)));
    const std::string saved = Quoted(dir_ + "/saved.pcap");
    const test::Run frames = RunCommand("tcpdump -nn -tt -r " + saved +
                                        " 2>/dev/null | grep -c '^[0-9].* UDP, length 24$'");
    EXPECT_EQ(std::atoi(frames.output.c_str()), kDatagrams);
    const test::Run link = RunCommand("tcpdump -r " + saved + " 2>&1 >/dev/null");
    EXPECT_NE(link.output.find("link-type EN10MB"), std::string::npos) << link.output;
    // The saved frames are the first datagrams a fresh window numbers, 1 to 50.
    const test::Run cli = RunCommand(std::string(TARVELIN_CLI_PATH) + " -r " + saved);
    std::string expected;
    const std::string separator(78, '=');
    for (std::size_t at = 0; at < cli.output.size();) {
      std::size_t next = cli.output.find("\r\n" + separator, at);
      next = next == std::string::npos ? cli.output.size() : next + 2;
      expected += "\r\n" + cli.output.substr(at, next - at);
      at = next;
    }
    EXPECT_EQ(Pane(), expected);
    form->close();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
    form.reset();
    close(sink);
    close(marker);
  });
  close(sender);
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
    const int from = BoundUdp("127.0.0.1", 5000);
    const int sink = BoundUdp("127.0.0.2", kCountedPort);
    const int back = BoundUdp("127.0.0.2", 5001);
    const int markerSink = BoundUdp("127.0.0.1", kMarkerPort);
    ASSERT_TRUE(from >= 0 && sink >= 0 && back >= 0 && markerSink >= 0);
    Open();
    EXPECT_EQ(form->StatusPanels[3]->text(), QStringLiteral("127.0.0.1"));
    StartShowing("127.0.0.1", "127.0.0.2");
    SendCountedThenMarker(from, "127.0.0.2", back, "127.0.0.1");
    EXPECT_EQ(Occurrences(Pane(), "Packet ID: "), kDatagrams);
    EXPECT_EQ(Occurrences(Pane(), "127.0.0.2: " + std::to_string(kCountedPort)), kDatagrams);
    EXPECT_EQ(form->shared.FPacketCount.load(), kDatagrams + 1);
    form->BitBtn6->click();
    form->close();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
    form.reset();
    for (const int fd : {from, sink, back, markerSink}) close(fd);
  });
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelin::test
