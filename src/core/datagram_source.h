// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/captured_frame.h"
#include "core/ip_address.h"
#include "core/report.h"

namespace tarvelin {

// Why a source could not be opened: the system error number (0 when there is
// none) and the description to show after "Ошибка: ".
struct SourceError {
  int code = 0;
  std::string description;
};

// Frames a source passed over without a datagram to give.
struct PassedOver {
  std::uint64_t notIp = 0;         // frames that carry no IPv4 or IPv6 datagram
  std::uint64_t otherVersion = 0;  // datagrams of the IP version it was asked to leave out
};

// A source's sorting of the datagrams its frames carry: those it gives, and
// the count of what it passes over. Counted on the receiving thread, read
// from any.
class PassedOverCount {
 public:
  // Whether `datagram` (what StripLinkLayer found in a frame; empty for none)
  // is one to give under `families`; counts it when it is not.
  bool Takes(std::span<const std::uint8_t> datagram, IpFamilies families) {
    if (datagram.empty()) {
      notIp_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    if (!FamiliesTake(families, datagram[0] >> 4)) {
      otherVersion_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    return true;
  }
  PassedOver Counts() const { return {notIp_.load(), otherVersion_.load()}; }
  void Reset() {
    notIp_ = 0;
    otherVersion_ = 0;
  }

 private:
  std::atomic<std::uint64_t> notIp_{0};
  std::atomic<std::uint64_t> otherVersion_{0};
};

// Where a capture thread takes its datagrams from: live capture on an
// interface, a capture file, or a scripted sequence in tests.
class DatagramSource {
 public:
  // Receive() results other than a length.
  static constexpr int kReceiveFailed = -1;  // this receive failed; the next may succeed
  static constexpr int kEndOfSource =
      -2;  // nothing more will come (file ended, source interrupted)

  virtual ~DatagramSource() = default;

  // Opens the source on the interface that carries `bindAddress` (dotted
  // IPv4 text, possibly empty or malformed). Returns the error on failure.
  virtual std::optional<SourceError> Open(const std::string& bindAddress) = 0;

  // Blocks until the next IP datagram (link layer already stripped) and
  // copies it to the start of `buffer`, leaving the rest of it as it was.
  // Returns its length, kReceiveFailed or kEndOfSource.
  virtual int Receive(ReceiveBuffer& buffer) = 0;

  // Makes a blocked or later Receive() return kEndOfSource. Safe from any thread.
  virtual void Interrupt() = 0;

  // Releases what Open() took. Called once, after the last Receive().
  virtual void Close() = 0;

  // How many datagrams the source has lost so far for want of room (a live
  // capture whose reader fell behind). Safe from any thread.
  virtual std::uint64_t Dropped() const { return 0; }

  // Why the source ended, when a failure ended it (the capture helper died,
  // a stream or file was cut short or damaged) rather than its natural end or
  // Interrupt(). Known once Receive() has returned kEndOfSource; asked before
  // Close().
  virtual std::optional<SourceError> EndFailure() const { return std::nullopt; }

  // The frame behind the datagram that Receive() gave last, when the source
  // keeps frames; its bytes stay valid until the next Receive() or Close().
  // Allocates nothing.
  virtual std::optional<CapturedFrame> LastFrame() const { return std::nullopt; }

  // Which IP versions to give: both unless set otherwise before Open().
  // Datagrams of a version left out are passed over (PassedOverFrames()).
  virtual void SetFamilies(IpFamilies /*families*/) {}

  // The frames passed over so far. Safe from any thread.
  virtual PassedOver PassedOverFrames() const { return {}; }
};

// Whether a source passes a captured frame on: a capture filter.
using FrameFilterFunction = std::function<bool(const CapturedFrame&)>;

using DatagramSourceFactory = std::function<std::unique_ptr<DatagramSource>()>;

}  // namespace tarvelin
