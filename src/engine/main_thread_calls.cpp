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
  {
    std::lock_guard lock(mutex_);
    if (closed_) throw Closed();
    (last_ ? last_->next : first_) = &call;
    last_ = &call;
    ++queuedCount_;
  }
  queued_.notify_all();
  if (wake_) wake_();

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

int MainThreadCalls::RunPending() {
  int ran = 0;
  std::unique_lock lock(mutex_);
  // Only the calls queued now: a caller that queues again at once waits for the next round.
  for (auto count = queuedCount_; count > 0 && first_ && !closed_; --count) {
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
    ++ran;
  }
  return ran;
}

int MainThreadCalls::WaitAndRunPending(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    queued_.wait_for(lock, timeout, [&] { return first_ != nullptr || closed_; });
  }
  return RunPending();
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
