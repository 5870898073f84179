// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/captured_frame.h"
#include "core/datagram_source.h"
#include "core/report.h"
#include "engine/traffic_counter.h"

namespace tarvelin {

// Whom a report loop works for: it says whether the loop goes on and takes
// each report. Called on the loop's thread only.
class ReportHandOff {
 public:
  virtual ~ReportHandOff() = default;

  // Asked before each receive, and once more when the source has ended:
  // false ends the loop (and a source that ends then was asked to: its end
  // is no news).
  virtual bool GoOn() = 0;
  // Asked after each receive, before its result is used: false drops it and
  // ends the loop (a frame filter that failed during the receive).
  virtual bool UseReceived() { return true; }
  // A datagram of `length` bytes (20 or fewer) at the start of `buffer`: too
  // short for a report, it gets no number.
  virtual void Unreported(const ReceiveBuffer& /*buffer*/, int /*length*/) {}
  // The report of a numbered datagram of `length` bytes, and the frame it came
  // in as the source captured it (nullptr when the source keeps no frames).
  // Both stay valid until the next receive.
  virtual void Report(const ReportTexts& texts, const CapturedFrame* frame,
                      std::uint16_t length) = 0;
};

// The one loop that turns a datagram source into reports, for the capture
// thread and for tarvelin-cli's file reading alike: it receives each
// datagram, numbers it, decodes it and hands its report on, until the
// hand-off or the source ends it. Failed receives and datagrams of 20 bytes
// or less get no number. With a TrafficCounter it also counts every datagram
// received (those too short for a report included), whatever becomes of its
// report.
class ReportLoop {
 public:
  // Numbers datagrams on from `packetCount`, the last number given, which
  // every loop whose numbers run on from the others' shares (the capture
  // threads of one window); it wraps around in 32 bits.
  explicit ReportLoop(std::atomic<std::int32_t>& packetCount);
  // Numbers datagrams from 1 on a count of its own.
  ReportLoop() : ReportLoop(ownCount_) {}
  ReportLoop(const ReportLoop&) = delete;
  ReportLoop& operator=(const ReportLoop&) = delete;

  struct End {
    // The source ended while the hand-off still wanted more; false when the
    // hand-off ended the loop.
    bool sourceEnded = false;
    // Why the source ended, when it ended by a failure (its EndFailure()).
    std::optional<SourceError> failure;
  };
  // Reads the opened `source`, building each report in `texts`, until the
  // hand-off or the source ends the loop.
  End Run(DatagramSource& source, ReportTexts& texts, ReportHandOff& handOff);

  // Whether a report names the program of its datagram (AddProcessLine), when
  // its frame carries one. May be switched from any thread, at any time: it
  // counts from the next report.
  void ShowProcesses(bool show) { showProcesses_.store(show, std::memory_order_relaxed); }
  // Counts each datagram received in `counter` from the next one on, at the
  // capture time of its frame (the moment it was received, for a source that
  // keeps no frames) and by its frame's program; nullptr counts nothing.
  // Any thread, any time; the counter outlives its use.
  void CountTraffic(TrafficCounter* counter) { counter_.store(counter, std::memory_order_release); }

 private:
  std::atomic<std::int32_t> ownCount_{0};
  std::atomic<std::int32_t>& packetCount_;
  // Zero at creation. Each datagram is written at its start: one shorter than
  // the headers that are read for it shows what earlier ones left behind.
  std::unique_ptr<ReceiveBuffer> buffer_;
  std::atomic<bool> showProcesses_{false};
  std::atomic<TrafficCounter*> counter_{nullptr};
};

}  // namespace tarvelin
