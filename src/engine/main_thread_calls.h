#pragma once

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

  // `wake` is called from the calling thread after a call has been queued; it
  // must make the main thread run RunPending() soon (a posted event, a
  // condition variable). May be empty when the main thread polls.
  explicit MainThreadCalls(std::function<void()> wake = {});

  // Capture thread: runs `fn` on the main thread and returns when it has run.
  // An exception thrown by `fn` is thrown again here. Throws Closed when the
  // calls are closed, also while waiting.
  void Synchronize(const std::function<void()>& fn);

  // Main thread: runs every queued call. Returns how many ran.
  int RunPending();
  // Main thread: waits up to `timeout` for a call, then runs the queued ones.
  int WaitAndRunPending(std::chrono::milliseconds timeout);
  // Main thread: fails every waiting and later call with Closed.
  void Close();

 private:
  struct Call;  // lives on the waiting caller's stack
  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable queued_;    // a call was queued, or the calls were closed
  std::condition_variable finished_;  // a call has run, or the calls were closed
  Call* first_ = nullptr;             // the queue of waiting calls, linked through the calls
  Call* last_ = nullptr;
  std::size_t queuedCount_ = 0;
  bool closed_ = false;
};

}  // namespace tarvelin
