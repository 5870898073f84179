// SPDX-License-Identifier: GPL-2.0-or-later

#include "engine/report_loop.h"

#include <algorithm>
#include <chrono>

namespace tarvelin {
namespace {

void Count(TrafficCounter& counter, const ReceiveBuffer& buffer, int received,
           const std::optional<CapturedFrame>& frame) {
  const auto captured = std::min(static_cast<std::size_t>(received), buffer.size());
  if (frame) {
    counter.Add(buffer.data(), captured, frame->seconds, frame->microseconds, frame->process);
    return;
  }
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  counter.Add(buffer.data(), captured, now / 1000000, static_cast<std::uint32_t>(now % 1000000),
              {});
}

}  // namespace

ReportLoop::ReportLoop(std::atomic<std::int32_t>& packetCount)
    : packetCount_(packetCount), buffer_(std::make_unique<ReceiveBuffer>()) {}

ReportLoop::End ReportLoop::Run(DatagramSource& source, ReportTexts& texts,
                                ReportHandOff& handOff) {
  while (handOff.GoOn()) {
    const int received = source.Receive(*buffer_);
    if (!handOff.UseReceived()) break;
    if (received == DatagramSource::kEndOfSource) {
      // A source that failed says why, unless it was asked to end: then its
      // end is no news to anybody.
      if (!handOff.GoOn()) break;
      return {true, source.EndFailure()};
    }
    TrafficCounter* const counter = counter_.load(std::memory_order_acquire);
    std::optional<CapturedFrame> frame;
    if (counter != nullptr && received > 0) {
      frame = source.LastFrame();
      Count(*counter, *buffer_, received, frame);
    }
    const auto length = ReportedLength(received);
    if (!length) {
      if (received >= 0) handOff.Unreported(*buffer_, received);
      continue;
    }
    // Advanced and read in one step: other loops may share the number.
    const auto previous = static_cast<std::uint32_t>(packetCount_.fetch_add(1));
    BuildReport(*buffer_, *length, static_cast<std::int32_t>(previous + 1u), texts);
    if (counter == nullptr) frame = source.LastFrame();
    if (frame && !frame->process.empty() && showProcesses_.load(std::memory_order_relaxed)) {
      AddProcessLine(texts.FPacketText, frame->process);
    }
    handOff.Report(texts, frame ? &*frame : nullptr, *length);
  }
  return {};
}

}  // namespace tarvelin
