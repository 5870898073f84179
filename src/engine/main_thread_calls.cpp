// SPDX-License-Identifier: GPL-2.0-or-later

#include "engine/main_thread_calls.h"

#include <thread>
#include <utility>

namespace tarvelin {
namespace {

// A call and the next one follow each other within microseconds while a
// capture is busy. Each side first watches for the other for this long before
// it sleeps: a sleep and a wake cost more than the wait, and when the two
// threads have to share a processor they take turns instead of queueing for
// it behind whatever else runs.
constexpr auto kSpin = std::chrono::microseconds(50);

// Watches `done` for up to `limit` (kSpin at most); true once it holds.
template <typename Done>
bool SpinUntil(Done done, std::chrono::steady_clock::duration limit) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::min<Clock::duration>(limit, kSpin);
  for (int round = 0;; ++round) {
    if (done()) return true;
    if ((round & 15) == 15) {
      if (Clock::now() >= end) return false;
      std::this_thread::yield();
    }
  }
}

}  // namespace

struct MainThreadCalls::Call {
  enum class State { kQueued, kRunning, kDone, kCancelled };
  explicit Call(const std::function<void()>& f) : fn(f) {}
  const std::function<void()>& fn;
  // Guarded by the mutex of the calls.
  State state = State::kQueued;
  Call* next = nullptr;  // the next queued call
  std::exception_ptr error;
  // Set last, once the state is final: the caller may then go on without the
  // mutex, and the main thread touches the call no more.
  std::atomic<bool> over{false};
};

MainThreadCalls::MainThreadCalls(std::function<void()> wake) : wake_(std::move(wake)) {}

void MainThreadCalls::Synchronize(const std::function<void()>& fn) {
  Call call(fn);
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) throw Closed();
    (last_ ? last_->next : first_) = &call;
    last_ = &call;
    ++queuedCount_;
    // A run in progress serves this call, or wakes the main thread again when it ends.
    wake = !woken_ && !serving_;
    woken_ = woken_ || wake;
  }
  queued_.notify_all();
  if (wake && wake_) {
    try {
      wake_();
    } catch (...) {
      // Without its wake the call might wait for ever: it is taken back,
      // unless the main thread has taken it already, and the caller is told.
      std::lock_guard lock(mutex_);
      woken_ = false;
      if (call.state == Call::State::kQueued) {
        Unlink(call);
        throw;
      }
    }
  }

  // A call that the main thread has taken is always waited for to its end:
  // it reads what the caller owns.
  if (!SpinUntil([&] { return call.over.load(std::memory_order_acquire); }, kSpin)) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return call.over.load(std::memory_order_relaxed); });
  }
  // The main thread no longer touches `call` once it is over.
  if (call.state == Call::State::kCancelled) throw Closed();
  if (call.error) std::rethrow_exception(call.error);
}

void MainThreadCalls::Unlink(Call& call) {
  Call* previous = nullptr;
  for (Call* c = first_; c; previous = c, c = c->next) {
    if (c != &call) continue;
    (previous ? previous->next : first_) = c->next;
    if (last_ == c) last_ = previous;
    --queuedCount_;
    return;
  }
}

void MainThreadCalls::RunFirst(std::unique_lock<std::mutex>& lock) {
  Call* call = first_;
  first_ = call->next;
  if (!first_) last_ = nullptr;
  --queuedCount_;
  call->state = Call::State::kRunning;
  lock.unlock();
  std::exception_ptr error;
  try {
    call->fn();
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  call->error = error;
  call->state = Call::State::kDone;
  call->over.store(true, std::memory_order_release);
  finished_.notify_all();
}

int MainThreadCalls::RunPending() {
  int ran = 0;
  std::unique_lock lock(mutex_);
  woken_ = false;
  // Only the calls queued now: a caller that queues again at once waits for the next round.
  for (auto count = queuedCount_.load(); count > 0 && first_ && !closed_; --count) {
    RunFirst(lock);
    ++ran;
  }
  return ran;
}

int MainThreadCalls::RunFor(std::chrono::microseconds budget, std::chrono::microseconds gap) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + budget;
  int ran = 0;
  std::unique_lock lock(mutex_);
  woken_ = false;
  serving_ = true;
  while (first_ && !closed_) {
    RunFirst(lock);
    ++ran;
    const auto now = Clock::now();
    if (now >= deadline) break;
    // The caller is receiving its next datagram: wait a moment for it.
    if (!first_) {
      const auto until = std::min(now + gap, deadline);
      lock.unlock();
      SpinUntil([this] { return queuedCount_.load(std::memory_order_relaxed) > 0; }, until - now);
      lock.lock();
      queued_.wait_until(lock, until, [&] { return first_ != nullptr || closed_; });
    }
  }
  // Out of time with calls waiting: they get a turn of their own after what
  // else the main thread has to do.
  serving_ = false;
  const bool wake = first_ && !closed_ && !woken_;
  if (wake) woken_ = true;
  lock.unlock();
  if (wake && wake_) wake_();
  return ran;
}

int MainThreadCalls::WaitAndRunPending(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    queued_.wait_for(lock, timeout, [&] { return first_ != nullptr || closed_; });
  }
  return RunPending();
}

std::size_t MainThreadCalls::Queued() {
  std::lock_guard lock(mutex_);
  return queuedCount_;
}

void MainThreadCalls::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Call* call = first_; call;) {
    Call* next = call->next;  // read first: a call that is over may be gone at once
    call->state = Call::State::kCancelled;
    call->over.store(true, std::memory_order_release);
    call = next;
  }
  first_ = last_ = nullptr;
  queuedCount_ = 0;
  finished_.notify_all();
  queued_.notify_all();
}

}  // namespace tarvelin
