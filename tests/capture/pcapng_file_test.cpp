// SPDX-License-Identifier: GPL-2.0-or-later
// pcapng files as Tarvelin writes them, read back by libpcap and by tshark.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include "capture/capture_file.h"
#include "core/pcapng_format.h"
#include "engine/report_loop.h"
#include "support/datagram.h"

namespace tarvelin {
namespace {

struct Frame {
  std::vector<std::uint8_t> bytes;
  int linkType;
  std::int64_t seconds;
  std::uint32_t microseconds;
  std::uint32_t originalLength;
  std::string comment;
};

std::vector<std::uint8_t> Udp(std::size_t size) {
  test::DatagramFields f;
  f.size = size;
  return test::BuildDatagram(f);
}

// Writes `frames` as a pcapng file at `path`; whether it was written whole.
bool WriteFile(const std::string& path, const std::vector<Frame>& frames) {
  PcapngBuilder builder(262144);
  std::string out = builder.SectionHeader();
  for (const Frame& f : frames) {
    CapturedFrame frame{f.bytes, f.linkType, f.seconds, f.microseconds, f.originalLength};
    builder.AppendFrame(out, frame, f.comment);
  }
  std::ofstream file(path, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return file.good();
}

class PcapngFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvelin-pcapng-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

// libpcap reads every frame back as written: bytes, lengths and time stamps,
// whatever the padding the frame and its comment need.
TEST_F(PcapngFile, LibpcapReadsEveryFrameBack) {
  const std::vector<Frame> frames = {
      {test::EthernetFrame(Udp(28)), 1, 1700000000, 1, 42, "process: a (1)"},
      {test::EthernetFrame(Udp(29)), 1, 1700000000, 999999, 43, ""},
      {test::EthernetFrame(Udp(30)), 1, 1700000001, 0, 1500, "uid 1001"},
      {test::EthernetFrame(Udp(31)), 1, 4102444800, 123456, 45, std::string(70000, 'x')},
  };
  ASSERT_TRUE(WriteFile(path_, frames));
  char error[PCAP_ERRBUF_SIZE] = "";
  pcap_t* pcap = pcap_open_offline(path_.c_str(), error);
  ASSERT_NE(pcap, nullptr) << error;
  EXPECT_EQ(pcap_datalink(pcap), 1);
  pcap_pkthdr* header = nullptr;
  const u_char* bytes = nullptr;
  for (const Frame& f : frames) {
    ASSERT_EQ(pcap_next_ex(pcap, &header, &bytes), 1) << pcap_geterr(pcap);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + header->caplen), f.bytes);
    EXPECT_EQ(header->len, f.originalLength);
    EXPECT_EQ(header->ts.tv_sec, f.seconds);
    EXPECT_EQ(header->ts.tv_usec, static_cast<long>(f.microseconds));
  }
  EXPECT_EQ(pcap_next_ex(pcap, &header, &bytes), PCAP_ERROR_BREAK) << "no frame more";
  pcap_close(pcap);
}

// tshark shows each frame's comment, and reads frames of two link types in
// one file (an interface for each).
TEST_F(PcapngFile, TsharkShowsTheCommentsOfFramesOfEveryLinkType) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark is not installed";
  }
  ASSERT_TRUE(WriteFile(path_, {
                                   {test::EthernetFrame(Udp(28)), 1, 1700000000, 0, 42,
                                    "process: firefox-esr (4242)"},
                                   {Udp(40), 12, 1700000000, 5, 40, "uid 1001"},
                                   {test::EthernetFrame(Udp(28)), 1, 1700000001, 0, 42, ""},
                                   {Udp(41), 12, 1700000002, 0, 41, "process: ?"},
                               }));
  const std::string command =
      "tshark -r '" + path_ + "' -T fields -e frame.comment -e ip.len 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output,
            "process: firefox-esr (4242)\t28\n"
            "uid 1001\t40\n"
            "\t28\n"
            "process: ?\t41\n");
}

// The reports of a file whose frames name their programs: each with its
// Process line when asked for, none otherwise; a frame without a program's
// comment, or with another comment, has none.
TEST_F(PcapngFile, ReportsNameTheProgramsTheFileCarries) {
  ASSERT_TRUE(WriteFile(path_, {
                                   {test::EthernetFrame(Udp(28)), 1, 1700000000, 0, 42,
                                    "process: firefox-esr (4242)"},
                                   {test::EthernetFrame(Udp(29)), 1, 1700000000, 1, 43, ""},
                                   {Udp(40), 12, 1700000000, 2, 40, "process: uid 1001"},
                                   {Udp(41), 12, 1700000000, 3, 41, "a note"},
                               }));
  class Collect : public ReportHandOff {
   public:
    bool GoOn() override { return true; }
    void Report(const ReportTexts& texts, const CapturedFrame*, std::uint16_t) override {
      const std::size_t at = texts.FPacketText.find("Process        : ");
      lines.push_back(at == std::string::npos
                          ? ""
                          : texts.FPacketText.substr(at, texts.FPacketText.find('\r', at) - at));
    }
    std::vector<std::string> lines;
  };
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked);
    CaptureFileSource source(path_);
    source.ReadProcesses(true);
    ASSERT_FALSE(source.Open(""));
    ReportLoop loop;
    loop.ShowProcesses(asked);
    ReportTexts texts;
    Collect collect;
    loop.Run(source, texts, collect);
    const std::vector<std::string> expected =
        asked ? std::vector<std::string>{"Process        : firefox-esr (4242)", "",
                                         "Process        : uid 1001", ""}
              : std::vector<std::string>(4, "");
    EXPECT_EQ(collect.lines, expected);
  }
}

}  // namespace
}  // namespace tarvelin
