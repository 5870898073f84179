// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace tarvelin {

// Runs calls from capture threads on the main thread, one at a time, while
// the calling thread waits.
class MainThreadCalls {
 public:
  // Thrown in the calling thread when the main thread no longer serves calls.
  struct Closed : std::runtime_error {
    Closed() : std::runtime_error("the main thread no longer serves calls") {}
  };

  // `wake` must make the main thread serve the calls soon (a posted event, a
  // condition variable). It is called after a call has been queued, unless
  // the main thread has been woken already and has not begun serving since,
  // or a run of RunFor() is serving, so a stream of calls costs one wake per
  // run rather than one per call. It is also called on the main thread when a
  // run ends on its budget with calls still queued. May be empty when the
  // main thread polls. It should not throw; when it does, the call that
  // needed it is taken back and Synchronize() throws what it threw.
  explicit MainThreadCalls(std::function<void()> wake = {});

  // Capture thread: runs `fn` on the main thread and returns when it has run.
  // An exception thrown by `fn` is thrown again here. Throws Closed when the
  // calls are closed, also while waiting.
  void Synchronize(const std::function<void()>& fn);

  // Main thread: runs every queued call. Returns how many ran.
  int RunPending();
  // Main thread: waits up to `timeout` for a call, then runs the queued ones.
  int WaitAndRunPending(std::chrono::milliseconds timeout);
  // Main thread: serves calls in a run. Runs the queued calls in order and
  // goes on with each call that arrives within `gap` of the last one served,
  // until `budget` has passed since the run began; calls left queued then get
  // a wake of their own. Returns at once when nothing is queued. Returns how
  // many ran.
  int RunFor(std::chrono::microseconds budget, std::chrono::microseconds gap);
  // How many calls wait to be served.
  std::size_t Queued();
  // Main thread: fails every waiting and later call with Closed.
  void Close();

 private:
  struct Call;  // lives on the waiting caller's stack
  // Runs the first queued call with the lock released; the lock is held again on return.
  void RunFirst(std::unique_lock<std::mutex>& lock);
  // Takes a queued call out of the queue; with the mutex held.
  void Unlink(Call& call);
  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable queued_;    // a call was queued, or the calls were closed
  std::condition_variable finished_;  // a call has run, or the calls were closed
  Call* first_ = nullptr;             // the queue of waiting calls, linked through the calls
  Call* last_ = nullptr;
  // Changed with the mutex held; read without it by a main thread that spins.
  std::atomic<std::size_t> queuedCount_{0};
  bool woken_ = false;    // a wake is on its way and serving has not begun since
  bool serving_ = false;  // RunFor() is serving
  bool closed_ = false;
};

}  // namespace tarvelin
