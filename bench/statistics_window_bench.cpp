// SPDX-License-Identifier: GPL-2.0-or-later
// What the statistics window costs the main window's capture (offscreen): a
// capture paced at 50,000 datagrams a second among 1,000 hosts, played
// through the window with the statistics window open and, in alternate
// rounds, closed (the peer: the capture counts its statistics either way).
// For each round it prints the processor time the program used (every
// thread: the capture's, the window's) and how often each chart repainted a
// second; then the ratio of the medians. The packet display is off, as in a
// long capture left to count (--display keeps it on).
//
//   statistics_window_bench [--seconds=N] [--rounds=N] [--display]

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPushButton>
#include <QTimer>

#include "core/captured_frame.h"
#include "core/datagram_source.h"
#include "gui/mainwindow/form1.h"
#include "gui/statistics/statistics_window.h"
#include "gui/statistics/traffic_chart.h"
#include "support/datagram.h"

namespace tarvelin {
namespace {

constexpr int kRate = 50000;  // datagrams a second
constexpr int kBatch = 500;   // given every 10 ms

// Datagrams among 1,000 hosts and a few hundred services: TCP, UDP and ICMP,
// 60 to 1,400 bytes.
std::vector<std::vector<std::uint8_t>> MakeDatagrams() {
  std::vector<std::vector<std::uint8_t>> out;
  const std::uint8_t protocols[] = {6, 17, 6, 1};
  for (std::size_t i = 0; i < 4096; ++i) {
    const std::size_t host = i % 1000;
    out.push_back(test::BuildDatagram(
        {.size = 60 + (i * 37) % 1340,
         .source = {10, 0, static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)},
         .dest = {192, 0, 2, static_cast<std::uint8_t>(i % 7)},
         .protocol = protocols[i % 4],
         .sourcePort = static_cast<std::uint16_t>(32768 + i % 20000),
         .destPort = static_cast<std::uint16_t>(i % 3 == 0 ? 53 : 443 + i % 300)}));
  }
  return out;
}

// Gives `count` datagrams of `datagrams` in turn as raw IP frames, kRate a
// second in batches of kBatch, each stamped with the time it was given; then
// ends.
class PacedSource : public DatagramSource {
 public:
  PacedSource(const std::vector<std::vector<std::uint8_t>>& datagrams, std::int64_t count)
      : datagrams_(datagrams), left_(count) {}

  std::optional<SourceError> Open(const std::string&) override {
    start_ = std::chrono::steady_clock::now();
    return std::nullopt;
  }
  int Receive(ReceiveBuffer& buffer) override {
    if (left_-- <= 0) return kEndOfSource;
    if (given_ % kBatch == 0) {
      std::this_thread::sleep_until(start_ + std::chrono::microseconds(given_ * 1000000 / kRate));
      const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
      seconds_ = now / 1000000;
      microseconds_ = static_cast<std::uint32_t>(now % 1000000);
    }
    last_ = &datagrams_[static_cast<std::size_t>(given_++) % datagrams_.size()];
    std::copy(last_->begin(), last_->end(), buffer.begin());
    return static_cast<int>(last_->size());
  }
  std::optional<CapturedFrame> LastFrame() const override {
    return CapturedFrame(*last_, 101, seconds_, microseconds_,
                         static_cast<std::uint32_t>(last_->size()));
  }
  void Interrupt() override {}
  void Close() override {}

 private:
  const std::vector<std::vector<std::uint8_t>>& datagrams_;
  std::int64_t left_;
  std::int64_t given_ = 0;
  const std::vector<std::uint8_t>* last_ = nullptr;
  std::int64_t seconds_ = 0;
  std::uint32_t microseconds_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// When the widget it watches was painted.
class PaintCounter : public QObject {
 public:
  std::vector<std::chrono::steady_clock::time_point> paints;

  // The least time between two paints, in seconds (0 with fewer than two).
  double ShortestGap() const {
    double shortest = 0;
    for (std::size_t i = 1; i < paints.size(); ++i) {
      const double gap = std::chrono::duration<double>(paints[i] - paints[i - 1]).count();
      if (i == 1 || gap < shortest) shortest = gap;
    }
    return shortest;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) paints.push_back(std::chrono::steady_clock::now());
    return QObject::eventFilter(watched, event);
  }
};

double ProcessSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

struct Round {
  double seconds = 0;         // processor time
  double wall = 0;            // elapsed
  double chartPaints = 0;     // the busier chart's repaints a second
  double shortestGap = 0;     // the least time between two repaints of a chart, in seconds
  std::uint64_t counted = 0;  // datagrams the statistics counted
};

class Bench {
 public:
  Bench(bool display, std::int64_t datagrams)
      : dir_(std::filesystem::temp_directory_path() /
             ("tarvelin-statistics-bench-" + std::to_string(::getpid()))),
        datagrams_(MakeDatagrams()),
        count_(datagrams) {
    std::filesystem::create_directories(dir_);
    Form1Environment env;
    env.getLocalIP = [] { return std::string("10.0.0.1"); };
    env.resolveHostName = [](const std::string&) { return std::string(); };
    env.listInterfaces = [] { return std::vector<InterfaceItem>{{"10.0.0.1", "eth0"}}; };
    env.sourceFactory = [this] { return std::make_unique<PacedSource>(datagrams_, count_); };
    env.logPath = (dir_ / "KVR.log").string();
    env.showMessage = [](const QString&) {};
    env.showError = [](const QString&) {};
    env.openUrl = [](const QString&) {};
    form_ = std::make_unique<TForm1>(std::move(env));
    form_->CheckBox2->setChecked(display);
    form_->CheckBox1->setChecked(false);
    form_->resize(1300, 800);
    form_->show();
    // Made once, as the menu makes it, and then closed.
    form_->StatisticsAction->trigger();
    for (auto measure : {TrafficMeasure::kDatagrams, TrafficMeasure::kBytes}) {
      form_->Statistics->chart(measure)->viewport()->installEventFilter(
          &paints_[static_cast<std::size_t>(measure)]);
    }
    form_->Statistics->close();
    QApplication::processEvents();
  }

  ~Bench() {
    form_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  Round Run(bool statisticsOpen) {
    if (statisticsOpen) {
      form_->StatisticsAction->trigger();
    } else {
      form_->Statistics->close();
    }
    // A second for the window to show itself and settle: its first paints
    // are not the capture's.
    {
      QEventLoop settle;
      QTimer::singleShot(1000, &settle, &QEventLoop::quit);
      settle.exec();
    }
    for (auto& counter : paints_) counter.paints.clear();
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = ProcessSeconds();
    form_->BitBtn6->click();
    // Waits in the event loop, as the window does, until the capture has ended.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (form_->FSniffer == nullptr) loop.quit();
    });
    poll.start(10);
    loop.exec();
    QApplication::processEvents();
    Round round;
    round.seconds = ProcessSeconds() - start;
    round.wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    round.chartPaints =
        static_cast<double>(std::max(paints_[0].paints.size(), paints_[1].paints.size())) /
        std::max(round.wall, 1e-9);
    for (const auto& counter : paints_) {
      const double gap = counter.ShortestGap();
      if (gap > 0 && (round.shortestGap == 0 || gap < round.shortestGap)) round.shortestGap = gap;
    }
    round.counted = form_->Traffic().Snapshot().Total().datagrams;
    return round;
  }

 private:
  std::filesystem::path dir_;
  std::vector<std::vector<std::uint8_t>> datagrams_;
  std::int64_t count_;
  std::unique_ptr<TForm1> form_;
  std::array<PaintCounter, 2> paints_;
};

int Main(int argc, char* argv[]) {
  int seconds = 4;
  int rounds = 3;
  bool display = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
      seconds = std::max(1, std::atoi(argv[i] + 10));
    } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + 9));
    } else if (std::strcmp(argv[i], "--display") == 0) {
      display = true;
    } else {
      std::fprintf(stderr, "usage: %s [--seconds=N] [--rounds=N] [--display]\n", argv[0]);
      return 2;
    }
  }
  const std::int64_t datagrams = std::int64_t{seconds} * kRate;
  Bench bench(display, datagrams);
  std::printf("The window's capture: %lld datagrams at %d a second, packet display %s, %d rounds\n",
              static_cast<long long>(datagrams), kRate, display ? "on" : "off", rounds);
  std::vector<double> closed;
  std::vector<double> open;
  double mostPaints = 0;
  double shortestGap = 0;
  for (int r = 1; r <= rounds; ++r) {
    for (const bool statisticsOpen : {false, true}) {
      const Round round = bench.Run(statisticsOpen);
      std::printf(
          "  round %d, statistics window %s: %.2f s of processor time in %.2f s, %llu counted, "
          "chart repainted %.2f times a second, %.3f s apart at least\n",
          r, statisticsOpen ? "open  " : "closed", round.seconds, round.wall,
          static_cast<unsigned long long>(round.counted), round.chartPaints, round.shortestGap);
      if (round.counted != static_cast<std::uint64_t>(datagrams)) {
        std::fprintf(stderr, "statistics_window_bench: counted %llu datagrams of %lld\n",
                     static_cast<unsigned long long>(round.counted),
                     static_cast<long long>(datagrams));
        return 1;
      }
      (statisticsOpen ? open : closed).push_back(round.seconds);
      if (statisticsOpen) {
        mostPaints = std::max(mostPaints, round.chartPaints);
        if (round.shortestGap > 0 && (shortestGap == 0 || round.shortestGap < shortestGap)) {
          shortestGap = round.shortestGap;
        }
      }
    }
  }
  const double a = Median(closed);
  const double b = Median(open);
  std::printf(
      "  median: %.2f s closed, %.2f s open: the open window costs %.1f %% of processor time\n"
      "  the chart repainted at most %.2f times a second, %.3f s apart at least "
      "(bound: twice a second)\n",
      a, b, (b - a) / a * 100, mostPaints, shortestGap);
  return 0;
}

}  // namespace
}  // namespace tarvelin

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return tarvelin::Main(argc, argv);
}
