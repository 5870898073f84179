// Live capture through tarvelin-capture, seen through a capture thread: the
// set-up failures, and the failures that end a capture (the helper ends or is
// killed, its stream is damaged, its error line, a frame that cannot be
// saved), each told once.

#include "platform/helper_source.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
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

}  // namespace
}  // namespace tarvelin
