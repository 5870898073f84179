// SPDX-License-Identifier: GPL-2.0-or-later
// One live capture through the capture thread, its source chosen on the
// command line: through tarvelin-capture and its pipe (as the window and
// tarvelin-cli capture), or opened in this process. live_flood.sh runs both
// on the same floods, so that the helper's cost shows as a ratio.
//
//   tarvelin_source_flood helper|direct INTERFACE
//
// Each report is written to standard output. Standard error gets
// "capturing on INTERFACE" once ready and, after SIGINT or SIGTERM, the count
// of reports and the kernel's drops. Needs the right to capture (direct) or a
// helper that has it.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "capture/helper_source.h"
#include "engine/main_thread_calls.h"
#include "engine/sniffer_thread.h"
#include "platform/interrupt_signal.h"
#include "support/live_source.h"

namespace {

using namespace std::chrono_literals;
using namespace tarvelin;

struct Counts {
  std::mutex mutex;
  CaptureStats stats;
};

template <typename Options>
void Prepare(Options& options, const std::string& interfaceName, Counts& counts) {
  options.interfaceName = interfaceName;
  options.onReady = [](const std::string& name) {
    std::fprintf(stderr, "capturing on %s\n", name.c_str());
  };
  options.onClose = [&counts](const CaptureStats& stats) {
    std::lock_guard lock(counts.mutex);
    counts.stats = stats;
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "helper") != 0 && std::strcmp(argv[1], "direct") != 0)) {
    std::fputs("usage: tarvelin_source_flood helper|direct INTERFACE\n", stderr);
    return 2;
  }
  const bool throughHelper = std::strcmp(argv[1], "helper") == 0;
  Counts counts;
  std::unique_ptr<DatagramSource> source;
  if (throughHelper) {
    HelperSource::Options options;
    Prepare(options, argv[2], counts);
    source = std::make_unique<HelperSource>(std::move(options));
  } else {
    LiveSource::Options options;
    Prepare(options, argv[2], counts);
    source = std::make_unique<LiveSource>(std::move(options));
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
  while (!ended) {
    if (calls.WaitAndRunPending(20ms) > 0) calls.RunFor(100ms, 2ms);
    if (InterruptSignalled() && !stopping) {
      stopping = true;
      thread->Interrupt();
    }
  }
  calls.Close();
  TSnifferThread::WaitForAll();
  std::fflush(stdout);

  std::lock_guard lock(counts.mutex);
  std::fprintf(stderr, "%" PRId64 " reports shown\n", reports);
  std::fprintf(stderr, "%" PRIu64 " datagrams dropped by kernel\n", counts.stats.dropped);
  return failed ? 1 : 0;
}
