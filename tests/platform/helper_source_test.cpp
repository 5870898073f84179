// Live capture through tarvelin-capture, seen through a capture thread: the
// set-up failures, and a helper that dies during the capture.

#include "platform/helper_source.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/report.h"
#include "platform/system_error.h"
#include "support/capture_run.h"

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

// A small program in a temporary folder that stands in for a broken helper.
class Script {
 public:
  explicit Script(const std::string& body) {
    path_ = fs::temp_directory_path() / ("tarvelin-broken-helper-" + std::to_string(getpid()));
    std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
    chmod(path_.c_str(), 0755);
  }
  ~Script() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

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
      "echo 'ready lo' >&2; "
      "printf '\\324\\303\\262\\241\\002\\000\\004\\000\\000\\000\\000\\000"
      "\\000\\000\\000\\000\\377\\377\\000\\000\\001\\000\\000\\000'; "
      "echo 'counts 10 4' >&2; exec sleep 30");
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

// The helper killed during a capture: the capture ends by itself, the reason
// is told, and nothing waits.
TEST(HelperSource, HelperKilledDuringCapture) {
  if (geteuid() != 0) GTEST_SKIP() << "capturing needs root (CI runs it as root)";
  std::string told;
  HelperSource::Options options;
  options.helperPath = TARVELIN_CAPTURE_HELPER_PATH;
  options.interfaceName = "lo";
  options.onStreamEnd = [&told](const std::string& reason) { told = reason; };
  auto source = std::make_unique<HelperSource>(std::move(options));
  HelperSource* raw = source.get();
  testing::CaptureRun run("127.0.0.1");
  run.Start(std::move(source));
  ASSERT_TRUE(run.ServeUntil([&] { return raw->Capturing(); }, 10s));
  const int pid = raw->HelperPid();
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(run.ServeUntilEnded(10s));
  for (const auto& report : run.reports)
    EXPECT_EQ(report.FPacketText.find("Ошибка"), std::string::npos);
  EXPECT_NE(told.find("сигнал 9"), std::string::npos) << told;
  EXPECT_EQ(kill(pid, 0), -1);  // reaped
}

}  // namespace
}  // namespace tarvelin
