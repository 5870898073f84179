// SPDX-License-Identifier: GPL-2.0-or-later

#include "support/scripted_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/link_layer.h"

namespace tarvelin {

void DatagramScript::FailOpen(SourceError error) {
  std::lock_guard lock(mutex_);
  openError_ = std::move(error);
}

void DatagramScript::Add(Entry entry) {
  {
    std::lock_guard lock(mutex_);
    entry.number = pushed_++;
    entries_.push_back(std::move(entry));
  }
  changed_.notify_all();
}

void DatagramScript::Push(std::vector<std::uint8_t> datagram) {
  Add({Entry::Kind::kDatagram, std::move(datagram), std::nullopt});
}

void DatagramScript::PushFromProgram(std::vector<std::uint8_t> datagram, std::string process) {
  Add({Entry::Kind::kDatagram, std::move(datagram), std::nullopt, -1, 0, std::move(process)});
}

void DatagramScript::PushFrame(int linkType, std::vector<std::uint8_t> frame, std::string process) {
  Add({Entry::Kind::kDatagram, std::move(frame), std::nullopt, linkType, 0, std::move(process)});
}

void DatagramScript::PushFailure() { Add({Entry::Kind::kFailure, {}, std::nullopt}); }

void DatagramScript::PushEnd() { Add({Entry::Kind::kEnd, {}, std::nullopt}); }

void DatagramScript::PushEndByFailure(SourceError failure) {
  Add({Entry::Kind::kEnd, {}, std::move(failure)});
}

void DatagramScript::SetBlocking(bool blocking) {
  {
    std::lock_guard lock(mutex_);
    blocking_ = blocking;
  }
  changed_.notify_all();
}

bool DatagramScript::WaitUntilWaiting(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return waiters_ > 0; });
}

bool DatagramScript::WaitUntilClosed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return closes_ > 0; });
}

std::optional<std::string> DatagramScript::openedAddress() const {
  std::lock_guard lock(mutex_);
  return openedAddress_;
}

int DatagramScript::interrupts() const {
  std::lock_guard lock(mutex_);
  return interrupts_;
}

bool DatagramScript::closed() const {
  std::lock_guard lock(mutex_);
  return closes_ > 0;
}

int DatagramScript::receives() const {
  std::lock_guard lock(mutex_);
  return receives_;
}

void DatagramScript::SetDropped(std::uint64_t dropped) {
  std::lock_guard lock(mutex_);
  dropped_ = dropped;
}

int DatagramScript::closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

std::size_t DatagramScript::queued() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

ScriptedSource::ScriptedSource(std::shared_ptr<DatagramScript> script)
    : script_(std::move(script)) {}

std::optional<SourceError> ScriptedSource::Open(const std::string& bindAddress) {
  std::lock_guard lock(script_->mutex_);
  script_->openedAddress_ = bindAddress;
  return script_->openError_;
}

int ScriptedSource::Receive(ReceiveBuffer& buffer) {
  hasLast_ = false;
  auto& script = *script_;
  std::unique_lock lock(script.mutex_);
  if (script.entries_.empty() && script.blocking_ && !interrupted_) {
    ++script.waiters_;
    script.changed_.notify_all();
    script.changed_.wait(
        lock, [&] { return !script.entries_.empty() || !script.blocking_ || interrupted_; });
    --script.waiters_;
  }
  ++script.receives_;
  if (interrupted_ || script.entries_.empty()) return kEndOfSource;
  auto entry = std::move(script.entries_.front());
  script.entries_.pop_front();
  switch (entry.kind) {
    case DatagramScript::Entry::Kind::kFailure:
      return kReceiveFailed;
    case DatagramScript::Entry::Kind::kEnd:
      endFailure_ = std::move(entry.failure);
      return kEndOfSource;
    case DatagramScript::Entry::Kind::kDatagram:
      break;
  }
  last_ = std::move(entry);
  hasLast_ = true;
  std::span<const std::uint8_t> datagram = last_.bytes;
  if (last_.linkType >= 0) datagram = StripLinkLayer(last_.linkType, datagram);
  const auto length = std::min(datagram.size(), buffer.size());
  if (length > 0) std::memcpy(buffer.data(), datagram.data(), length);
  return static_cast<int>(length);
}

std::optional<CapturedFrame> ScriptedSource::LastFrame() const {
  if (!hasLast_) return std::nullopt;
  CapturedFrame frame;
  frame.bytes = last_.bytes;
  frame.linkType = last_.linkType >= 0 ? last_.linkType : link_type::kRawLinkType;
  frame.seconds = 1700000000 + static_cast<std::int64_t>(last_.number);
  frame.microseconds = last_.number % 1000000;
  frame.originalLength = static_cast<std::uint32_t>(last_.bytes.size());
  frame.process = last_.process;
  return frame;
}

void ScriptedSource::Interrupt() {
  {
    std::lock_guard lock(script_->mutex_);
    interrupted_ = true;
    ++script_->interrupts_;
  }
  script_->changed_.notify_all();
}

std::uint64_t ScriptedSource::Dropped() const {
  std::lock_guard lock(script_->mutex_);
  return script_->dropped_;
}

std::optional<SourceError> ScriptedSource::EndFailure() const { return endFailure_; }

void ScriptedSource::Close() {
  {
    std::lock_guard lock(script_->mutex_);
    ++script_->closes_;
  }
  script_->changed_.notify_all();
}

DatagramSourceFactory ScriptedSourceFactory(std::shared_ptr<DatagramScript> script) {
  return [script] { return std::make_unique<ScriptedSource>(script); };
}

}  // namespace tarvelin
