#include "engine/main_thread_calls.h"

#include <utility>

namespace tarvelin {

struct MainThreadCalls::Call {
  enum class State { kQueued, kRunning, kDone, kCancelled };
  explicit Call(const std::function<void()>& f) : fn(f) {}
  const std::function<void()>& fn;
  // Guarded by the mutex of the calls.
  State state = State::kQueued;
  Call* next = nullptr;  // the next queued call
  std::exception_ptr error;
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
  if (wake && wake_) wake_();

  // A call that the main thread has taken is always waited for to its end:
  // it reads what the caller owns.
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] {
    return call.state == Call::State::kDone || call.state == Call::State::kCancelled;
  });
  // The main thread no longer touches `call` once it is over.
  const bool cancelled = call.state == Call::State::kCancelled;
  lock.unlock();
  if (cancelled) throw Closed();
  if (call.error) std::rethrow_exception(call.error);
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
  finished_.notify_all();
}

int MainThreadCalls::RunPending() {
  int ran = 0;
  std::unique_lock lock(mutex_);
  woken_ = false;
  // Only the calls queued now: a caller that queues again at once waits for the next round.
  for (auto count = queuedCount_; count > 0 && first_ && !closed_; --count) {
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
    if (!first_)
      queued_.wait_until(lock, std::min(now + gap, deadline),
                         [&] { return first_ != nullptr || closed_; });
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
  for (Call* call = first_; call; call = call->next) call->state = Call::State::kCancelled;
  first_ = last_ = nullptr;
  queuedCount_ = 0;
  finished_.notify_all();
  queued_.notify_all();
}

}  // namespace tarvelin
