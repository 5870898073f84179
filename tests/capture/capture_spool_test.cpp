// SPDX-License-Identifier: GPL-2.0-or-later
// The spool between a capture's reading thread and its reporting thread:
// frames come out whole and in order through memory and the file (a ring,
// so a block may wrap around its end), a spool without room drops and counts,
// and the file is never seen in its folder.

#include "capture/capture_spool.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed at the end.
class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/tarvelin-spool-test-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  bool empty() const { return fs::is_empty(path_); }

 private:
  std::string path_;
};

// Frame `n`: its fields and bytes all follow from n, its size from `size`.
struct Made {
  std::vector<std::uint8_t> bytes;
  CapturedFrame frame;
};

Made Frame(std::uint32_t n, std::size_t size) {
  Made made;
  made.bytes.resize(size);
  for (std::size_t i = 0; i < size; ++i) made.bytes[i] = static_cast<std::uint8_t>(n * 31 + i);
  made.frame.seconds = 1700000000 + n;
  made.frame.microseconds = n % 1000000;
  made.frame.originalLength = static_cast<std::uint32_t>(size + n % 3);
  made.frame.linkType = static_cast<int>(n % 7);
  made.frame.bytes = made.bytes;
  return made;
}

// Whether `got` is frame `n` of `size` bytes as Frame() made it.
::testing::AssertionResult IsFrame(const CapturedFrame& got, std::uint32_t n, std::size_t size) {
  const Made want = Frame(n, size);
  if (got.seconds != want.frame.seconds || got.microseconds != want.frame.microseconds ||
      got.originalLength != want.frame.originalLength || got.linkType != want.frame.linkType ||
      !std::equal(got.bytes.begin(), got.bytes.end(), want.bytes.begin(), want.bytes.end())) {
    return ::testing::AssertionFailure() << "not frame " << n << " (" << got.bytes.size()
                                         << " bytes, seconds " << got.seconds << ")";
  }
  return ::testing::AssertionSuccess();
}

// One thread in turn: frames in until the spool is full, some out, more in;
// the file's ring wraps, a frame larger than a block has one of its own, and
// every frame kept comes out whole and in order.
TEST(CaptureSpool, WholeAndInOrderThroughMemoryAndAWrappingFile) {
  Folder folder;
  CaptureSpool spool;
  // Blocks of 1,000 bytes; none queued in memory; a file of 2.5 blocks.
  ASSERT_EQ(
      spool.Open(
          {.memoryBytes = 2000, .fileBytes = 2500, .folder = folder.path(), .blockBytes = 1000}),
      0);
  const auto size = [](std::uint32_t n) -> std::size_t { return n == 30 ? 2000 : 100 + n % 50; };
  std::uint32_t next = 0;
  std::deque<std::uint32_t> kept;
  std::uint64_t dropped = 0;
  CapturedFrame got;
  for (int round = 0; round < 16; ++round) {
    // In until the spool has refused three in a row (it is full).
    for (int refused = 0; refused < 3; ++next) {
      const Made made = Frame(next, size(next));
      if (spool.Append(made.frame)) {
        kept.push_back(next);
        refused = 0;
      } else {
        ++dropped;
        ++refused;
      }
    }
    EXPECT_TRUE(folder.empty());
    // Out with a third of what is kept: a block of the file, while the next
    // stays there, so the next block written wraps around the file's end.
    for (std::size_t i = kept.size() / 3; i > 0; --i) {
      ASSERT_EQ(spool.Next(got), CaptureSpool::Take::kFrame);
      ASSERT_TRUE(IsFrame(got, kept.front(), size(kept.front())));
      kept.pop_front();
    }
  }
  spool.Finish();
  for (const std::uint32_t n : kept) {
    ASSERT_EQ(spool.Next(got), CaptureSpool::Take::kFrame);
    ASSERT_TRUE(IsFrame(got, n, size(n)));
  }
  EXPECT_EQ(spool.Next(got), CaptureSpool::Take::kEnd);
  const auto counts = spool.GetCounts();
  EXPECT_EQ(counts.taken, next);
  EXPECT_EQ(counts.dropped, dropped);
  EXPECT_EQ(spool.Dropped(), dropped);
  EXPECT_GT(counts.peakFileBytes, 1000);  // the file held two blocks at once
  EXPECT_LE(counts.peakFileBytes, 2500);
  EXPECT_EQ(counts.fileError, 0);
  spool.Close();
  EXPECT_TRUE(folder.empty());
}

// A reading and a reporting thread at once: the reporting side takes every
// frame that was not dropped, in order, and the counts add up.
TEST(CaptureSpool, TwoThreadsCountExactly) {
  Folder folder;
  CaptureSpool spool;
  ASSERT_EQ(spool.Open({.memoryBytes = 64 << 10,
                        .fileBytes = 1 << 20,
                        .folder = folder.path(),
                        .blockBytes = 16 << 10}),
            0);
  constexpr std::uint32_t kFrames = 200000;
  const auto size = [](std::uint32_t n) -> std::size_t { return 60 + n % 1400; };
  std::thread producer([&] {
    for (std::uint32_t n = 0; n < kFrames; ++n) spool.Append(Frame(n, size(n)).frame);
    spool.Finish();
  });
  CapturedFrame got;
  std::uint64_t taken = 0;
  std::int64_t last = -1;
  bool inOrder = true;
  while (spool.Next(got) == CaptureSpool::Take::kFrame) {
    const auto n = static_cast<std::uint32_t>(got.seconds - 1700000000);
    inOrder = inOrder && static_cast<std::int64_t>(n) > last && IsFrame(got, n, size(n));
    last = n;
    ++taken;
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(spool.GetCounts().taken, kFrames);
  EXPECT_EQ(taken + spool.Dropped(), kFrames);
}

// A file that refuses a write (here beyond the size this process may write):
// the frames of that block are dropped and counted, the error kept, and the
// spool goes on in memory with every other frame in order.
TEST(CaptureSpool, RefusedWriteDropsItsBlockAndGoesOnInMemory) {
  Folder folder;
  CaptureSpool spool;
  ASSERT_EQ(
      spool.Open(
          {.memoryBytes = 4000, .fileBytes = 1 << 20, .folder = folder.path(), .blockBytes = 1000}),
      0);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  rlimit small = old;
  small.rlim_cur = 2500;  // two blocks and a half
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<std::uint32_t> kept;
  std::uint32_t n = 0;
  // In until the file has refused a write, then as much again.
  for (std::uint32_t refusedAt = 0; refusedAt == 0 || n < 2 * refusedAt; ++n) {
    if (spool.Append(Frame(n, 100).frame)) kept.push_back(n);
    if (refusedAt == 0 && spool.GetCounts().fileError != 0) refusedAt = n + 1;
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  const auto counts = spool.GetCounts();
  EXPECT_EQ(counts.fileError, EFBIG);
  EXPECT_GT(counts.dropped, 0u);
  spool.Finish();
  CapturedFrame got;
  std::vector<std::uint32_t> out;
  while (spool.Next(got) == CaptureSpool::Take::kFrame) {
    out.push_back(static_cast<std::uint32_t>(got.seconds - 1700000000));
    EXPECT_TRUE(IsFrame(got, out.back(), 100));
  }
  EXPECT_EQ(out.size() + counts.dropped, n);
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
}

// Interrupt() ends a waiting Next() and every later one, frames or not.
TEST(CaptureSpool, InterruptEndsAWaitingTake) {
  CaptureSpool spool;
  SpoolSettings memoryOnly;
  memoryOnly.fileBytes = 0;
  ASSERT_EQ(spool.Open(memoryOnly), 0);
  std::thread waiter([&] {
    CapturedFrame got;
    EXPECT_EQ(spool.Next(got), CaptureSpool::Take::kInterrupted);
  });
  spool.Interrupt();
  waiter.join();
  spool.Append(Frame(1, 10).frame);
  CapturedFrame got;
  EXPECT_EQ(spool.Next(got), CaptureSpool::Take::kInterrupted);
}

// A folder where no file can be made is told with its error; no folder is
// asked for a spool without a file.
TEST(CaptureSpool, FolderThatTakesNoFile) {
  CaptureSpool spool;
  SpoolSettings settings;
  settings.folder = "/nonexistent/tarvelin";
  EXPECT_EQ(spool.Open(settings), ENOENT);
  EXPECT_EQ(spool.Folder(), "/nonexistent/tarvelin");
  CaptureSpool memoryOnly;
  settings.fileBytes = 0;
  EXPECT_EQ(memoryOnly.Open(settings), 0);
}

// Folders the spool may be offered, in a mount namespace of the test's own:
// a tiny tmpfs with no room, a folder of another user and a link to it, one
// writable by all without the sticky bit and one with it, and fit ones.
class SpoolFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting and giving folders away need root";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
      GTEST_SKIP() << "no mount namespace of the test's own here";
    }
    base_ = folder_.path();
    fs::create_directories(Path("full"));
    ASSERT_EQ(mount("tmpfs", Path("full").c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0);
    mounted_ = true;
    for (const auto& [name, mode] : std::vector<std::pair<std::string, mode_t>>{
             {"other", 0700}, {"open", 0777}, {"sticky", 01777}, {"good", 0700}}) {
      fs::create_directories(Path(name));
      ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
    }
    ASSERT_EQ(chown(Path("other").c_str(), kOtherUser, kOtherUser), 0);
    fs::create_directory_symlink(Path("other"), Path("link"));
  }
  void TearDown() override {
    if (mounted_) umount2(Path("full").c_str(), MNT_DETACH);
  }
  std::string Path(const std::string& name) const { return base_ + "/" + name; }

  static constexpr uid_t kOtherUser = 65534;
  Folder folder_;
  std::string base_;
  bool mounted_ = false;
};

// The first fit folder takes the file; each one passed over is told with its
// reason; with none fit the spool keeps to memory and still passes frames on.
TEST_F(SpoolFolders, FirstFitFolderTakesTheFile) {
  using Why = CaptureSpool::Refusal::Why;
  struct Case {
    std::vector<std::string> folders;
    std::string chosen;  // "" for memory alone
    std::vector<Why> refused;
  };
  for (const Case& c : std::vector<Case>{
           {{"full", "good"}, "good", {Why::kNoRoom}},
           {{"other", "good"}, "good", {Why::kOtherOwner}},
           {{"link", "good"}, "good", {Why::kOtherOwner}},
           {{"open", "sticky"}, "sticky", {Why::kWritableByOthers}},
           {{"missing", "good"}, "good", {Why::kError}},
           {{"full", "other", "link", "open"},
            "",
            {Why::kNoRoom, Why::kOtherOwner, Why::kOtherOwner, Why::kWritableByOthers}},
       }) {
    SpoolSettings settings;
    for (const std::string& name : c.folders) settings.folders.push_back(Path(name));
    CaptureSpool spool;
    ASSERT_EQ(spool.Open(settings), 0) << c.folders.front();
    const std::string where = c.folders.front() + ", " + c.folders.back();
    EXPECT_EQ(spool.HasFile(), !c.chosen.empty()) << where;
    if (!c.chosen.empty()) {
      EXPECT_EQ(spool.Folder(), Path(c.chosen)) << where;
      EXPECT_GE(spool.FileLimit(), SpoolSettings::kMinimumFileBytes) << where;
    }
    ASSERT_EQ(spool.Refusals().size(), c.refused.size()) << where;
    for (std::size_t i = 0; i < c.refused.size(); ++i) {
      const CaptureSpool::Refusal& refusal = spool.Refusals()[i];
      EXPECT_EQ(refusal.why, c.refused[i]) << where << ": " << refusal.folder;
      EXPECT_EQ(refusal.folder, Path(c.folders[i])) << where;
      if (refusal.why == Why::kOtherOwner) {
        EXPECT_EQ(refusal.owner, kOtherUser);
      }
      if (refusal.why == Why::kError) {
        EXPECT_EQ(refusal.error, ENOENT);
      }
      if (refusal.why == Why::kNoRoom) {
        EXPECT_LE(refusal.freeBytes, 64 << 10);
        EXPECT_EQ(refusal.neededBytes, 4 * SpoolSettings::kMinimumFileBytes);
      }
    }
    // Nothing is left in a folder: the file has no name.
    for (const char* name : {"good", "sticky", "open", "other"}) {
      EXPECT_TRUE(fs::is_empty(Path(name))) << name;
    }
    ASSERT_TRUE(spool.Append(Frame(1, 100).frame));
    spool.Finish();
    CapturedFrame got;
    ASSERT_EQ(spool.Next(got), CaptureSpool::Take::kFrame);
    EXPECT_TRUE(IsFrame(got, 1, 100));
  }
}

// A full $XDG_RUNTIME_DIR gives way to the next folder that has room: /tmp
// (once taking it with a limit of 0, it dropped every frame past memory).
TEST_F(SpoolFolders, FullRuntimeFolderGivesWayToTmp) {
  struct statvfs tmp {};
  if (statvfs("/tmp", &tmp) != 0 || static_cast<std::int64_t>(tmp.f_bavail * tmp.f_frsize) <
                                        4 * SpoolSettings::kMinimumFileBytes) {
    GTEST_SKIP() << "/tmp has no room for the spool here";
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* temporary = std::getenv("TMPDIR");
  const std::string savedRuntime = runtime ? runtime : "";
  const std::string savedTemporary = temporary ? temporary : "";
  setenv("XDG_RUNTIME_DIR", Path("full").c_str(), 1);
  unsetenv("TMPDIR");
  CaptureSpool spool;
  const int opened = spool.Open(SpoolSettings{});
  runtime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
  if (temporary) setenv("TMPDIR", savedTemporary.c_str(), 1);
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(spool.Folder(), "/tmp");
  EXPECT_GE(spool.FileLimit(), SpoolSettings::kMinimumFileBytes);
  ASSERT_EQ(spool.Refusals().size(), 1u);
  EXPECT_EQ(spool.Refusals()[0].why, CaptureSpool::Refusal::Why::kNoRoom);
}

}  // namespace
}  // namespace tarvelin
