// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/datagram_source.h"

namespace tarvelin {

// The script of a ScriptedSource, shared by the test that writes it and the
// source that plays it (which the capture thread owns and releases).
// Every member is safe from any thread.
class DatagramScript {
 public:
  // Open() fails with `error` (set before the capture starts).
  void FailOpen(SourceError error);
  // Queues a datagram, a failed receive, or the end of the source. A datagram
  // pushed alone comes in a raw IP frame (link type 101); PushFrame() queues a
  // frame of `linkType`, whose IPv4 datagram (when it carries one) is received.
  // The n-th entry of the script was captured at 1,700,000,000 + n seconds and
  // n microseconds. A frame's `process` is the program its source names.
  void Push(std::vector<std::uint8_t> datagram);
  // A datagram whose frame names its program (CapturedFrame::process), as
  // a source that attributes programs gives it.
  void PushFromProgram(std::vector<std::uint8_t> datagram, std::string process);
  void PushFrame(int linkType, std::vector<std::uint8_t> frame, std::string process = {});
  void PushFailure();
  void PushEnd();
  // The end of the source by a failure, which EndFailure() then tells.
  void PushEndByFailure(SourceError failure);
  // Blocking (the default): Receive() on an empty script waits for more or for
  // Interrupt(). Not blocking: an empty script ends the source.
  void SetBlocking(bool blocking);
  // What the sources of this script give as their loss count.
  void SetDropped(std::uint64_t dropped);

  // Waits until a Receive() waits on an empty script; false when `timeout` passed first.
  bool WaitUntilWaiting(std::chrono::milliseconds timeout);
  // Waits until the source has been closed; false when `timeout` passed first.
  bool WaitUntilClosed(std::chrono::milliseconds timeout);

  std::optional<std::string> openedAddress() const;  // what Open() was given
  int interrupts() const;                            // Interrupt() calls on sources of this script
  bool closed() const;
  int receives() const;  // Receive() calls that returned
  int closes() const;
  std::size_t queued() const;  // entries not yet received

 private:
  friend class ScriptedSource;
  struct Entry {
    enum class Kind { kDatagram, kFailure, kEnd } kind;
    std::vector<std::uint8_t> bytes;
    std::optional<SourceError> failure;  // kEnd by a failure
    int linkType = -1;                   // -1: a datagram without a link-layer header
    std::uint32_t number = 0;
    std::string process = {};  // its frame's program text; empty: none
  };
  void Add(Entry entry);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<SourceError> openError_;
  std::deque<Entry> entries_;
  std::uint32_t pushed_ = 0;
  bool blocking_ = true;
  int waiters_ = 0;  // Receive() calls waiting on an empty script
  std::optional<std::string> openedAddress_;
  int interrupts_ = 0;
  int receives_ = 0;
  int closes_ = 0;
  std::uint64_t dropped_ = 0;
};

// An in-memory datagram source that plays a DatagramScript. Several sources
// may play one script: they take its entries in turn.
class ScriptedSource : public DatagramSource {
 public:
  explicit ScriptedSource(std::shared_ptr<DatagramScript> script);

  std::optional<SourceError> Open(const std::string& bindAddress) override;
  int Receive(ReceiveBuffer& buffer) override;
  void Interrupt() override;
  void Close() override;
  std::uint64_t Dropped() const override;
  std::optional<CapturedFrame> LastFrame() const override;
  std::optional<SourceError> EndFailure() const override;

 private:
  std::shared_ptr<DatagramScript> script_;
  bool interrupted_ = false;               // guarded by the script's mutex
  std::optional<SourceError> endFailure_;  // capture thread only
  DatagramScript::Entry last_{};           // of the datagram received last; capture thread only
  bool hasLast_ = false;
};

// A factory of sources that all play `script`.
DatagramSourceFactory ScriptedSourceFactory(std::shared_ptr<DatagramScript> script);

}  // namespace tarvelin
