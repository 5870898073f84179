// SPDX-License-Identifier: GPL-2.0-or-later
// What the traffic statistics cost the capture. Google Benchmark runs the
// report loop over an in-memory source with and without counting (the peer),
// TrafficStats::Add alone over 1,000 and 100,000 hosts, and BuildReport, the
// work each datagram costs anyway. Then, paced at 50,000 datagrams a second
// as a capture delivers them, the report loop's processor time with counting
// against the same run without, as a ratio; and the statistics' memory at
// 100,000 hosts, with and without a full day of one-second buckets.
//
//   stats_bench [--benchmark_filter=...]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/captured_frame.h"
#include "core/datagram_source.h"
#include "core/report.h"
#include "core/traffic_stats.h"
#include "engine/report_loop.h"
#include "engine/traffic_counter.h"
#include "support/datagram.h"

namespace {

using namespace tarvelin;

// Datagrams among `hosts` hosts: TCP, UDP and ICMP, 60 to 1,400 bytes.
std::vector<std::vector<std::uint8_t>> MakeDatagrams(std::size_t hosts) {
  std::vector<std::vector<std::uint8_t>> out;
  const std::uint8_t protocols[] = {6, 17, 6, 1};
  for (std::size_t i = 0; i < std::max<std::size_t>(hosts, 1024); ++i) {
    const std::size_t host = i % hosts;
    out.push_back(test::BuildDatagram(
        {.size = 60 + (i * 37) % 1340,
         .source = {10, static_cast<std::uint8_t>(host >> 16), static_cast<std::uint8_t>(host >> 8),
                    static_cast<std::uint8_t>(host)},
         .dest = {192, 0, 2, static_cast<std::uint8_t>(i % 7)},
         .protocol = protocols[i % 4],
         .sourcePort = static_cast<std::uint16_t>(32768 + i % 20000),
         .destPort = static_cast<std::uint16_t>(i % 3 == 0 ? 53 : 443)}));
  }
  return out;
}

// Gives `count` datagrams of `datagrams` in turn as raw IP frames, their time
// stamps 20 µs apart (50,000 a second). With `paced`, no faster than that
// either: a batch of 500 every 10 ms, `onBatch` called as each begins.
class CyclingSource : public DatagramSource {
 public:
  CyclingSource(const std::vector<std::vector<std::uint8_t>>& datagrams, std::int64_t count,
                bool paced, std::function<void()> onBatch = {})
      : datagrams_(datagrams), left_(count), paced_(paced), onBatch_(std::move(onBatch)) {}

  std::optional<SourceError> Open(const std::string&) override {
    start_ = std::chrono::steady_clock::now();
    return std::nullopt;
  }
  int Receive(ReceiveBuffer& buffer) override {
    if (left_-- <= 0) return kEndOfSource;
    if (paced_ && given_ % 500 == 0) {
      std::this_thread::sleep_until(start_ + std::chrono::milliseconds(given_ / 50));
      if (onBatch_) onBatch_();
    }
    const auto& datagram = datagrams_[given_++ % datagrams_.size()];
    std::copy(datagram.begin(), datagram.end(), buffer.begin());
    last_ = &datagram;
    return static_cast<int>(datagram.size());
  }
  std::optional<CapturedFrame> LastFrame() const override {
    const std::int64_t micro = 1700000000LL * 1000000 + (given_ - 1) * 20;
    return CapturedFrame(*last_, 101, micro / 1000000, static_cast<std::uint32_t>(micro % 1000000),
                         static_cast<std::uint32_t>(last_->size()));
  }
  void Interrupt() override {}
  void Close() override {}

 private:
  const std::vector<std::vector<std::uint8_t>>& datagrams_;
  std::int64_t left_;
  bool paced_;
  std::function<void()> onBatch_;  // at the start of each paced batch
  std::int64_t given_ = 0;
  const std::vector<std::uint8_t>* last_ = nullptr;
  std::chrono::steady_clock::time_point start_;
};

struct NoHandOff : ReportHandOff {
  bool GoOn() override { return true; }
  void Report(const ReportTexts& texts, const CapturedFrame*, std::uint16_t) override {
    benchmark::DoNotOptimize(texts.FPacketText.data());
  }
};

// range(0): 1 counts, 0 does not.
void BM_ReportLoop(benchmark::State& state) {
  const auto datagrams = MakeDatagrams(1000);
  TrafficCounter counter;
  ReportTexts texts;
  NoHandOff handOff;
  constexpr std::int64_t kBatch = 10000;
  for (auto _ : state) {
    CyclingSource source(datagrams, kBatch, false);
    source.Open("");
    ReportLoop loop;
    if (state.range(0) != 0) loop.CountTraffic(&counter);
    loop.Run(source, texts, handOff);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_TrafficStatsAdd(benchmark::State& state) {
  const auto datagrams = MakeDatagrams(static_cast<std::size_t>(state.range(0)));
  TrafficStats stats;
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto& d = datagrams[static_cast<std::size_t>(n) % datagrams.size()];
    stats.Add(d.data(), d.size(), 1700000000 + n / 50000, static_cast<std::uint32_t>(n % 50000),
              n % 2 == 0 ? "firefox-esr (4242)" : "?");
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hosts"] = static_cast<double>(stats.HostCount());
}

void BM_BuildReport(benchmark::State& state) {
  const auto datagrams = MakeDatagrams(1000);
  auto buffer = std::make_unique<ReceiveBuffer>();
  ReportTexts texts;
  std::int32_t n = 0;
  for (auto _ : state) {
    const auto& d = datagrams[static_cast<std::size_t>(n) % datagrams.size()];
    std::copy(d.begin(), d.end(), buffer->begin());
    BuildReport(*buffer, static_cast<std::uint16_t>(d.size()), ++n, texts);
    benchmark::DoNotOptimize(texts.FPacketText.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ReportLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrafficStatsAdd)->Arg(1000)->Arg(100000);
BENCHMARK(BM_BuildReport);

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The report loop over 200,000 datagrams at 50,000 a second, counting in
// every other batch of 500 (10 ms): each batch's processor time goes to its
// kind, so that the two kinds share whatever else the computer does.
void PacedComparison() {
  const auto datagrams = MakeDatagrams(1000);
  constexpr std::int64_t kDatagrams = 200000;
  TrafficCounter counter;
  ReportTexts texts;
  NoHandOff handOff;
  ReportLoop loop;
  double seconds[2] = {0, 0};  // without, with
  double batchStart = 0;
  bool counting = false;
  CyclingSource source(datagrams, kDatagrams, true, [&] {
    const double now = ThreadSeconds();
    if (batchStart != 0) seconds[counting ? 1 : 0] += now - batchStart;
    counting = !counting;
    loop.CountTraffic(counting ? &counter : nullptr);
    batchStart = ThreadSeconds();
  });
  source.Open("");
  loop.Run(source, texts, handOff);
  seconds[counting ? 1 : 0] += ThreadSeconds() - batchStart;
  const double half = kDatagrams / 2.0;
  std::printf(
      "\nAt 50,000 datagrams a second (%lld datagrams, counting in every other 10 ms):\n"
      "  report loop without statistics: %.3f s of processor time, %.3f us a datagram\n"
      "  report loop with statistics:    %.3f s of processor time, %.3f us a datagram\n"
      "  counting costs %.1f %% of the report loop's processor time (bound: 5 %%)\n",
      static_cast<long long>(kDatagrams), seconds[0], seconds[0] * 1e6 / half, seconds[1],
      seconds[1] * 1e6 / half, (seconds[1] - seconds[0]) / seconds[0] * 100);
  std::printf("  statistics of the counted half: %llu datagrams, %zu hosts\n",
              static_cast<unsigned long long>(counter.Snapshot().Total().datagrams),
              counter.Snapshot().HostCount());
}

void Memory() {
  TrafficStats stats;
  auto datagram = test::BuildDatagram({.size = 100});
  for (std::size_t n = 0; n < TrafficStats::kMaxRows; ++n) {
    const std::uint8_t address[4] = {10, static_cast<std::uint8_t>(n >> 16),
                                     static_cast<std::uint8_t>(n >> 8),
                                     static_cast<std::uint8_t>(n)};
    std::copy(address, address + 4, datagram.begin() + 12);
    std::copy(address, address + 4, datagram.begin() + 16);
    stats.Add(datagram.data(), datagram.size(), 1700000000, 0);
  }
  const double hostsOnly = static_cast<double>(stats.MemoryBytes()) / (1 << 20);
  stats.Add(datagram.data(), datagram.size(), 1700000000 + TrafficStats::kMaxBuckets - 1, 0);
  const double withDay = static_cast<double>(stats.MemoryBytes()) / (1 << 20);
  std::printf(
      "Statistics' memory at %zu hosts: %.1f MiB; with a day of one-second buckets: %.1f MiB\n",
      stats.HostCount(), hostsOnly, withDay);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PacedComparison();
  Memory();
  return 0;
}
