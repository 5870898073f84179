// SPDX-License-Identifier: GPL-2.0-or-later
// Hand-offs from a capture thread to the main thread a second: MainThreadCalls
// served in runs, beside the plain blocking call through a mutex and two
// condition variables (the peer), each with a little work on both sides (the
// capture thread's report, the main thread's showing of it).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "engine/main_thread_calls.h"

namespace {

using namespace std::chrono_literals;

// Some microseconds of work that the compiler cannot leave out.
void Work(int rounds) {
  std::uint32_t x = 1;
  for (int i = 0; i < rounds; ++i) {
    x = x * 1103515245 + 12345;
    benchmark::DoNotOptimize(x);
  }
}

// The peer: one call at a time, the caller sleeping until it has run.
class PlainCalls {
 public:
  void Synchronize(const std::function<void()>& fn) {
    std::unique_lock lock(mutex_);
    call_ = &fn;
    done_ = false;
    queued_.notify_one();
    finished_.wait(lock, [&] { return done_; });
  }
  // Serves calls until `stop` holds.
  void Serve(const std::function<bool()>& stop) {
    std::unique_lock lock(mutex_);
    while (!stop()) {
      if (!queued_.wait_for(lock, 1ms, [&] { return call_ != nullptr; })) continue;
      const auto* fn = call_;
      call_ = nullptr;
      lock.unlock();
      (*fn)();
      lock.lock();
      done_ = true;
      finished_.notify_one();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  const std::function<void()>* call_ = nullptr;
  bool done_ = false;
};

constexpr int kCalls = 20000;

// kCalls hand-offs from a capture thread, served on this thread by `serve`.
template <typename Calls, typename Serve>
void HandOff(benchmark::State& state, Serve serve) {
  const int work = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Calls calls;
    int served = 0;
    const std::function<void()> show = [&] {
      Work(work);
      ++served;
    };
    std::thread capture([&] {
      for (int i = 0; i < kCalls; ++i) {
        Work(work);
        calls.Synchronize(show);
      }
    });
    serve(calls, served);
    capture.join();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_MainThreadCalls(benchmark::State& state) {
  HandOff<tarvelin::MainThreadCalls>(state, [](auto& calls, const int& served) {
    while (served < kCalls) {
      if (calls.WaitAndRunPending(1ms) > 0) calls.RunFor(8ms, 1ms);
    }
  });
}

void BM_PlainCalls(benchmark::State& state) {
  HandOff<PlainCalls>(
      state, [](auto& calls, const int& served) { calls.Serve([&] { return served >= kCalls; }); });
}

// Rounds of work on each side: none, and about the cost of a short report.
BENCHMARK(BM_MainThreadCalls)->Arg(0)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCalls)->Arg(0)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
