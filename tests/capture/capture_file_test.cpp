// SPDX-License-Identifier: GPL-2.0-or-later
// Capture files read through CaptureFile: what a refused file leaves behind.
#include "capture/capture_file.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/pcap_format.h"
#include "core/report.h"
#include "platform/translation.h"
#include "support/datagram.h"
#include "support/pcap_writer.h"
#include "support/pcapng_writer.h"

namespace tarvelin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An IPv4 datagram of `size` bytes from 10.0.0.`source`.
Bytes Datagram(std::uint8_t source, std::size_t size) {
  Bytes d(size, 0x5A);
  const std::uint8_t header[20] = {0x45, 0,  0,    static_cast<std::uint8_t>(size),
                                   0,    1,  0x40, 0,
                                   64,   17, 0,    0,
                                   10,   0,  0,    source,
                                   10,   0,  0,    99};
  std::copy(std::begin(header), std::end(header), d.begin());
  return d;
}

Bytes Ethernet(const Bytes& payload) { return test::EthernetFrame(payload); }

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count - 1;  // the directory's own
}

class CaptureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramLanguage(Language::kEnglish);  // the descriptions read below
    char pattern[] = "/tmp/tarvelin-capture-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const auto& name : created_) unlink(name.c_str());
    rmdir(dir_.c_str());
  }
  std::string Path(const std::string& name) {
    created_.push_back(dir_ + "/" + name);
    return created_.back();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string dir_;
  std::vector<std::string> created_;
};

// Every way a file is refused at opening gives its descriptor back.
TEST_F(CaptureFileTest, RefusedFilesLeaveNoDescriptorOpen) {
  const std::string wifi = Path("wifi.pcap");
  test::PcapWriter(wifi, 105).Frame(std::vector<std::uint8_t>(40, 0));
  const std::vector<std::string> refused = {
      Write("notes.txt", "these are not packets\n"),                    // unknown format
      Write("empty.pcap", ""),                                          // no header at all
      Write("short.pcap", std::string("\xD4\xC3\xB2\xA1\x02\x00", 6)),  // header cut short
      Write("ng.pcapng", std::string("\x0A\x0D\x0D\x0A\x1C\x00\x00\x00", 8)),
      wifi,  // read, then refused for its link type
  };
  for (const auto& path : refused) {
    SCOPED_TRACE(path);
    const int before = OpenDescriptors();
    for (int i = 0; i < 100; ++i) {
      CaptureFile file;
      ASSERT_TRUE(file.Open(path).has_value());
    }
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// What is wrong with a header is told from the file's bytes and what the
// system says, also where libpcap's words would mislead: a pcap magic number
// alone is a header cut short (libpcap: "only got 0" bytes of it), a file the
// system sizes at 0 bytes may hold some, and a read may fail.
TEST_F(CaptureFileTest, RefusedHeadersAreToldFromWhatTheReadsMet) {
  const std::string sectionOnly = Path("section.pcapng");
  { test::PcapngWriter pcapng(sectionOnly); }
  const std::string interfaceCut = Path("interface.pcapng");
  { test::PcapngWriter(interfaceCut).Interface(1); }
  std::filesystem::resize_file(interfaceCut, std::filesystem::file_size(interfaceCut) - 3);
  std::string archaic = PcapFileHeader(65535, 1);
  archaic[4] = 1;  // version 1.4
  const std::string cutShort = "the file is cut short inside its capture file header";
  const std::string damaged = "the capture file's header is damaged or of a version not supported";
  const std::string notCapture = "not a pcap or pcapng capture file";
  const struct {
    const char* what;
    std::string path;
    std::string told;
    int code;
  } cases[] = {
      {"a pcap magic number alone", Write("magic.pcap", std::string("\xD4\xC3\xB2\xA1", 4)),
       cutShort, 0},
      {"two bytes", Write("two.txt", "ab"), cutShort, 0},
      {"a pcapng section without an interface", sectionOnly, damaged, 0},
      {"a pcapng interface cut short", interfaceCut, cutShort, 0},
      {"pcapng's block type without its byte-order magic",
       Write("ng.pcapng", std::string("\x0A\x0D\x0D\x0A\x1C\x00\x00\x00", 8)), notCapture, 0},
      {"an archaic pcap version", Write("archaic.pcap", archaic), damaged, 0},
      {"text in a file the system sizes at 0 bytes", "/proc/self/status", notCapture, 0},
      {"a read the system refuses", "/proc/self/mem",
       "cannot read the capture file: Input/output error", EIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureFile file;
    const auto error = file.Open(c.path);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description, c.path + ": " + c.told);
    EXPECT_EQ(error->code, c.code);
  }
}

// The source gives, with each datagram, the frame it came in: the bytes as
// captured, the time stamp, the length on the wire; frames without IPv4 are
// passed over. A file read to its end without a datagram says so.
TEST_F(CaptureFileTest, EachDatagramComesWithItsFrame) {
  const std::string path = Path("cut.pcap");
  {
    test::PcapWriter pcap(path, 1, /*snapLength=*/64);
    pcap.Frame(Ethernet(Datagram(1, 100)));  // kept: 64 of 114 bytes
    Bytes arp = Ethernet(Bytes(28, 1));
    arp[12] = 0x08;
    arp[13] = 0x06;
    pcap.Frame(arp);
    pcap.Frame(Ethernet(Datagram(2, 40)));
  }
  CaptureFileSource source(path);
  ASSERT_FALSE(source.Open("").has_value());
  EXPECT_FALSE(source.LastFrame().has_value());
  auto buffer = std::make_unique<ReceiveBuffer>();
  struct Seen {
    Bytes bytes;
    std::int64_t seconds;
    std::uint32_t microseconds, originalLength;
    int linkType;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  while (source.Receive(*buffer) != DatagramSource::kEndOfSource) {
    const auto frame = source.LastFrame();
    ASSERT_TRUE(frame.has_value());
    seen.push_back({Bytes(frame->bytes.begin(), frame->bytes.end()), frame->seconds,
                    frame->microseconds, frame->originalLength, frame->linkType});
  }
  EXPECT_FALSE(source.EndFailure().has_value());
  const Bytes first = Ethernet(Datagram(1, 100));
  EXPECT_EQ(seen,
            (std::vector<Seen>{{Bytes(first.begin(), first.begin() + 64), 1700000000, 0, 114, 1},
                               {Ethernet(Datagram(2, 40)), 1700000002, 0, 54, 1}}));

  const std::string arpOnly = Path("arp.pcap");
  test::PcapWriter(arpOnly, 1).Frame(Bytes(60, 0xFF));  // broadcast, no IPv4 ethertype
  CaptureFileSource noDatagram(arpOnly);
  ASSERT_FALSE(noDatagram.Open("").has_value());
  EXPECT_EQ(noDatagram.Receive(*buffer), DatagramSource::kEndOfSource);
  ASSERT_TRUE(noDatagram.EndFailure().has_value());
  EXPECT_EQ(noDatagram.EndFailure()->description,
            arpOnly + ": the file holds no IPv4 or IPv6 datagram");
}

// Where only files are read, a pipe is refused at once: its reading could
// wait for ever. A file and a folder are still tried, and fail as ever.
TEST_F(CaptureFileTest, OnlyFilesRefusesPipesBeforeOpeningThem) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("-")}) {
    CaptureFile file;
    const auto error = file.Open(path, /*filesOnly=*/true);
    ASSERT_TRUE(error.has_value()) << path;
    EXPECT_EQ(error->description,
              path + ": not a file but a pipe or a device, which is not read here");
  }
  CaptureFile folder;
  const auto error = folder.Open(dir_, /*filesOnly=*/true);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->description, dir_ + ": is a folder, not a capture file");
}

// A pcapng file whose interfaces differ in link type (libpcap refuses it):
// every frame comes under its own interface's link type, also after an
// interface described once frames have been read.
class MixedLinkTypes : public CaptureFileTest {
 protected:
  void SetUp() override {
    CaptureFileTest::SetUp();
    path_ = Path("mixed.pcapng");
    test::PcapngWriter pcapng(path_);
    const int ethernet = pcapng.Interface(1);
    pcapng.Frame(ethernet, frames_[0].second);
    const int ipv4 = pcapng.Interface(228);
    const int wifi = pcapng.Interface(105);
    const int raw = pcapng.Interface(101);
    pcapng.Frame(ipv4, frames_[1].second);
    pcapng.Frame(wifi, frames_[2].second);
    pcapng.Frame(ethernet, frames_[3].second);
    pcapng.Frame(raw, frames_[4].second);
  }

  std::string path_;
  // Link type as read (-1: not one StripLinkLayer knows), and the frame.
  const std::vector<std::pair<int, Bytes>> frames_ = {{1, Ethernet(Datagram(1, 60))},
                                                      {228, Datagram(2, 48)},
                                                      {-1, Bytes(40, 0x88)},
                                                      {1, Ethernet(Datagram(3, 100))},
                                                      {101, Datagram(4, 30)}};
};

TEST_F(MixedLinkTypes, EveryFrameUnderItsOwnInterfacesLinkType) {
  CaptureFile file;
  ASSERT_FALSE(file.Open(path_).has_value());
  std::span<const std::uint8_t> frame;
  std::vector<std::pair<int, Bytes>> read;
  CaptureFile::Next next;
  std::vector<std::uint32_t> microseconds;
  while ((next = file.NextFrame(frame)) == CaptureFile::Next::kFrame) {
    read.emplace_back(file.LinkType(), Bytes(frame.begin(), frame.end()));
    // The same time stamps whether libpcap (the first frame) or libwiretap read them.
    EXPECT_EQ(file.LastFrame().seconds, 1688851560);
    EXPECT_EQ(file.LastFrame().originalLength, frame.size());
    microseconds.push_back(file.LastFrame().microseconds);
  }
  EXPECT_EQ(next, CaptureFile::Next::kEnd) << file.Error();
  EXPECT_EQ(read, frames_);
  EXPECT_EQ(microseconds, (std::vector<std::uint32_t>{263936, 263937, 263938, 263939, 263940}));

  // The datagrams, in file order; the wireless frame is passed over.
  CaptureFileSource source(path_);
  ASSERT_FALSE(source.Open("").has_value());
  std::vector<Bytes> datagrams;
  auto buffer = std::make_unique<ReceiveBuffer>();
  for (int n; (n = source.Receive(*buffer)) != DatagramSource::kEndOfSource;) {
    datagrams.emplace_back(buffer->begin(), buffer->begin() + n);
  }
  EXPECT_EQ(source.ReadError(), "");
  EXPECT_EQ(datagrams, (std::vector<Bytes>{Datagram(1, 60), Datagram(2, 48), Datagram(3, 100),
                                           Datagram(4, 30)}));
}

// libpcap stops at any interface it will not take with the first: one of
// another snap length, raw IP once more (which it compares as another link
// type), or one described after many frames. libwiretap reads them all on.
TEST_F(CaptureFileTest, InterfacesLibpcapStopsAtAreReadOn) {
  struct Interface {
    std::uint16_t linkType;
    std::uint32_t snapLength;
  };
  const struct {
    const char* what;
    Interface first, second;
    int framesBefore;  // on the first interface, before the second is described
  } cases[] = {
      {"another snap length", {1, 65535}, {1, 1500}, 1},
      {"raw IP twice", {101, 65535}, {101, 65535}, 1},
      {"after many frames", {1, 65535}, {228, 65535}, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path(std::string(c.what) + ".pcapng");
    std::vector<Bytes> written;
    {
      test::PcapngWriter pcapng(path);
      auto frameFor = [](const Interface& i, std::uint8_t n) {
        const Bytes datagram = Datagram(n, 1000);
        return i.linkType == 1 ? Ethernet(datagram) : datagram;
      };
      const int first = pcapng.Interface(c.first.linkType, c.first.snapLength);
      for (int i = 0; i < c.framesBefore; ++i) {
        written.push_back(frameFor(c.first, static_cast<std::uint8_t>(i)));
        pcapng.Frame(first, written.back());
      }
      const int second = pcapng.Interface(c.second.linkType, c.second.snapLength);
      written.push_back(frameFor(c.second, 1));
      pcapng.Frame(second, written.back());
      written.push_back(frameFor(c.first, 2));
      pcapng.Frame(first, written.back());
    }
    CaptureFile file;
    ASSERT_FALSE(file.Open(path).has_value());
    std::span<const std::uint8_t> frame;
    std::vector<Bytes> read;
    CaptureFile::Next next;
    while ((next = file.NextFrame(frame)) == CaptureFile::Next::kFrame) {
      read.emplace_back(frame.begin(), frame.end());
    }
    EXPECT_EQ(next, CaptureFile::Next::kEnd) << file.Error();
    EXPECT_EQ(read, written);
  }
}

TEST_F(MixedLinkTypes, CutShortAfterTheFramesReadWhole) {
  std::ifstream in(path_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = Write("cut.pcapng", bytes.substr(0, bytes.size() - 20));
  CaptureFile file;
  ASSERT_FALSE(file.Open(cut).has_value());
  std::span<const std::uint8_t> frame;
  int frames = 0;
  CaptureFile::Next next;
  while ((next = file.NextFrame(frame)) == CaptureFile::Next::kFrame) ++frames;
  EXPECT_EQ(next, CaptureFile::Next::kError);
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(file.Error(), cut + ": the capture file is cut short inside frame 5");
}

}  // namespace
}  // namespace tarvelin
