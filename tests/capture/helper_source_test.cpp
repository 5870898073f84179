// SPDX-License-Identifier: GPL-2.0-or-later
// Live capture through tarvelin-capture, seen through a capture thread: the
// set-up failures, and the failures that end a capture (the helper ends or is
// killed, its stream is damaged, its error line, a frame that cannot be
// saved), each told once; the spool behind the helper's stream (order and
// counts through its file, no room, its file gone at every end).

#include "capture/helper_source.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/report.h"
#include "platform/system_error.h"
#include "support/capture_run.h"
#include "support/datagram.h"
#include "support/pcap_writer.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<HelperSource> Source(const std::string& helper, std::string interface = "") {
  HelperSource::Options options;
  options.helperPath = helper;
  options.interfaceName = std::move(interface);
  return std::make_unique<HelperSource>(std::move(options));
}

// The one report of a capture that fails to start.
std::string FailedStart(std::unique_ptr<DatagramSource> source, const std::string& address) {
  testing::CaptureRun run(address, 5);
  run.Start(std::move(source));
  if (!run.ServeUntilEnded()) return "the capture did not end";
  EXPECT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.shared.FPacketCount.load(), 5);
  return run.reports.empty() ? "" : run.reports[0].FPacketText;
}

// A small program that stands in for the helper, in a folder of its own that
// only this user may write; `$DIR` in its body is that folder.
class Script {
 public:
  explicit Script(const std::string& body) {
    char pattern[] = "/tmp/tarvelin-helper-test-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    path_ = dir_ / "tarvelin-capture";
    std::ofstream(path_) << "#!/bin/sh\nDIR='" << dir_.string() << "'\n" << body << "\n";
    chmod(path_.c_str(), 0700);
  }
  ~Script() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
  fs::path path_;
};

// A pcap stream of `frames` raw IPv4 datagrams, for a stand-in to send.
void WriteStream(const std::string& path, int frames) {
  test::PcapWriter writer(path, 101);  // LINKTYPE_RAW
  for (int i = 0; i < frames; ++i) writer.Frame(test::BuildDatagram({.size = 60}));
}

// A pcap stream of datagrams numbered `first`, `first` + 1, ... in their IP
// identification field, of sizes from 40 to 239 bytes.
void WriteNumberedStream(const std::string& path, int frames, int first = 0) {
  test::PcapWriter writer(path, 101);  // LINKTYPE_RAW
  for (int i = first; i < first + frames; ++i) {
    writer.Frame(test::BuildDatagram(
        {.size = static_cast<std::size_t>(40 + i % 200), .id = static_cast<std::uint16_t>(i)}));
  }
}

// The identification fields of the packet reports, in order.
std::vector<int> Numbers(const testing::CaptureRun& run) {
  std::vector<int> numbers;
  for (const auto& report : run.reports) {
    const auto at = report.FIPHeaderText.find("iph_id      : ");
    if (at != std::string::npos) numbers.push_back(std::atoi(&report.FIPHeaderText[at + 14]));
  }
  return numbers;
}

std::vector<int> Range(int first, int count) {
  std::vector<int> numbers(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) numbers[static_cast<std::size_t>(i)] = first + i;
  return numbers;
}

// Waits, serving no hand-off, until `done` holds (at most 20 s): the capture
// thread then waits in its first hand-off, and only the spool takes the
// helper's stream.
bool WaitUnserved(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The descriptors of this process open on files in `folder`, and their modes.
std::vector<mode_t> OpenIn(const std::string& folder) {
  std::vector<mode_t> modes;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = fs::read_symlink(entry.path(), error).string();
    struct stat info {};
    if (!error && target.rfind(folder + "/", 0) == 0 && stat(entry.path().c_str(), &info) == 0) {
      modes.push_back(info.st_mode & 07777);
    }
  }
  return modes;
}

// A source that captures through `helper` with a small spool whose file goes
// to `folder`: 64 KiB of memory in blocks of 16 KiB, and `fileBytes`.
std::unique_ptr<HelperSource> SpooledSource(const std::string& helper, const std::string& folder,
                                            std::int64_t fileBytes) {
  HelperSource::Options options;
  options.helperPath = helper;
  options.spool = {
      .memoryBytes = 64 << 10, .fileBytes = fileBytes, .folder = folder, .blockBytes = 16 << 10};
  return std::make_unique<HelperSource>(std::move(options));
}

// A capture through a stand-in helper (`body`) with a SpooledSource, whose
// file goes to a folder of the stand-in's.
struct SpooledCapture {
  explicit SpooledCapture(const std::string& body) : helper(body), folder(helper.file("spool")) {
    fs::create_directory(folder);
  }
  // Starts the capture and waits, serving no hand-off, until the spool has
  // taken `frames` frames.
  bool Start(std::int64_t fileBytes, std::uint64_t frames) {
    auto owned = SpooledSource(helper.path(), folder, fileBytes);
    source = owned.get();
    run.Start(std::move(owned));
    return WaitUnserved([&] { return source->SpoolCounts().taken == frames; });
  }

  Script helper;
  std::string folder;
  testing::CaptureRun run{"127.0.0.1"};
  HelperSource* source = nullptr;  // until the capture has ended
};

// What a capture through `source` reported: the packet reports, then the
// error reports, in order.
struct Ending {
  int packets = 0;
  std::vector<std::string> errors;
};

Ending RunToItsEnd(std::unique_ptr<DatagramSource> source) {
  testing::CaptureRun run("127.0.0.1");
  run.Start(std::move(source));
  Ending ending;
  if (!run.ServeUntilEnded()) {
    ending.errors.push_back("the capture did not end");
    return ending;
  }
  for (const auto& report : run.reports) {
    if (report.FPacketText.rfind("Ошибка: ", 0) == 0) {
      ending.errors.push_back(report.FPacketText);
    } else {
      ++ending.packets;
    }
  }
  return ending;
}

// Addresses that no interface carries give the same report as without the
// helper; text that is no address does not reach it.
TEST(HelperSource, AddressNoInterfaceCarries) {
  for (const char* address : {"192.0.2.222", "", "not an address", "10.0.0.300"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(FailedStart(Source(TARVELIN_CAPTURE_HELPER_PATH), address),
              ErrorReport(SystemErrorDescription(EADDRNOTAVAIL)));
  }
}

// A missing or broken helper: one error report that names it.
TEST(HelperSource, MissingOrBrokenHelper) {
  const std::string missing = "/nonexistent/tarvelin-capture";
  EXPECT_EQ(FailedStart(Source(missing), "127.0.0.1"),
            ErrorReport(missing + ": " + SystemErrorDescription(ENOENT)));

  Script silent("exit 3");
  EXPECT_EQ(FailedStart(Source(silent.path()), "127.0.0.1"),
            ErrorReport(silent.path() + ": завершилась, не начав захват (код выхода 3)"));

  Script talks("echo 'something went wrong' >&2; exit 1");
  EXPECT_EQ(FailedStart(Source(talks.path()), "127.0.0.1"),
            ErrorReport(talks.path() + ": something went wrong"));

  Script garbage("echo 'ready lo' >&2; echo 'this is no capture stream at all'");
  const std::string report = FailedStart(Source(garbage.path()), "127.0.0.1");
  EXPECT_EQ(report.rfind(ErrorReport(garbage.path() + ": "), 0), 0u) << report;
  EXPECT_NE(report.find("unknown file format"), std::string::npos) << report;

  // An error number from the helper is shown in the user's language, alone.
  Script failing("echo 'error 19 eth9: No such device' >&2; exit 1");
  EXPECT_EQ(FailedStart(Source(failing.path()), "127.0.0.1"),
            ErrorReport(SystemErrorDescription(ENODEV)));
}

// A helper that never says anything is left when the capture is interrupted
// (program end); it does not outlive the capture.
TEST(HelperSource, InterruptWhileTheHelperStarts) {
  Script mute("exec sleep 30");
  auto source = Source(mute.path());
  HelperSource* raw = source.get();
  testing::CaptureRun run("127.0.0.1");
  run.Start(std::move(source));
  int pid = -1;
  ASSERT_TRUE(run.ServeUntil([&] { return (pid = raw->HelperPid()) > 0; }, 10s));
  run.thread->Interrupt();
  ASSERT_TRUE(run.ServeUntilEnded(10s));
  EXPECT_TRUE(run.reports.empty());  // no failure: the capture just ends
  EXPECT_EQ(kill(pid, 0), -1);
}

// The kernel's counts that the helper tells reach the window's loss panel
// and the counts at the end.
TEST(HelperSource, CountsFromTheHelper) {
  // A stand-in that captures nothing: a stream header, then its counts.
  Script counting(
      "echo 'ready lo' >&2; cat \"$DIR/stream\"; echo 'counts 10 4' >&2; exec sleep 30");
  WriteStream(counting.file("stream"), 0);
  CaptureStats last;
  HelperSource::Options options;
  options.helperPath = counting.path();
  options.onClose = [&last](const CaptureStats& stats) { last = stats; };
  auto source = std::make_unique<HelperSource>(std::move(options));
  HelperSource* raw = source.get();
  testing::CaptureRun run("127.0.0.1");
  run.Start(std::move(source));
  ASSERT_TRUE(run.ServeUntil([&] { return raw->Capturing() && raw->Dropped() == 4; }, 10s));
  EXPECT_EQ(raw->Stats().received, 10u);
  run.thread->Interrupt();
  ASSERT_TRUE(run.ServeUntilEnded(10s));
  EXPECT_TRUE(run.reports.empty());
  EXPECT_EQ(last.received, 10u);
  EXPECT_EQ(last.dropped, 4u);
  EXPECT_EQ(last.datagrams, 0u);
}

// A capture that the helper's end cuts short: its frames are reported, then
// one error report that says how it ended.
TEST(HelperSource, EndDuringCaptureIsReportedOnce) {
  struct Case {
    const char* name;
    const char* afterFrames;  // what the stand-in does once its frames are out
    std::string expected;     // the description, after the helper's path and ": "
  };
  const Case cases[] = {
      {"ends", "exit 0", "завершилась во время захвата (код выхода 0)"},
      {"fails", "exit 4", "завершилась во время захвата (код выхода 4)"},
      {"killed", "kill -9 $$", "завершилась во время захвата (сигнал 9)"},
      {"cut mid-frame", "printf 'half a record'; exit 0",
       "завершилась во время захвата (код выхода 0)"},
      {"damaged", "printf '\\377\\377\\377\\377%.0s' 1 2 3 4 5 6; exec sleep 30",
       "передала повреждённый поток данных"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script helper(std::string("echo 'ready lo' >&2; cat \"$DIR/stream\"; ") + c.afterFrames);
    WriteStream(helper.file("stream"), 3);
    const Ending ending = RunToItsEnd(Source(helper.path()));
    EXPECT_EQ(ending.packets, 3);
    EXPECT_THAT(ending.errors,
                ::testing::ElementsAre(ErrorReport(helper.path() + ": " + c.expected)));
  }
  // The helper's own error line: the system's description of its error number,
  // also when the line is read in one go with the ready line.
  for (const char* body :
       {"echo 'ready lo' >&2; cat \"$DIR/stream\"; echo 'error 5 read failed' >&2; exit 1",
        "printf 'ready lo\\nerror 5 read failed\\n' >&2; cat \"$DIR/stream\"; exit 1"}) {
    SCOPED_TRACE(body);
    Script failing(body);
    WriteStream(failing.file("stream"), 2);
    const Ending ending = RunToItsEnd(Source(failing.path()));
    EXPECT_EQ(ending.packets, 2);
    EXPECT_THAT(ending.errors, ::testing::ElementsAre(ErrorReport(SystemErrorDescription(EIO))));
  }
}

// The real helper killed during a capture: one error report, and it is reaped.
TEST(HelperSource, HelperKilledDuringCapture) {
  if (geteuid() != 0) GTEST_SKIP() << "capturing needs root (CI runs it as root)";
  auto source = Source(TARVELIN_CAPTURE_HELPER_PATH, "lo");
  HelperSource* raw = source.get();
  testing::CaptureRun run("127.0.0.1");
  run.Start(std::move(source));
  ASSERT_TRUE(run.ServeUntil([&] { return raw->Capturing(); }, 10s));
  const int pid = raw->HelperPid();
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(run.ServeUntilEnded(10s));
  ASSERT_FALSE(run.reports.empty());
  EXPECT_EQ(run.reports.back().FPacketText,
            ErrorReport(std::string(TARVELIN_CAPTURE_HELPER_PATH) +
                        ": завершилась во время захвата (сигнал 9)"));
  for (std::size_t i = 0; i + 1 < run.reports.size(); ++i) {
    EXPECT_EQ(run.reports[i].FPacketText.find("Ошибка"), std::string::npos);
  }
  EXPECT_EQ(kill(pid, 0), -1);  // reaped
}

// Stop (an interrupt) ends the capture without a report, also when the
// helper does not go at SIGTERM: it is killed, and nothing is left.
TEST(HelperSource, HelperThatIgnoresTermIsKilled) {
  Script stubborn("trap '' TERM; echo 'ready lo' >&2; cat \"$DIR/stream\"; exec sleep 60");
  WriteStream(stubborn.file("stream"), 0);
  auto source = Source(stubborn.path());
  HelperSource* raw = source.get();
  testing::CaptureRun run("127.0.0.1");
  run.Start(std::move(source));
  int pid = -1;
  ASSERT_TRUE(run.ServeUntil([&] { return raw->Capturing() && (pid = raw->HelperPid()) > 0; }));
  run.thread->Interrupt();
  ASSERT_TRUE(run.ServeUntilEnded());
  EXPECT_TRUE(run.reports.empty());
  EXPECT_EQ(kill(pid, 0), -1);  // killed and reaped
}

// The helper gets standard input, its two pipes and nothing else of this
// program's: not a descriptor that was left open without close-on-exec.
TEST(HelperSource, HelperInheritsOnlyItsStandardDescriptors) {
  const int leaked = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 3);
  // ls lists the descriptors it has: the three, and its own for the listing.
  Script lister("exec ls -1 /proc/self/fd > \"$DIR/fds\"");
  RunToItsEnd(Source(lister.path()));
  close(leaked);
  std::ifstream listing(lister.file("fds"));
  std::vector<std::string> fds;
  for (std::string fd; std::getline(listing, fd);) fds.push_back(fd);
  EXPECT_THAT(fds, ::testing::ElementsAre("0", "1", "2", "3"));
}

// -w: a frame that cannot be saved ends the capture with the reason, once;
// what was saved before stays a readable capture of whole frames.
TEST(HelperSource, FailedSaveEndsTheCapture) {
  Script helper("echo 'ready lo' >&2; cat \"$DIR/stream\"; exec sleep 30");
  WriteStream(helper.file("stream"), 3000);
  HelperSource::Options options;
  options.helperPath = helper.path();
  options.savePath = "/dev/full";
  const Ending ending = RunToItsEnd(std::make_unique<HelperSource>(std::move(options)));
  EXPECT_LT(ending.packets, 3000);
  EXPECT_THAT(ending.errors,
              ::testing::ElementsAre(ErrorReport("/dev/full: " + SystemErrorDescription(ENOSPC))));
}

// A stream far larger than the spool's memory, taken while no report is made:
// it goes on in the file, and comes out whole and in order, then the
// helper's end.
TEST(HelperSourceSpool, OrderAndCountsAcrossTheFile) {
  constexpr int kFrames = 20000;  // some 3.6 MB as the spool keeps them
  SpooledCapture capture("echo 'ready lo' >&2; cat \"$DIR/stream\"; exec sleep 30");
  WriteNumberedStream(capture.helper.file("stream"), kFrames);
  ASSERT_TRUE(capture.Start(64 << 20, kFrames));
  const auto counts = capture.source->SpoolCounts();
  EXPECT_GT(counts.peakFileBytes, 3 << 20);
  EXPECT_EQ(counts.dropped, 0u);
  auto& run = capture.run;
  ASSERT_TRUE(run.ServeUntil([&] { return run.reports.size() == kFrames; }));
  run.thread->Interrupt();
  ASSERT_TRUE(run.ServeUntilEnded());
  EXPECT_EQ(Numbers(run), Range(0, kFrames));
  EXPECT_EQ(run.reports.size(), std::size_t{kFrames});
}

// A full spool drops what comes, counts it with the kernel's losses, and
// takes frames again once the reports have made room; the frames kept come in
// order, and the helper's end is told after them.
TEST(HelperSourceSpool, FullSpoolDropsCountsAndGoesOn) {
  constexpr int kFirst = 5000;  // far more than 64 KiB of memory and 128 KiB of file hold
  constexpr int kSecond = 300;
  SpooledCapture capture(
      "echo 'ready lo' >&2; cat \"$DIR/first\"\n"
      "while [ ! -e \"$DIR/go\" ]; do sleep 0.01; done\n"
      "tail -c +25 \"$DIR/second\"; exit 0");  // its frames, without a second file header
  const Script& helper = capture.helper;
  WriteNumberedStream(helper.file("first"), kFirst);
  WriteNumberedStream(helper.file("second"), kSecond, kFirst);
  ASSERT_TRUE(capture.Start(128 << 10, kFirst));
  HelperSource* raw = capture.source;
  auto& run = capture.run;
  const std::uint64_t dropped = raw->SpoolCounts().dropped;
  ASSERT_GT(dropped, 0u);
  ASSERT_LT(dropped, std::uint64_t{kFirst});
  EXPECT_EQ(raw->Dropped(), dropped);  // what "Потеряно: N" shows
  EXPECT_EQ(raw->Stats().spoolDropped, dropped);
  const int kept = kFirst - static_cast<int>(dropped);
  ASSERT_TRUE(run.ServeUntil([&] { return static_cast<int>(run.reports.size()) == kept; }));

  // The frames kept of the first batch, in order (which ones depends on when
  // the capture thread took its first block), then the whole second batch.
  std::ofstream(helper.file("go")) << "go";
  const auto all = static_cast<std::size_t>(kept + kSecond);
  ASSERT_TRUE(run.ServeUntil([&] { return run.reports.size() == all; }));
  EXPECT_EQ(raw->SpoolCounts().dropped, dropped);  // the capture has not ended yet
  ASSERT_TRUE(run.ServeUntilEnded());
  const std::vector<int> numbers = Numbers(run);
  ASSERT_EQ(numbers.size(), all);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  EXPECT_LT(numbers[kept - 1], kFirst);
  EXPECT_EQ(std::vector<int>(numbers.begin() + kept, numbers.end()), Range(kFirst, kSecond));
  ASSERT_EQ(run.reports.size(), all + 1);
  EXPECT_EQ(run.reports.back().FPacketText,
            ErrorReport(helper.path() + ": завершилась во время захвата (код выхода 0)"));
}

// The spool's file, 0600 and never seen in its folder, is gone once the
// capture has ended: after Stop with frames still spooled (the next one is
// reported, the rest dropped), after the helper's end and after it was killed.
TEST(HelperSourceSpool, FileGoneAtEveryEnd) {
  constexpr int kFrames = 3000;
  enum class End { kStop, kHelperEnds, kHelperKilled };
  struct Case {
    const char* name;
    End end;
    const char* afterFrames;  // what the stand-in does once its frames are out
    int packets;              // packet reports, then the error report when there is one
    const char* error;
  };
  const Case cases[] = {
      {"Stop", End::kStop, "exec sleep 30", 1, nullptr},
      // It ends once the test writes a line to its pipe.
      {"helper ends", End::kHelperEnds, "read line < \"$DIR/fifo\"; exit 0", kFrames,
       "завершилась во время захвата (код выхода 0)"},
      {"helper killed", End::kHelperKilled, "exec sleep 30", kFrames,
       "завершилась во время захвата (сигнал 9)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpooledCapture capture(std::string("echo 'ready lo' >&2; cat \"$DIR/stream\"; ") +
                           c.afterFrames);
    const Script& helper = capture.helper;
    const std::string& folder = capture.folder;
    auto& run = capture.run;
    WriteNumberedStream(helper.file("stream"), kFrames);
    ASSERT_EQ(mkfifo(helper.file("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(capture.Start(64 << 20, kFrames));
    ASSERT_GT(capture.source->SpoolCounts().peakFileBytes, 0);
    EXPECT_THAT(OpenIn(folder), ::testing::ElementsAre(static_cast<mode_t>(0600)));
    EXPECT_TRUE(fs::is_empty(folder));
    switch (c.end) {
      case End::kStop:
        run.thread->Terminate();
        break;
      case End::kHelperEnds:
        std::ofstream(helper.file("fifo")) << "end\n";
        break;
      case End::kHelperKilled:
        ASSERT_EQ(kill(capture.source->HelperPid(), SIGKILL), 0);
        break;
    }
    ASSERT_TRUE(run.ServeUntilEnded());
    TSnifferThread::WaitForAll();  // it releases itself just after telling its owner
    EXPECT_TRUE(OpenIn(folder).empty());
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(Numbers(run), Range(0, c.packets));
    ASSERT_EQ(run.reports.size(), static_cast<std::size_t>(c.packets) + (c.error ? 1 : 0));
    if (c.error) {
      EXPECT_EQ(run.reports.back().FPacketText, ErrorReport(helper.path() + ": " + c.error));
    }
  }
}

// A folder that cannot hold the spool's file: the capture does not start,
// and says why; no helper is started.
TEST(HelperSourceSpool, FolderThatTakesNoFile) {
  Script helper("touch \"$DIR/started\"; echo 'ready lo' >&2; exec sleep 30");
  EXPECT_EQ(FailedStart(SpooledSource(helper.path(), "/nonexistent/spool", -1), "127.0.0.1"),
            ErrorReport("/nonexistent/spool: " + SystemErrorDescription(ENOENT)));
  EXPECT_FALSE(fs::exists(helper.file("started")));
}

}  // namespace
}  // namespace tarvelin
