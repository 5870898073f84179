// Capture files read through CaptureFile: what a refused file leaves behind.
#include "platform/capture_file.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/report.h"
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

Bytes Ethernet(const Bytes& payload) {
  Bytes frame = {2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 0x08, 0x00};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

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
  while ((next = file.NextFrame(frame)) == CaptureFile::Next::kFrame) {
    read.emplace_back(file.LinkType(), Bytes(frame.begin(), frame.end()));
  }
  EXPECT_EQ(next, CaptureFile::Next::kEnd) << file.Error();
  EXPECT_EQ(read, frames_);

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
  EXPECT_EQ(file.Error().rfind(cut + ": the capture file is cut short (", 0), 0u) << file.Error();
}

}  // namespace
}  // namespace tarvelin
