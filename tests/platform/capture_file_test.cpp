// Capture files read through CaptureFile: what a refused file leaves behind.
#include "platform/capture_file.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pcap_writer.h"

namespace tarvelin {
namespace {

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

}  // namespace
}  // namespace tarvelin
