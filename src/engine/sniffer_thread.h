// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/datagram_source.h"
#include "core/report.h"
#include "engine/main_thread_calls.h"
#include "engine/report_loop.h"
#include "platform/output_file.h"

namespace tarvelin {

// What the capture threads of one program run share with the main window.
struct CaptureShared {
  std::atomic<std::int32_t> FPacketCount{0};  // the last Packet ID given; never reset
  std::string FLocalIP;                       // written before any capture thread exists
};

// The worker of one capture. Created suspended; once resumed it releases
// itself when its body has ended, after telling its owner through
// `onTerminate` (run on the main thread). Never touch it after that. Its body
// is a ReportLoop over its source, numbering from the shared FPacketCount.
class TSnifferThread : private ReportHandOff {
 public:
  struct Hooks {
    // Main thread, during the hand-off: shows (and logs) the current report texts.
    std::function<void(TSnifferThread&)> showPacket;
    // Main thread, once, when the body has ended (whatever the reason), just
    // before the object releases itself. Not run when the calls are closed.
    std::function<void(TSnifferThread&)> onTerminate;
  };

  static TSnifferThread* CreateSuspended(CaptureShared& shared, MainThreadCalls& calls,
                                         std::unique_ptr<DatagramSource> source, Hooks hooks);

  void Resume();     // starts the body; the object now frees itself when it ends
  void Terminate();  // the terminate request, tested before each receive
  bool Terminated() const;
  // Also wakes a waiting receive (program end, tests). Like every member, only
  // while the object is alive: before its onTerminate has run, and before the
  // calls are closed; after that use InterruptAll().
  void Interrupt();

  // Waits until every capture thread of the process has released itself.
  static void WaitForAll();
  static int LiveCount();
  // Interrupts every capture thread that has not released itself yet; safe
  // also when some of them may be releasing themselves at this moment.
  static void InterruptAll();

  // Whether reports name the programs of their datagrams (ReportLoop::ShowProcesses).
  // Any thread, any time.
  void ShowProcesses(bool show) { loop_.ShowProcesses(show); }
  // Counts every datagram the capture receives in `counter`, whatever becomes
  // of its report (ReportLoop::CountTraffic). Any thread, any time.
  void CountTraffic(TrafficCounter* counter) { loop_.CountTraffic(counter); }

  // Report texts of the current datagram; read by ShowPacket while the thread waits.
  ReportTexts texts;
  // The frame the current datagram came in, as its source captured it; none
  // for an error report and for a source that keeps no frames. Read by
  // ShowPacket while the thread waits: its bytes are the source's and change
  // with the next datagram.
  const CapturedFrame* Frame() const { return frame_ ? &*frame_ : nullptr; }

  // The failure that the current report tells of (the capture could not be
  // set up, or its source ended by a failure), with its error number; none
  // while the report is a packet report.
  const std::optional<SourceError>& Failure() const { return failure_; }
  // Whether the current report tells of a capture that had begun and ended by
  // a failure of its source: no set-up failure, and no Stop, ended it.
  bool EndedByFailure() const { return failure_.has_value() && opened_; }

  std::atomic<std::int32_t> FSeconds{0};     // written by the main window's timer only
  std::atomic<std::int32_t> FTotalBytes{0};  // written by this thread only; wraps in 32 bits
  // Datagrams that the source lost so far (a live capture that fell behind).
  std::uint64_t Dropped() const;
  OutputFile FLogFile;  // the packet log; touched by the main thread only

  virtual ~TSnifferThread();

 protected:
  TSnifferThread(CaptureShared& shared, MainThreadCalls& calls,
                 std::unique_ptr<DatagramSource> source, Hooks hooks);
  TSnifferThread(const TSnifferThread&) = delete;
  TSnifferThread& operator=(const TSnifferThread&) = delete;
  virtual void Execute();
  virtual bool InitSocket();
  virtual void DoneSocket(const SourceError* error);  // nullptr: no report
  // The report of a datagram of `length` bytes is built: counts its bytes and
  // hands it over.
  virtual void ParsePacket(std::uint16_t length);
  void ShowPacket();  // the hand-off: runs hooks.showPacket on the main thread and waits

 private:
  void Run();
  void InterruptSource();
  // The report loop's hand-off.
  bool GoOn() override;
  void Report(const ReportTexts& texts, const CapturedFrame* frame, std::uint16_t length) override;

  CaptureShared& shared_;
  MainThreadCalls& calls_;
  std::unique_ptr<DatagramSource> source_;
  Hooks hooks_;
  std::atomic<bool> terminated_{false};
  bool opened_ = false;  // the source was opened and is not closed yet (capture thread only)
  std::optional<SourceError> failure_;
  std::optional<CapturedFrame> frame_;  // of the current datagram
  std::string FBindAddress;
  ReportLoop loop_;
};

}  // namespace tarvelin
