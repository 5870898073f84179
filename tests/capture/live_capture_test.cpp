// SPDX-License-Identifier: GPL-2.0-or-later
// Live capture through tarvelin-capture, as the programs capture: on a veth
// pair between two network namespaces made by the test, and on loopback.
// Needs root; skipped elsewhere.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "capture/helper_source.h"
#include "core/report.h"
#include "core/text.h"
#include "platform/system_error.h"
#include "support/capture_run.h"
#include "support/helper_copy.h"
#include "support/netns.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
using testing::CaptureRun;
using testing::VethPair;

sockaddr_in Address(const std::string& dotted, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, dotted.c_str(), &a.sin_addr);
  return a;
}

// A socket with receive and send time-outs of 2 s, so no step waits for ever.
int Socket(int type, int protocol = 0) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, protocol);
  timeval limit{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

int BoundUdp(const std::string& address, std::uint16_t port) {
  const int fd = Socket(SOCK_DGRAM);
  const auto a = Address(address, port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return -1;
  // Let the kernel cut big datagrams into fragments rather than refuse them.
  const int dont = IP_PMTUDISC_DONT;
  setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &dont, sizeof dont);
  return fd;
}

bool SendUdp(int fd, const std::string& to, std::uint16_t port, std::size_t size) {
  const std::string payload(size, 'u');
  const auto a = Address(to, port);
  return sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&a),
                sizeof a) == static_cast<ssize_t>(size);
}

ssize_t ReceiveSize(int fd) {
  char buffer[70000];
  return recv(fd, buffer, sizeof buffer, 0);
}

std::uint16_t Checksum(const std::uint8_t* p, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += (p[i] << 8) | p[i + 1];
  if (n % 2) sum += p[n - 1] << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// Sends one echo request from a raw socket and waits for the reply.
bool Ping(int rawFd, const std::string& to, std::uint16_t id) {
  std::uint8_t packet[16] = {
      8,   0,   0,   0,  std::uint8_t(id >> 8), std::uint8_t(id), 0, 1, 'p', 'i', 'n', 'g',
      '-', 't', 'v', 'l'};
  const auto sum = Checksum(packet, sizeof packet);
  packet[2] = std::uint8_t(sum >> 8);
  packet[3] = std::uint8_t(sum);
  const auto a = Address(to, 0);
  if (sendto(rawFd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a) !=
      sizeof packet) {
    return false;
  }
  for (int i = 0; i < 10; ++i) {  // the raw socket also sees other ICMP
    std::uint8_t reply[1500];
    const auto n = recv(rawFd, reply, sizeof reply, 0);
    if (n < 28) return false;
    const std::size_t ihl = (reply[0] & 15) * 4;
    if (reply[ihl] == 0 && reply[ihl + 4] == std::uint8_t(id >> 8) &&
        reply[ihl + 5] == std::uint8_t(id)) {
      return true;
    }
  }
  return false;
}

// The port printed after `label` ("Source IP      : ", "Destination IP : ").
long Port(const std::string& report, const std::string& label) {
  const auto at = report.find(label);
  if (at == std::string::npos) return -1;
  return std::strtol(report.c_str() + at + label.size() + 15 + 2, nullptr, 10);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What one expected report looks like.
struct Expected {
  std::string what;
  std::string from, to;
  std::string type;  // "UDP", "TCP", "ICMP"
  long fromPort = -1, toPort = -1;
  std::vector<std::string> parts;  // texts of the report or header texts
};

bool Matches(const ReportTexts& r, const Expected& e) {
  if (TrimControls(r.FSourceIP) != e.from || TrimControls(r.FDestIP) != e.to) return false;
  if (!Contains(r.FPacketText, " bytes type: " + e.type + "\r\n")) return false;
  if (e.fromPort >= 0 && Port(r.FPacketText, "Source IP      : ") != e.fromPort) return false;
  if (e.toPort >= 0 && Port(r.FPacketText, "Destination IP : ") != e.toPort) return false;
  for (const auto& part : e.parts) {
    if (!Contains(r.FPacketText, part) && !Contains(r.FIPHeaderText, part) &&
        !Contains(r.FTCPHeaderText, part)) {
      return false;
    }
  }
  return true;
}

class LiveCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "live capture needs root (CI runs it as root)";
    net_ = std::make_unique<VethPair>("tarvelin-live-" + std::to_string(getpid()) + "-", 213);
    ASSERT_TRUE(net_->ok()) << "could not make the network namespaces";
  }

  // Starts a capture inside namespace A bound to its address, and waits
  // until it is ready: every datagram from then on is reported.
  void StartCapture(CaptureRun& run) {
    HelperSource::Options options;
    options.onReady = [this](const std::string&) { ready_.store(true); };
    net_->InA([&] { run.Start(std::make_unique<HelperSource>(std::move(options))); });
    ASSERT_TRUE(run.ServeUntil([&] { return ready_.load() || run.ended; }, 10s));
    ASSERT_FALSE(run.ended) << (run.reports.empty() ? "" : run.reports[0].FPacketText);
  }

  std::unique_ptr<VethPair> net_;
  std::atomic<bool> ready_{false};
};

// A capture bound to one end sees both directions of TCP, UDP, ICMP echo and
// fragmented UDP, numbered on from the shared packet number.
TEST_F(LiveCapture, SeesEveryKindOfTrafficBothWays) {
  const auto& a = net_->addressA();
  const auto& b = net_->addressB();
  CaptureRun run(a, 1000);
  int udpA = -1, udpB = -1, rawA = -1, rawB = -1, listener = -1, client = -1;
  net_->InA([&] {
    udpA = BoundUdp(a, 5003);
    rawA = Socket(SOCK_RAW, IPPROTO_ICMP);
    client = Socket(SOCK_STREAM);
  });
  net_->InB([&] {
    udpB = BoundUdp(b, 5002);
    rawB = Socket(SOCK_RAW, IPPROTO_ICMP);
    listener = Socket(SOCK_STREAM);
    const auto at = Address(b, 5001);
    bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    listen(listener, 1);
  });
  struct Closer {
    std::vector<int*> fds;
    ~Closer() {
      for (auto* fd : fds)
        if (*fd >= 0) close(*fd);
    }
  } closer{{&udpA, &udpB, &rawA, &rawB, &listener, &client}};
  ASSERT_GE(udpA, 0);
  ASSERT_GE(udpB, 0);
  ASSERT_GE(rawA, 0);
  ASSERT_GE(rawB, 0);
  StartCapture(run);
  const auto firstReport = run.reports.size();

  // TCP: connect, a line each way, close.
  const auto to = Address(b, 5001);
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0)
      << std::strerror(errno);
  const int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  char line[16];
  ASSERT_EQ(send(client, "hello\n", 6, 0), 6);
  ASSERT_EQ(recv(server, line, sizeof line, MSG_WAITALL), 6);
  ASSERT_EQ(send(server, "world\n", 6, 0), 6);
  ASSERT_EQ(recv(client, line, 6, MSG_WAITALL), 6);
  close(server);

  // UDP both ways, then a datagram of 3,000 bytes each way that the 1,500-byte
  // link carries in three fragments.
  ASSERT_TRUE(SendUdp(udpA, b, 5002, 100));
  ASSERT_EQ(ReceiveSize(udpB), 100);
  ASSERT_TRUE(SendUdp(udpB, a, 5003, 200));
  ASSERT_EQ(ReceiveSize(udpA), 200);
  ASSERT_TRUE(SendUdp(udpA, b, 5002, 3000));
  ASSERT_EQ(ReceiveSize(udpB), 3000);
  ASSERT_TRUE(SendUdp(udpB, a, 5003, 3000));
  ASSERT_EQ(ReceiveSize(udpA), 3000);

  // ICMP echo from each side.
  ASSERT_TRUE(Ping(rawA, b, 0x7a01));
  ASSERT_TRUE(Ping(rawB, a, 0x7a02));

  const std::vector<Expected> expected = {
      {"SYN", a, b, "TCP", -1, 5001, {"flags              : 2\r\n"}},
      {"SYN ACK", b, a, "TCP", 5001, -1, {"flags              : 18\r\n"}},
      {"data out", a, b, "TCP", -1, 5001, {"flags              : 24\r\n", "hello."}},
      {"data back", b, a, "TCP", 5001, -1, {"flags              : 24\r\n", "world."}},
      {"UDP out", a, b, "UDP", 5003, 5002, {"Packet size: 128 "}},
      {"UDP back", b, a, "UDP", 5002, 5003, {"Packet size: 228 "}},
      {"first fragment out",
       a,
       b,
       "UDP",
       5003,
       5002,
       {"Packet size: 1500 ", "iph_offset  : 8192\r\n"}},
      {"middle fragment out", a, b, "UDP", -1, -1, {"iph_offset  : 8377\r\n"}},
      {"last fragment out", a, b, "UDP", -1, -1, {"Packet size: 68 ", "iph_offset  : 370\r\n"}},
      {"first fragment back",
       b,
       a,
       "UDP",
       5002,
       5003,
       {"Packet size: 1500 ", "iph_offset  : 8192\r\n"}},
      {"last fragment back", b, a, "UDP", -1, -1, {"Packet size: 68 ", "iph_offset  : 370\r\n"}},
      {"echo out", a, b, "ICMP", -1, -1, {"ICMP Type: Echo\r\n"}},
      {"echo reply back", b, a, "ICMP", -1, -1, {"ICMP Type: Echo reply\r\n"}},
      {"echo back", b, a, "ICMP", -1, -1, {"ICMP Type: Echo\r\n"}},
      {"echo reply out", a, b, "ICMP", -1, -1, {"ICMP Type: Echo reply\r\n"}},
  };
  auto missing = [&] {
    std::vector<std::string> names;
    for (const auto& e : expected) {
      bool found = false;
      for (auto i = firstReport; i < run.reports.size() && !found; ++i) {
        found = Matches(run.reports[i], e);
      }
      if (!found) names.push_back(e.what);
    }
    return names;
  };
  run.ServeUntil([&] { return missing().empty(); }, 10s);
  for (const auto& name : missing()) ADD_FAILURE() << "no report of " << name;

  run.thread->Interrupt();
  ASSERT_TRUE(run.ServeUntilEnded());
  TSnifferThread::WaitForAll();  // it releases itself just after telling its owner

  // Every report got the next number; none was skipped or given twice.
  for (std::size_t i = 0; i < run.reports.size(); ++i) {
    EXPECT_TRUE(Contains(run.reports[i].FPacketText,
                         "Packet ID: " + std::to_string(1001 + static_cast<int>(i)) + " "))
        << run.reports[i].FPacketText.substr(0, 200);
  }
  EXPECT_EQ(run.shared.FPacketCount.load(), 1000 + static_cast<int>(run.reports.size()));
}

// Stop while nothing passes: the capture waits for the next datagram, reports
// it, and only then ends.
TEST_F(LiveCapture, StopWithoutTrafficWaitsForTheNextDatagram) {
  CaptureRun run(net_->addressA());
  int udpB = -1;
  net_->InB([&] { udpB = BoundUdp(net_->addressB(), 5002); });
  ASSERT_GE(udpB, 0);
  StartCapture(run);
  const auto before = run.reports.size();
  run.thread->Terminate();
  EXPECT_EQ(run.calls.RunPending(), 0);
  EXPECT_FALSE(run.ended);
  EXPECT_EQ(TSnifferThread::LiveCount(), 1);

  ASSERT_TRUE(SendUdp(udpB, net_->addressA(), 5009, 40));
  EXPECT_TRUE(run.ServeUntilEnded(10s));
  ASSERT_EQ(run.reports.size(), before + 1);
  EXPECT_TRUE(Contains(run.reports.back().FPacketText, "Packet size: 68 "));
  close(udpB);
}

// A burst of full-size datagrams many times larger than a small kernel
// buffer (1 MiB), arriving while no report is made: the spool behind the
// helper takes it, in memory and then in its file, and every datagram is
// reported, in order, nothing dropped. The datagrams go in groups that fit
// the kernel's buffer, each once the one before has reached the spool, so
// that the test does not depend on how fast the machine is.
TEST_F(LiveCapture, FullSizeBurstLargerThanTheKernelBufferIsKept) {
  constexpr int kBurst = 15000;  // 22 MB, more than the spool keeps in memory
  constexpr int kGroup = 250;    // some 400 KB of the kernel's buffer
  constexpr int kMarkerPayload = 3;
  const auto& a = net_->addressA();
  const auto& b = net_->addressB();
  CaptureRun run(a);
  int udpA = -1, udpB = -1;
  net_->InA([&] { udpA = BoundUdp(a, 5003); });
  net_->InB([&] { udpB = BoundUdp(b, 5002); });
  ASSERT_GE(udpA, 0);
  ASSERT_GE(udpB, 0);
  const int big = 64 << 20;  // the receiving socket drops nothing either
  setsockopt(udpA, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  struct Closer {
    int a, b;
    ~Closer() {
      close(a);
      close(b);
    }
  } closer{udpA, udpB};

  HelperSource::Options options;
  options.capture.bufferKiB = 1024;
  options.onReady = [this](const std::string&) { ready_.store(true); };
  HelperSource* raw = nullptr;
  net_->InA([&] {
    auto source = std::make_unique<HelperSource>(std::move(options));
    raw = source.get();
    run.Start(std::move(source));
  });
  ASSERT_TRUE(run.ServeUntil([&] { return ready_.load() || run.ended; }, 10s));
  ASSERT_FALSE(run.ended) << (run.reports.empty() ? "" : run.reports[0].FPacketText);

  // One datagram first, answered by nothing but its arrival: the address of
  // A is known from then on, so no datagram waits for it.
  ASSERT_TRUE(SendUdp(udpB, a, 5003, 100));
  ASSERT_EQ(ReceiveSize(udpA), 100);
  std::vector<int> sent{128};
  const auto spooled = [&](std::size_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (raw->SpoolCounts().taken < frames) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  };
  for (int sentCount = 0; sentCount < kBurst;) {
    ASSERT_TRUE(spooled(sent.size()));
    for (int i = 0; i < kGroup; ++i, ++sentCount) {
      ASSERT_TRUE(SendUdp(udpB, a, 5003, 1472));
      sent.push_back(1500);
    }
  }
  ASSERT_TRUE(spooled(sent.size()));
  EXPECT_TRUE(run.reports.empty());  // nothing was reported meanwhile
  EXPECT_GT(raw->SpoolCounts().peakFileBytes, 0);

  ASSERT_TRUE(SendUdp(udpB, a, 5003, kMarkerPayload));
  sent.push_back(kMarkerPayload + 28);
  std::vector<int> sizes;
  const auto marked = [&] {
    for (std::size_t i = sizes.size(); i < run.reports.size(); ++i) {
      const auto& text = run.reports[i].FPacketText;
      const auto at = text.find("Packet size: ");
      sizes.push_back(at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 13));
    }
    return !sizes.empty() && sizes.back() == kMarkerPayload + 28;
  };
  ASSERT_TRUE(run.ServeUntil(marked, 60s));
  EXPECT_EQ(sizes, sent);
  EXPECT_EQ(raw->Dropped(), 0u);
  run.thread->Interrupt();
  ASSERT_TRUE(run.ServeUntilEnded());
}

// Live capture on the loopback interface, which carries every datagram twice
// (leaving and arriving). Addresses of the test's own in 127/8 keep other
// loopback traffic out of the counts.
class LoopbackCapture : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "live capture needs root (CI runs it as root)";
    const int id = getpid();
    const std::string net =
        "127." + std::to_string(100 + id % 100) + "." + std::to_string(id / 100 % 250) + ".";
    from_ = net + "1";
    to_ = net + "2";
    receiver_ = BoundUdp(to_, 5011);
    sender_ = BoundUdp(from_, 5010);
    ASSERT_GE(receiver_, 0);
    ASSERT_GE(sender_, 0);
    const int big = 64 << 20;  // keeps a burst, so no datagram meets a full socket
    setsockopt(receiver_, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  }
  void TearDown() override {
    if (receiver_ >= 0) close(receiver_);
    if (sender_ >= 0) close(sender_);
  }

  // Starts a capture (on "lo" by name, or on the interface of from_) and
  // waits until it is ready, serving hand-offs meanwhile.
  void Start(CaptureRun& run) {
    HelperSource::Options options;
    if (GetParam()) options.interfaceName = "lo";
    options.onReady = [this](const std::string& name) {
      readyOn_ = name;
      ready_.store(true);
    };
    run.Start(std::make_unique<HelperSource>(std::move(options)));
    ASSERT_TRUE(run.ServeUntil([&] { return ready_.load() || run.ended; }, 10s));
    ASSERT_FALSE(run.ended) << (run.reports.empty() ? "" : run.reports[0].FPacketText);
    EXPECT_EQ(readyOn_, "lo");
  }

  // Sends the marker, a datagram of a size no other has here, and serves the
  // capture until it is reported: reports come in order, so every datagram
  // sent before it is in, and a copy that came twice would be too.
  bool SendMarkerAndWait(CaptureRun& run, std::chrono::milliseconds limit) {
    if (!SendUdp(sender_, to_, 5011, kMarkerPayload)) return false;
    return run.ServeUntil(
        [&] { return !OurSizes(run).empty() && OurSizes(run).back() == kMarkerPayload + 28; },
        limit);
  }
  static constexpr int kMarkerPayload = 3;

  // The sizes of the reports of datagrams from from_ to to_, in order.
  const std::vector<int>& OurSizes(const CaptureRun& run) {
    for (; scanned_ < run.reports.size(); ++scanned_) {
      const auto& r = run.reports[scanned_];
      if (TrimControls(r.FSourceIP) != from_ || TrimControls(r.FDestIP) != to_) continue;
      const auto at = r.FPacketText.find("Packet size: ");
      ours_.push_back(at == std::string::npos ? -1 : std::atoi(r.FPacketText.c_str() + at + 13));
    }
    return ours_;
  }

  std::string from_, to_;
  int sender_ = -1, receiver_ = -1;
  std::atomic<bool> ready_{false};
  std::string readyOn_;
  std::vector<int> ours_;
  std::size_t scanned_ = 0;
};

// Each datagram once, whole, in order: the first one after the capture is
// ready, and the largest an IPv4 datagram can be.
TEST_P(LoopbackCapture, EveryDatagramOnceAndWhole) {
  CaptureRun run(GetParam() ? "" : from_);
  Start(run);
  std::vector<int> sent;
  for (const int payload : {30, 65507, 1, 1472, 8000, 65506, 100}) {
    ASSERT_TRUE(SendUdp(sender_, to_, 5011, payload));
    sent.push_back(payload + 28);
  }
  ASSERT_TRUE(SendMarkerAndWait(run, 10s));
  sent.push_back(kMarkerPayload + 28);
  EXPECT_EQ(OurSizes(run), sent);
  for (const auto& r : run.reports) {
    if (TrimControls(r.FSourceIP) != from_ || !Contains(r.FPacketText, "Packet size: 65535 "))
      continue;
    // The dump reaches the last byte: 4095 lines of 16 bytes and one of 15.
    EXPECT_TRUE(Contains(r.FPacketText, "\r\n040950 ")) << r.FPacketText.size();
    EXPECT_FALSE(Contains(r.FPacketText, "\r\n040960 "));
  }
}

// A burst arriving while the capture thread waits for its hand-off is kept by
// the kernel and reported whole, nothing dropped.
TEST_P(LoopbackCapture, BurstIsKept) {
  CaptureRun run(GetParam() ? "" : from_);
  Start(run);
  constexpr int kBurst = 20000;
  std::vector<int> sent;
  for (int i = 0; i < kBurst; ++i) {
    ASSERT_TRUE(SendUdp(sender_, to_, 5011, 64 + i % 7));
    sent.push_back(92 + i % 7);
  }
  ASSERT_TRUE(SendMarkerAndWait(run, 30s));
  sent.push_back(kMarkerPayload + 28);
  EXPECT_EQ(OurSizes(run), sent);
}

INSTANTIATE_TEST_SUITE_P(ByNameAndByAddress, LoopbackCapture, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "lo" : "address127"; });

// An interface name that does not exist is refused with a clear report.
TEST_F(LiveCapture, UnknownInterfaceName) {
  CaptureRun run("");
  HelperSource::Options options;
  options.interfaceName = "tvl-nosuch0";
  run.Start(std::make_unique<HelperSource>(std::move(options)));
  ASSERT_TRUE(run.ServeUntilEnded());
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.reports[0].FPacketText, ErrorReport(SystemErrorDescription(ENODEV)));
}

// Without the right to capture (user nobody, a helper without capabilities):
// one error report with the description of EPERM, nothing else.
TEST(LiveCaptureRights, NoRightGivesOneErrorReport) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to become user nobody";
  testing::HelperCopy copy(TARVELIN_CAPTURE_HELPER_PATH, /*capable=*/false);
  ASSERT_TRUE(copy.ok());
  HelperSource::Options options;
  options.helperPath = copy.helper();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    int status = 0;
    {
      CaptureRun run("127.0.0.1", 77);
      run.Start(std::make_unique<HelperSource>(options));
      if (!run.ServeUntilEnded())
        status = 11;
      else if (run.reports.size() != 1)
        status = 12;
      else if (run.reports[0].FPacketText != ErrorReport(SystemErrorDescription(EPERM))) {
        std::cerr << run.reports[0].FPacketText << "\n";
        status = 13;
      } else if (run.shared.FPacketCount.load() != 77) {
        status = 14;
      }
    }
    if (status == 0 && TSnifferThread::LiveCount() != 0) status = 15;
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not become nobody, 11: no end, "
                                       "12: not one report, 13: wrong text, 14: number moved, "
                                       "15: thread left";
}

}  // namespace
}  // namespace tarvelin
