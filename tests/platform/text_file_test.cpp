// The packet log's file: rights, odd files in its place, links, and a write
// that the system refuses; a saved capture under the same refusal.
#include "platform/text_file.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include "platform/capture_file.h"
#include "platform/pcap_file_writer.h"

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
  TextFile created;
  ASSERT_EQ(created.Rewrite(log_), 0);
  EXPECT_EQ(Mode(log_), 0600u);
  created.Close();

  Put(log_, "an earlier run's entries", 0644);
  TextFile existing;
  ASSERT_EQ(existing.Rewrite(log_), 0);
  EXPECT_EQ(Mode(log_), 0600u);
  EXPECT_EQ(Contents(log_), "") << "emptied";
  ASSERT_EQ(existing.Write("\r\n12:00:00\r\nentry"), 0);
  ASSERT_EQ(existing.Close(), 0);
  EXPECT_EQ(Contents(log_), "\r\n12:00:00\r\nentry");
}

TEST_F(LogFile, DirectoryFifoAndDeviceAreRefusedUntouched) {
  fs::create_directory(log_);
  TextFile file;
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
  TextFile file;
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
  TextFile file;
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
  TextFile file;
  ASSERT_EQ(file.Rewrite(log_), 0);
  int error = 0;
  {
    SizeLimit limit(200 * 1024);
    for (int i = 0; i < 400 && error == 0; ++i) error = file.Write(entry);
    if (error == 0) error = file.Flush();
  }
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(file.writeError(), EFBIG);
  EXPECT_EQ(file.Write(entry), EFBIG) << "nothing more is written";
  file.Close();
  const std::string written = Contents(log_);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.size() % entry.size(), 0u) << written.size() << " bytes";
  EXPECT_LE(written.size(), 200u * 1024);
  EXPECT_GT(written.size(), 200u * 1024 - entry.size());
}

// A capture saved to a file that the system stops taking: the failure is
// told, and the file reads back as whole frames without an error.
TEST_F(LogFile, RefusedWriteLeavesASavedCaptureOfWholeFrames) {
  const fs::path saved = dir_ / "saved.pcap";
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
  while ((next = file.NextFrame(frame)) == CaptureFile::Next::kFrame) ++frames;
  EXPECT_EQ(next, CaptureFile::Next::kEnd) << file.Error();
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, written);
  EXPECT_EQ(fs::file_size(saved), 24 + frames * (16 + sizeof datagram));
}

}  // namespace
}  // namespace tarvelin
