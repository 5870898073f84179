// SPDX-License-Identifier: GPL-2.0-or-later

#include "engine/sniffer_thread.h"

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

namespace tarvelin {

// ---------------------------------------------------------------------------
// The process-wide record of capture threads

namespace {

struct Registry {
  std::mutex mutex;
  std::condition_variable released;
  std::set<TSnifferThread*> objects;  // created and not yet destroyed
  int running = 0;                    // resumed and not yet released
};

// Never destroyed: capture threads may still be leaving while the process ends.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSnifferThread

TSnifferThread* TSnifferThread::CreateSuspended(CaptureShared& shared, MainThreadCalls& calls,
                                                std::unique_ptr<DatagramSource> source,
                                                Hooks hooks) {
  return new TSnifferThread(shared, calls, std::move(source), std::move(hooks));
}

TSnifferThread::TSnifferThread(CaptureShared& shared, MainThreadCalls& calls,
                               std::unique_ptr<DatagramSource> source, Hooks hooks)
    : shared_(shared),
      calls_(calls),
      source_(std::move(source)),
      hooks_(std::move(hooks)),
      loop_(shared.FPacketCount) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.objects.insert(this);
}

TSnifferThread::~TSnifferThread() {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // From here on Interrupt() and InterruptAll() no longer reach this object.
  registry.objects.erase(this);
  if (opened_ && source_) source_->Close();
}

void TSnifferThread::Resume() {
  auto& registry = TheRegistry();
  {
    std::lock_guard lock(registry.mutex);
    ++registry.running;
  }
  try {
    std::thread(&TSnifferThread::Run, this).detach();
  } catch (...) {
    std::lock_guard lock(registry.mutex);
    --registry.running;
    registry.released.notify_all();
    throw;
  }
}

std::uint64_t TSnifferThread::Dropped() const { return source_ ? source_->Dropped() : 0; }

void TSnifferThread::Terminate() { terminated_.store(true); }

bool TSnifferThread::Terminated() const { return terminated_.load(); }

void TSnifferThread::Interrupt() {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Under the lock, as InterruptAll() does: the source is never interrupted
  // while its object is being destroyed.
  if (registry.objects.count(this) == 0) return;
  InterruptSource();
}

void TSnifferThread::InterruptAll() {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  for (auto* object : registry.objects) object->InterruptSource();
}

void TSnifferThread::InterruptSource() {
  terminated_.store(true);
  if (source_) source_->Interrupt();
}

void TSnifferThread::WaitForAll() {
  auto& registry = TheRegistry();
  std::unique_lock lock(registry.mutex);
  registry.released.wait(lock, [&] { return registry.running == 0; });
}

int TSnifferThread::LiveCount() {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.running;
}

void TSnifferThread::Run() {
  try {
    Execute();
  } catch (...) {
    // An exception that leaves the body ends the capture quietly.
  }
  try {
    calls_.Synchronize([this] {
      if (hooks_.onTerminate) hooks_.onTerminate(*this);
    });
  } catch (...) {
    // The main thread no longer serves calls, or the owner's notification failed.
  }
  delete this;
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  --registry.running;
  registry.released.notify_all();
}

void TSnifferThread::Execute() {
  if (!InitSocket()) return;
  ReportLoop::End end;
  try {
    end = loop_.Run(*source_, texts, *this);
  } catch (...) {
    DoneSocket(nullptr);
    throw;
  }
  DoneSocket(end.failure ? &*end.failure : nullptr);
}

bool TSnifferThread::GoOn() { return !Terminated(); }

void TSnifferThread::Report(const ReportTexts& /*texts*/, const CapturedFrame* frame,
                            std::uint16_t length) {
  // The texts are this thread's own `texts`, where the loop builds them.
  if (frame != nullptr) {
    frame_ = *frame;
  } else {
    frame_.reset();
  }
  ParsePacket(length);
}

bool TSnifferThread::InitSocket() {
  FBindAddress = shared_.FLocalIP;
  if (!source_) {
    const SourceError error{0, "no datagram source"};
    DoneSocket(&error);
    return false;
  }
  if (auto error = source_->Open(FBindAddress)) {
    DoneSocket(&*error);
    return false;
  }
  opened_ = true;
  return true;
}

void TSnifferThread::DoneSocket(const SourceError* error) {
  struct CloseOnExit {
    TSnifferThread& self;
    ~CloseOnExit() {
      if (self.opened_) {
        self.opened_ = false;
        self.source_->Close();
      }
    }
  } closeOnExit{*this};
  if (error) {
    // An error report carries no datagram: none of the last one's texts stay.
    texts = ReportTexts{};
    frame_.reset();
    texts.FPacketText = ErrorReport(error->description);
    failure_ = *error;
    ShowPacket();
  }
}

void TSnifferThread::ParsePacket(std::uint16_t length) {
  // Only this thread writes the byte counter; it wraps around in 32 bits.
  const auto total = static_cast<std::uint32_t>(FTotalBytes.load()) + length;
  FTotalBytes.store(static_cast<std::int32_t>(total));
  ShowPacket();
}

void TSnifferThread::ShowPacket() {
  calls_.Synchronize([this] {
    if (hooks_.showPacket) hooks_.showPacket(*this);
  });
}

}  // namespace tarvelin
