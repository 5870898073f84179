// SPDX-License-Identifier: GPL-2.0-or-later
// One live capture through tarvelin-capture under a capture filter, the
// filter run where the mode says: in the kernel (the helper is given the
// expression, as tarvelin-cli -i gives it), or after the pipe (the helper
// streams every IPv4 frame and this program matches each frame against the
// expression with CaptureFilter before it is reported). filter_flood.sh runs
// both on the same flood, so that what the kernel filter saves shows as a
// ratio.
//
//   tarvelin_filter_flood kernel|pipe INTERFACE EXPRESSION
//
// Each report is written to standard output. Standard error gets
// "capturing on INTERFACE" once ready and, after SIGINT or SIGTERM, the count
// of reports, the kernel's counts, the bytes the helper wrote (its stream
// and its few lines of messages), and the processor time of this program and
// of the helper. Needs a helper that has the right to capture.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <sys/resource.h>

#include "capture/capture_filter.h"
#include "capture/helper_source.h"
#include "engine/main_thread_calls.h"
#include "engine/sniffer_thread.h"
#include "platform/interrupt_signal.h"

namespace {

using namespace std::chrono_literals;
using namespace tarvelin;

struct Counts {
  std::mutex mutex;
  CaptureStats stats;
};

// The helper's source with the filter applied to each frame it gives, as the
// front end filtered before the helper took the expression.
class FilteredAfterThePipe : public DatagramSource {
 public:
  FilteredAfterThePipe(std::unique_ptr<HelperSource> source, const std::string& expression)
      : source_(std::move(source)), filter_(expression) {}

  std::optional<SourceError> Open(const std::string& bindAddress) override {
    return source_->Open(bindAddress);
  }
  int Receive(ReceiveBuffer& buffer) override {
    while (true) {
      const int n = source_->Receive(buffer);
      if (n < 0) return n;
      const auto frame = source_->LastFrame();
      if (frame && filter_.Matches(*frame)) return n;
    }
  }
  void Interrupt() override { source_->Interrupt(); }
  void Close() override { source_->Close(); }
  std::uint64_t Dropped() const override { return source_->Dropped(); }
  std::optional<SourceError> EndFailure() const override { return source_->EndFailure(); }
  std::optional<CapturedFrame> LastFrame() const override { return source_->LastFrame(); }

 private:
  std::unique_ptr<HelperSource> source_;
  CaptureFilter filter_;
};

// Bytes written and processor seconds of process `pid` so far (0 when it is gone).
struct ProcessUse {
  std::uint64_t written = 0;
  double seconds = 0;
};

ProcessUse UseOf(int pid) {
  ProcessUse use;
  if (pid <= 0) return use;
  const std::string folder = "/proc/" + std::to_string(pid);
  std::ifstream io(folder + "/io");
  for (std::string key; io >> key;) {
    std::uint64_t value = 0;
    io >> value;
    if (key == "wchar:") use.written = value;
  }
  // The time it ran on a processor, in nanoseconds: the first field.
  std::ifstream schedule(folder + "/schedstat");
  unsigned long long nanoseconds = 0;
  if (schedule >> nanoseconds) use.seconds = static_cast<double>(nanoseconds) / 1e9;
  return use;
}

double OwnSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "kernel") != 0 && std::strcmp(argv[1], "pipe") != 0)) {
    std::fputs("usage: tarvelin_filter_flood kernel|pipe INTERFACE EXPRESSION\n", stderr);
    return 2;
  }
  const bool inKernel = std::strcmp(argv[1], "kernel") == 0;
  const std::string expression = argv[3];
  Counts counts;
  HelperSource::Options options;
  options.interfaceName = argv[2];
  if (inKernel) options.filter = expression;
  options.onReady = [](const std::string& name) {
    std::fprintf(stderr, "capturing on %s\n", name.c_str());
  };
  options.onClose = [&counts](const CaptureStats& stats) {
    std::lock_guard lock(counts.mutex);
    counts.stats = stats;
  };
  auto helperSource = std::make_unique<HelperSource>(std::move(options));
  // Alive as long as the capture thread, which owns it.
  const HelperSource* helper = helperSource.get();
  std::unique_ptr<DatagramSource> source;
  if (inKernel) {
    source = std::move(helperSource);
  } else {
    source = std::make_unique<FilteredAfterThePipe>(std::move(helperSource), expression);
  }

  CatchInterruptSignals();
  static char output[1 << 20];
  std::setvbuf(stdout, output, _IOFBF, sizeof output);
  CaptureShared shared;
  MainThreadCalls calls;
  std::int64_t reports = 0;
  bool ended = false;
  bool failed = false;
  TSnifferThread::Hooks hooks;
  hooks.showPacket = [&](TSnifferThread& t) {
    if (t.Failure()) {
      std::fprintf(stderr, "%s\n", t.texts.FPacketText.c_str());
      failed = true;
      return;
    }
    ++reports;
    std::fwrite(t.texts.FPacketText.data(), 1, t.texts.FPacketText.size(), stdout);
  };
  hooks.onTerminate = [&](TSnifferThread&) { ended = true; };
  TSnifferThread* thread =
      TSnifferThread::CreateSuspended(shared, calls, std::move(source), std::move(hooks));
  thread->Resume();

  bool stopping = false;
  ProcessUse helperUse;
  while (!ended) {
    if (calls.WaitAndRunPending(20ms) > 0) calls.RunFor(100ms, 2ms);
    // Until the thread has ended, its source (and the helper's) is there.
    if (!ended && InterruptSignalled() && !stopping) {
      stopping = true;
      // Read while the helper still runs: it ends with the capture.
      helperUse = UseOf(helper->HelperPid());
      thread->Interrupt();
    }
  }
  calls.Close();
  TSnifferThread::WaitForAll();
  std::fflush(stdout);

  std::lock_guard lock(counts.mutex);
  std::fprintf(stderr, "%" PRId64 " reports shown\n", reports);
  std::fprintf(stderr, "%" PRIu64 " datagrams received by filter\n", counts.stats.received);
  std::fprintf(stderr, "%" PRIu64 " datagrams dropped by kernel\n", counts.stats.dropped);
  std::fprintf(stderr, "%" PRIu64 " bytes written by the helper\n", helperUse.written);
  std::fprintf(stderr, "%.3f s processor time of the front end\n", OwnSeconds());
  std::fprintf(stderr, "%.3f s processor time of the helper\n", helperUse.seconds);
  return failed ? 1 : 0;
}
