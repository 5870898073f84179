// SPDX-License-Identifier: GPL-2.0-or-later
// The packet log's file: rights, odd files in its place, links, and a write
// that the system refuses; a saved capture under the same refusal, and one
// saved whole or not at all.
#include "platform/output_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include "capture/capture_file.h"
#include "capture/pcap_file_writer.h"
#include "core/link_layer.h"
#include "core/pcap_format.h"

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

unsigned Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tarvelin-text-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = dir_ / "KVR.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Put(const fs::path& path, const std::string& text, unsigned mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  fs::path dir_;
  fs::path log_;
};

TEST_F(LogFile, PrivateWhetherNewOrAlreadyThere) {
  ::umask(022);
  OutputFile created;
  ASSERT_EQ(created.Rewrite(log_), 0);
  EXPECT_EQ(Mode(log_), 0600u);
  created.Close();

  Put(log_, "an earlier run's entries", 0644);
  OutputFile existing;
  ASSERT_EQ(existing.Rewrite(log_), 0);
  EXPECT_EQ(Mode(log_), 0600u);
  EXPECT_EQ(Contents(log_), "") << "emptied";
  ASSERT_EQ(existing.Write("\r\n12:00:00\r\nentry"), 0);
  ASSERT_EQ(existing.Close(), 0);
  EXPECT_EQ(Contents(log_), "\r\n12:00:00\r\nentry");
}

TEST_F(LogFile, DirectoryFifoAndDeviceAreRefusedUntouched) {
  fs::create_directory(log_);
  OutputFile file;
  EXPECT_EQ(file.Rewrite(log_), EACCES);
  EXPECT_FALSE(file.IsOpen());
  fs::remove(log_);

  // A FIFO without a reader must not hold the program either.
  ASSERT_EQ(::mkfifo(log_.c_str(), 0644), 0);
  EXPECT_EQ(file.Rewrite(log_), EACCES);
  const int reader = ::open(log_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(file.Rewrite(log_), EACCES);
  ::close(reader);
  EXPECT_EQ(Mode(log_), 0644u);
  fs::remove(log_);

  fs::create_symlink("/dev/null", log_);  // a link of the user's own, to a device
  EXPECT_EQ(file.Rewrite(log_), EACCES);
  EXPECT_FALSE(file.IsOpen());
  if (::geteuid() == 0) {
    fs::remove(log_);
    ASSERT_EQ(::mknod(log_.c_str(), S_IFCHR | 0644, ::makedev(1, 7)), 0);  // /dev/full
    EXPECT_EQ(file.Rewrite(log_), EACCES);
    EXPECT_EQ(Mode(log_), 0644u);
  }
}

TEST_F(LogFile, LinksOfTheUserAreFollowedOthersRefused) {
  const fs::path target = dir_ / "elsewhere.log";
  Put(target, "old", 0644);
  fs::create_symlink("elsewhere.log", log_);  // relative, the user's own
  OutputFile file;
  ASSERT_EQ(file.Rewrite(log_), 0);
  ASSERT_EQ(file.Write("entry"), 0);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(Contents(target), "entry");
  EXPECT_EQ(Mode(target), 0600u);

  // A dangling link of the user's makes its target.
  fs::remove(log_);
  fs::create_symlink(dir_ / "new.log", log_);
  ASSERT_EQ(file.Rewrite(log_), 0);
  file.Close();
  EXPECT_TRUE(fs::is_regular_file(dir_ / "new.log"));

  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
  // A link that another user planted leads nowhere, even to a file of theirs.
  Put(target, "someone else's file", 0644);
  fs::remove(log_);
  fs::create_symlink(target, log_);
  ASSERT_EQ(::lchown(log_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(file.Rewrite(log_), EACCES);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Contents(target), "someone else's file");
  EXPECT_EQ(Mode(target), 0644u);
}

TEST_F(LogFile, MissingFolderOnThePath) {
  OutputFile file;
  EXPECT_EQ(file.Rewrite(dir_ / "missing" / "KVR.log"), ENOENT);
  Put(dir_ / "plain", "", 0644);
  EXPECT_EQ(file.Rewrite(dir_ / "plain" / "KVR.log"), ENOTDIR);
}

// The file may grow to `limit` bytes only, as on a full disk.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~SizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(LogFile, RefusedWriteLeavesTheFileEndingWithItsLastWholeEntry) {
  const std::string entry = "\r\n12:00:00\r\n" + std::string(997, 'x');  // 1009 bytes
  OutputFile file;
  ASSERT_EQ(file.Rewrite(log_), 0);
  int error = 0;
  {
    SizeLimit limit(200 * 1024);
    for (int i = 0; i < 400 && error == 0; ++i) error = file.Write(entry);
    if (error == 0) error = file.Flush();
  }
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(file.WriteError(), EFBIG);
  EXPECT_EQ(file.Write(entry), EFBIG) << "nothing more is written";
  file.Close();
  const std::string written = Contents(log_);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.size() % entry.size(), 0u) << written.size() << " bytes";
  EXPECT_LE(written.size(), 200u * 1024);
  EXPECT_GT(written.size(), 200u * 1024 - entry.size());
}

// A capture saved to a file that the system stops taking: the failure is
// told, and the file reads back as whole frames without an error, as pcap and
// as pcapng.
TEST_F(LogFile, RefusedWriteLeavesASavedCaptureOfWholeFrames) {
  struct Case {
    const char* name;
    std::uintmax_t header;  // bytes before the first frame
    std::uintmax_t record;  // of a frame, besides its bytes
  };
  for (const Case c : {Case{"saved.pcap", 24, 16}, Case{"saved.pcapng", 28 + 20, 32}}) {
    SCOPED_TRACE(c.name);
    const fs::path saved = dir_ / c.name;
    PcapFileWriter writer;
    ASSERT_EQ(writer.Create(saved, 101, 65535), 0);
    std::uint8_t datagram[1000] = {0x45};
    pcap_pkthdr header{};
    header.caplen = header.len = sizeof datagram;
    int error = 0;
    int written = 0;
    {
      SizeLimit limit(200 * 1024);
      for (; written < 400 && error == 0; ++written) error = writer.Write(header, datagram);
      if (error == 0) error = writer.Close();
    }
    writer.Close();
    EXPECT_EQ(error, EFBIG);

    CaptureFile file;
    ASSERT_FALSE(file.Open(saved.string()));
    std::span<const std::uint8_t> frame;
    int frames = 0;
    CaptureFile::Next next;
    while ((next = file.NextFrame(frame)) == CaptureFile::Next::kFrame) {
      EXPECT_EQ(file.LinkType(), link_type::kRaw);
      ++frames;
    }
    EXPECT_EQ(next, CaptureFile::Next::kEnd) << file.Error();
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, written);
    EXPECT_EQ(fs::file_size(saved), c.header + frames * (c.record + sizeof datagram));
  }
}

// A file the system refuses before its whole header is on the disk is no
// capture file: Close() removes it. For pcapng the header is the section
// header and the interface description both.
TEST_F(LogFile, SavedCaptureWithoutItsWholeHeaderIsRemoved) {
  struct Case {
    const char* name;
    rlim_t limit;
  };
  for (const Case c : {Case{"saved.pcap", 20}, Case{"saved.pcapng", 20},
                       Case{"saved.pcapng", 40} /* the section header would fit */}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
    const fs::path saved = dir_ / c.name;
    PcapFileWriter writer;
    int error = 0;
    {
      SizeLimit limit(c.limit);
      ASSERT_EQ(writer.Create(saved, link_type::kEthernet, 65535), 0);
      error = writer.Close();
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(fs::exists(saved));
  }
}

// Frames saved as a pcap file, and what a reader finds in it.
struct ReadBack {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::int64_t> seconds;
  std::vector<std::uint32_t> microseconds;
  std::vector<std::uint32_t> originalLengths;
  int linkType = -1;
  std::vector<int> linkTypes;          // of each frame
  std::vector<std::string> processes;  // with `processes`: those the comments name
};

ReadBack ReadPcap(const fs::path& path, bool processes = false) {
  ReadBack back;
  CaptureFile file;
  file.ReadProcesses(processes);
  EXPECT_FALSE(file.Open(path.string()).has_value()) << path;
  back.linkType = file.LinkType();
  std::span<const std::uint8_t> frame;
  CaptureFile::Next next;
  while ((next = file.NextFrame(frame)) == CaptureFile::Next::kFrame) {
    back.frames.emplace_back(frame.begin(), frame.end());
    back.seconds.push_back(file.LastFrame().seconds);
    back.microseconds.push_back(file.LastFrame().microseconds);
    back.originalLengths.push_back(file.LastFrame().originalLength);
    back.linkTypes.push_back(file.LinkType());
    back.processes.emplace_back(file.LastFrame().process);
  }
  EXPECT_EQ(next, CaptureFile::Next::kEnd) << file.Error();
  return back;
}

std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class SavedCapture : public LogFile {
 protected:
  // Ethernet frames of 1000-byte datagrams, the second cut by the capture to 500 bytes.
  void SetUp() override {
    LogFile::SetUp();
    for (int i = 0; i < 3; ++i) {
      std::vector<std::uint8_t> bytes(14 + 1000, static_cast<std::uint8_t>(i));
      bytes[12] = 0x08;
      bytes[13] = 0x00;
      bytes[14] = 0x45;
      bytes[16] = 1000 >> 8;
      bytes[17] = 1000 & 0xFF;
      if (i == 1) bytes.resize(500);
      bytes_.push_back(bytes);
    }
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      frames_.push_back({bytes_[i], link_type::kEthernet, 1700000000 + static_cast<int>(i),
                         static_cast<std::uint32_t>(250 * i), 1014});
    }
  }

  std::vector<std::vector<std::uint8_t>> bytes_;
  std::vector<CapturedFrame> frames_;
};

// The frames read back as they were captured, and the folder holds the file alone.
TEST_F(SavedCapture, ReadsBackAsCaptured) {
  const fs::path saved = dir_ / "saved.pcap";
  bool rawIp = true;
  ASSERT_EQ(SavePcapFile(saved, frames_, rawIp), 0);
  EXPECT_FALSE(rawIp);
  const ReadBack back = ReadPcap(saved);
  EXPECT_EQ(back.linkType, link_type::kEthernet);
  EXPECT_EQ(back.frames, bytes_);
  EXPECT_EQ(back.seconds, (std::vector<std::int64_t>{1700000000, 1700000001, 1700000002}));
  EXPECT_EQ(back.microseconds, (std::vector<std::uint32_t>{0, 250, 500}));
  EXPECT_EQ(back.originalLengths, (std::vector<std::uint32_t>{1014, 1014, 1014}));
  EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"saved.pcap"});
}

// Frames of several link types, which one pcap file cannot hold as they are,
// are saved as their IPv4 datagrams alone, in raw IP frames.
TEST_F(SavedCapture, SeveralLinkTypesAreSavedAsRawIp) {
  std::vector<std::uint8_t> rawDatagram(bytes_[0].begin() + 14, bytes_[0].end());
  frames_.push_back({rawDatagram, link_type::kRaw, 1700000009, 0, 1000});
  const fs::path saved = dir_ / "mixed.pcap";
  bool rawIp = false;
  ASSERT_EQ(SavePcapFile(saved, frames_, rawIp), 0);
  EXPECT_TRUE(rawIp);
  const ReadBack back = ReadPcap(saved);
  EXPECT_EQ(back.linkType, link_type::kRaw);  // 101 in the file, DLT_RAW as libpcap reads it
  ASSERT_EQ(back.frames.size(), 4u);
  EXPECT_EQ(back.frames[0], rawDatagram);
  EXPECT_EQ(back.frames[1], std::vector<std::uint8_t>(bytes_[1].begin() + 14, bytes_[1].end()));
  EXPECT_EQ(back.frames[3], rawDatagram);
  EXPECT_EQ(back.originalLengths, (std::vector<std::uint32_t>{1000, 1000, 1000, 1000}));
  EXPECT_EQ(back.seconds.back(), 1700000009);
}

// What a program prints of running `command`, and its exit status.
std::string Output(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return output;
  }
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, n);
  }
  status = ::pclose(pipe);
  return output;
}

// A name ending in .pcapng, in any case, saves pcapng: the frames as they
// are, of both link types (an interface for each), each with the program it
// carries as its comment and none where it carries none, a name of odd bytes
// as it is. Our reader, libpcap and tshark read them back.
TEST_F(SavedCapture, PcapngKeepsEveryLinkTypeAndTheProgramOfEachFrame) {
  // A program's name is any bytes but NUL and '/' (up to 15 of them).
  const std::string odd = "\x1B[2J\xFF\xC3(\n\t\\x41\xC3\xA9 (77)";
  const std::vector<std::string> programs = {"firefox-esr (4242)", odd, "", "?", "uid 1001"};
  const std::vector<std::uint8_t> raw(bytes_[0].begin() + 14, bytes_[0].end());
  frames_.push_back({raw, link_type::kRaw, 1700000009, 999999, 1000});
  frames_.push_back(frames_[0]);
  for (std::size_t i = 0; i < frames_.size(); ++i) frames_[i].process = programs[i];

  for (const char* name : {"saved.pcapng", "SAVED.PcapNG"}) {
    SCOPED_TRACE(name);
    const fs::path saved = dir_ / name;
    bool rawIp = true;
    ASSERT_EQ(SavePcapFile(saved, frames_, rawIp), 0);
    EXPECT_FALSE(rawIp);
    const ReadBack back = ReadPcap(saved, true);
    EXPECT_EQ(back.processes, programs);
    std::vector<std::uint32_t> linkTypes;  // raw IP is 101 or 12 as the reader has it
    for (const int linkType : back.linkTypes) linkTypes.push_back(FileLinkType(linkType));
    EXPECT_EQ(linkTypes, (std::vector<std::uint32_t>{1, 1, 1, 101, 1}));
    std::vector<std::vector<std::uint8_t>> expected = bytes_;
    expected.push_back(raw);
    expected.push_back(bytes_[0]);
    EXPECT_EQ(back.frames, expected);
    EXPECT_EQ(back.seconds, (std::vector<std::int64_t>{1700000000, 1700000001, 1700000002,
                                                       1700000009, 1700000000}));
    EXPECT_EQ(back.microseconds, (std::vector<std::uint32_t>{0, 250, 500, 999999, 0}));
    EXPECT_EQ(back.originalLengths, (std::vector<std::uint32_t>{1014, 1014, 1014, 1000, 1014}));
  }

  // Frames of one link type, written as a capture writes them: libpcap reads
  // them back as they were.
  const fs::path written = dir_ / "written.pcapng";
  PcapFileWriter writer;
  ASSERT_EQ(writer.Create(written, link_type::kEthernet, 262144), 0);
  for (std::size_t i = 0; i < bytes_.size(); ++i) ASSERT_EQ(writer.Write(frames_[i]), 0);
  ASSERT_EQ(writer.Close(), 0);
  char error[PCAP_ERRBUF_SIZE] = "";
  pcap_t* pcap = pcap_open_offline(written.c_str(), error);
  ASSERT_NE(pcap, nullptr) << error;
  EXPECT_EQ(pcap_datalink(pcap), link_type::kEthernet);
  EXPECT_EQ(pcap_snapshot(pcap), 262144);
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    ASSERT_EQ(pcap_next_ex(pcap, &header, &data), 1) << pcap_geterr(pcap);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + header->caplen), bytes_[i]);
    EXPECT_EQ(header->len, 1014u);
    EXPECT_EQ(header->ts.tv_sec, frames_[i].seconds);
    EXPECT_EQ(header->ts.tv_usec, static_cast<long>(frames_[i].microseconds));
  }
  EXPECT_EQ(pcap_next_ex(pcap, &header, &data), PCAP_ERROR_BREAK);
  pcap_close(pcap);

  int status = 0;
  if (Output("command -v tshark", status); status != 0) {
    GTEST_SKIP() << "tshark is not installed: its reading of the comments is not checked";
  }
  const std::string shown = Output("tshark -r '" + (dir_ / "saved.pcapng").string() +
                                       "' -T fields -e frame.comment -e frame.len 2>/dev/null",
                                   status);
  EXPECT_EQ(status, 0) << shown;
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> all;
    for (std::size_t at = 0; at < shown.size();) {
      const std::size_t end = shown.find('\n', at);
      all.push_back(shown.substr(at, end - at));
      at = end == std::string::npos ? shown.size() : end + 1;
    }
    return all;
  }();
  ASSERT_GE(lines.size(), 5u) << shown;
  EXPECT_EQ(lines[0], "process: firefox-esr (4242)\t1014");
  EXPECT_EQ(lines.back(), "process: uid 1001\t1014");
  EXPECT_EQ(lines[lines.size() - 3], "\t1014");
  EXPECT_EQ(lines[lines.size() - 2], "process: ?\t1000");
}

// A save the system refuses half way leaves the file of the chosen name as it
// was, and nothing beside it; a folder that is not there is told at once.
TEST_F(SavedCapture, WholeOrNotAtAll) {
  for (const char* name : {"saved.pcap", "saved.pcapng"}) {
    SCOPED_TRACE(name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path saved = dir_ / name;
    Put(saved, "an older file", 0644);
    std::vector<CapturedFrame> many;
    for (int i = 0; i < 400; ++i) many.push_back(frames_[0]);
    bool rawIp = false;
    int error = 0;
    {
      SizeLimit limit(200 * 1024);
      error = SavePcapFile(saved, many, rawIp);
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(Contents(saved), "an older file");
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{name});

    EXPECT_EQ(SavePcapFile(dir_ / "missing" / name, frames_, rawIp), ENOENT);
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{name});
  }
}

}  // namespace
}  // namespace tarvelin
