// SPDX-License-Identifier: GPL-2.0-or-later
// The report loop that the capture thread and tarvelin-cli's file reading
// share: one numbering across sources, frames handed on as the source keeps
// them, and how the loop ends.
#include "engine/report_loop.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "capture/capture_file.h"
#include "support/datagram.h"
#include "support/pcap_writer.h"
#include "support/scripted_source.h"

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> UdpDatagram(std::size_t length) {
  return test::BuildDatagram({.size = length, .sourcePort = 1000, .destPort = 2000});
}

// What a loop handed on; it goes on while GoOn() has been asked at most
// `goOnLimit` times, or as long as the source gives.
struct Recorder : ReportHandOff {
  std::vector<std::int32_t> numbers;  // each report's Packet ID
  std::vector<std::optional<std::vector<std::uint8_t>>> frames;
  std::vector<int> unreported;  // lengths of the datagrams without a report
  int goOnLimit = -1;
  bool refuseReceived = false;
  int goOnAsked = 0;

  bool GoOn() override { return ++goOnAsked <= goOnLimit || goOnLimit < 0; }
  bool UseReceived() override { return !refuseReceived; }
  void Unreported(const ReceiveBuffer&, int length) override { unreported.push_back(length); }
  void Report(const ReportTexts& texts, const CapturedFrame* frame, std::uint16_t) override {
    const auto at = texts.FPacketText.find("Packet ID: ");
    EXPECT_NE(at, std::string::npos) << texts.FPacketText;
    numbers.push_back(static_cast<std::int32_t>(std::stol(texts.FPacketText.substr(at + 11))));
    if (frame == nullptr) {
      frames.emplace_back();
    } else {
      frames.emplace_back(std::vector<std::uint8_t>(frame->bytes.begin(), frame->bytes.end()));
    }
  }
};

// A source that keeps no frames: one datagram, then its end.
class FramelessSource : public DatagramSource {
 public:
  std::optional<SourceError> Open(const std::string&) override { return std::nullopt; }
  int Receive(ReceiveBuffer& buffer) override {
    if (given_) return kEndOfSource;
    given_ = true;
    const auto datagram = UdpDatagram(28);
    std::copy(datagram.begin(), datagram.end(), buffer.begin());
    return static_cast<int>(datagram.size());
  }
  void Interrupt() override {}
  void Close() override {}

 private:
  bool given_ = false;
};

class ReportLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tarvelin-report-loop-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// A capture file, then a live source (scripted here), then a source without
// frames, read by loops sharing one count as the window's captures do: the
// numbers run on from one to the next and wrap around in 32 bits; a datagram
// of 20 bytes or less gets none. Each report comes with its own frame, or
// none where the source keeps none.
TEST_F(ReportLoopTest, NumbersRunOnAcrossSourcesThroughOneCount) {
  const std::string path = dir_ / "three.pcap";
  const auto first = test::EthernetFrame(UdpDatagram(28));
  const auto third = test::EthernetFrame(UdpDatagram(31));
  {
    test::PcapWriter writer(path, 1);
    ASSERT_TRUE(writer.ok());
    writer.Frame(first);
    writer.Frame(test::EthernetFrame(std::vector<std::uint8_t>(20, 0x45)));  // no number
    writer.Frame(third);
  }
  std::atomic<std::int32_t> count{INT32_MAX - 1};
  Recorder seen;
  ReportTexts texts;

  CaptureFileSource file(path);
  ASSERT_FALSE(file.Open(""));
  const ReportLoop::End fileEnd = ReportLoop(count).Run(file, texts, seen);
  file.Close();
  EXPECT_TRUE(fileEnd.sourceEnded);
  EXPECT_FALSE(fileEnd.failure);

  auto script = std::make_shared<DatagramScript>();
  script->SetBlocking(false);
  script->Push(UdpDatagram(40));
  ScriptedSource live(script);
  ASSERT_FALSE(live.Open(""));
  ReportLoop(count).Run(live, texts, seen);
  live.Close();

  FramelessSource frameless;
  ReportLoop(count).Run(frameless, texts, seen);

  EXPECT_EQ(seen.numbers,
            (std::vector<std::int32_t>{INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MIN + 2}));
  EXPECT_EQ(count.load(), INT32_MIN + 2);
  EXPECT_EQ(seen.unreported, std::vector<int>{20});
  ASSERT_EQ(seen.frames.size(), 4u);
  EXPECT_EQ(seen.frames[0], first);
  EXPECT_EQ(seen.frames[1], third);
  EXPECT_EQ(seen.frames[2], UdpDatagram(40));
  EXPECT_EQ(seen.frames[3], std::nullopt);

  // A loop of its own numbers from 1.
  FramelessSource again;
  Recorder alone;
  ReportLoop().Run(again, texts, alone);
  EXPECT_EQ(alone.numbers, std::vector<std::int32_t>{1});
}

// How a loop ends: a source that ends by a failure says why only when the
// hand-off still wants more as it ends (a stop asked for meanwhile, as
// Ctrl-C breaks off a read, is no failure); a stop asked for, or a received
// datagram the hand-off refuses (a filter that failed), ends it with no
// report more.
TEST_F(ReportLoopTest, EndsAsTheSourceOrTheHandOffSays) {
  struct Case {
    const char* name;
    int goOnLimit;  // -1: always
    bool refuseReceived;
    bool sourceEnded;
    bool failureTold;
    std::size_t reports;
  };
  const Case cases[] = {
      {"source ends by a failure", -1, false, true, true, 2},
      {"stop asked as the source ends", 3, false, false, false, 2},
      {"stop asked before the end", 1, false, false, false, 1},
      {"received datagram refused", -1, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<DatagramScript>();
    script->SetBlocking(false);
    script->Push(UdpDatagram(28));
    script->Push(UdpDatagram(29));
    script->PushEndByFailure({5, "cut short"});
    ScriptedSource source(script);
    ASSERT_FALSE(source.Open(""));
    Recorder seen;
    seen.goOnLimit = c.goOnLimit;
    seen.refuseReceived = c.refuseReceived;
    ReportTexts texts;
    const ReportLoop::End end = ReportLoop().Run(source, texts, seen);
    source.Close();
    EXPECT_EQ(end.sourceEnded, c.sourceEnded);
    EXPECT_EQ(end.failure.value_or(SourceError{}).description, c.failureTold ? "cut short" : "");
    EXPECT_EQ(seen.numbers.size(), c.reports);
  }
}

// With a traffic counter the loop counts every datagram received, those too
// short for a report too, at its frame's capture time (the moment it came, for
// a source without frames), and hands on the same reports as without one.
TEST_F(ReportLoopTest, CountsEveryDatagramReceivedWhenAsked) {
  auto script = std::make_shared<DatagramScript>();
  script->SetBlocking(false);
  script->Push(UdpDatagram(28));                                              // 1,700,000,000 s
  script->Push(test::BuildDatagram({.size = 20, .transportHeader = false}));  // + 1 s: no report
  script->PushFailure();                                                      // not counted
  script->Push(UdpDatagram(40));                                              // + 3 s
  ScriptedSource source(script);
  ASSERT_FALSE(source.Open(""));
  TrafficCounter counter;
  ReportLoop loop;
  loop.CountTraffic(&counter);
  Recorder seen;
  ReportTexts texts;
  loop.Run(source, texts, seen);
  source.Close();
  EXPECT_EQ(seen.numbers, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(seen.unreported, std::vector<int>{20});

  const TrafficStats stats = counter.Snapshot();
  EXPECT_EQ(stats.Total().datagrams, 3u);
  EXPECT_EQ(stats.Total().bytes, 28u + 20u + 40u);
  const auto buckets = stats.Buckets();
  ASSERT_EQ(buckets.size(), 4u);
  EXPECT_EQ(buckets.front().start, 1700000000);
  const auto udp = static_cast<std::size_t>(TrafficProtocol::kUdp);
  EXPECT_EQ(buckets[0].protocols[udp].datagrams, 1u);
  EXPECT_EQ(buckets[1].protocols[udp].datagrams, 1u);
  EXPECT_EQ(buckets[2].protocols[udp].datagrams, 0u);
  EXPECT_EQ(buckets[3].protocols[udp].datagrams, 1u);

  const auto before = std::chrono::system_clock::now();
  FramelessSource frameless;
  counter.Clear();
  loop.Run(frameless, texts, seen);
  const auto after = std::chrono::system_clock::now();
  const auto hosts = counter.Snapshot().Hosts({}, 10);
  ASSERT_EQ(hosts.rows.size(), 2u);
  const auto seenAt = std::chrono::system_clock::time_point(
      std::chrono::microseconds(hosts.rows[0].tally.firstSeen));
  EXPECT_LE(std::chrono::floor<std::chrono::microseconds>(before), seenAt);
  EXPECT_GE(after, seenAt);
}

}  // namespace
}  // namespace tarvelin
