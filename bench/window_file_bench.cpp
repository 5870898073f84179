// SPDX-License-Identifier: GPL-2.0-or-later
// A capture file of 200,000 datagrams (make_capture's) read in the main window,
// every report shown in the packet pane (offscreen), against tarvelin-cli -r
// on the same file with its output to /dev/null. items_per_second is the rate
// of reports; the ratio of the two is printed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "gui/mainwindow/form1.h"
#include "qt_benchmark_main.h"

extern char** environ;

namespace tarvelin {
namespace {

constexpr int kDatagrams = 200000;

// Runs `argv` with its standard output on /dev/null; returns its exit status.
int RunQuietly(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The capture, made once in a folder of the run's own.
class Capture {
 public:
  Capture() {
    char pattern[] = "/tmp/tarvelin-file-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    path_ = (dir_ / "bench.pcap").string();
    if (RunQuietly({TARVELIN_MAKE_CAPTURE_PATH, path_, std::to_string(kDatagrams)}) != 0) {
      std::abort();
    }
  }
  ~Capture() { std::filesystem::remove_all(dir_); }
  const std::string& path() const { return path_; }
  std::filesystem::path dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

Capture& TheCapture() {
  static Capture capture;
  return capture;
}

double windowRate = 0;
double cliRate = 0;

double Rate(const benchmark::State& state, std::chrono::steady_clock::duration spent) {
  return static_cast<double>(state.iterations()) * kDatagrams /
         std::chrono::duration<double>(spent).count();
}

void BM_WindowOpensFile(benchmark::State& state) {
  const Capture& capture = TheCapture();
  Form1Environment env;
  env.getLocalIP = [] { return std::string("192.168.1.20"); };
  env.listInterfaces = [] { return std::vector<InterfaceItem>{{"192.168.1.20", "eth0"}}; };
  env.logPath = (capture.dir() / "KVR.log").string();
  env.showMessage = [](const QString&) {};
  env.showError = [](const QString&) {};
  TForm1 form(std::move(env));
  form.resize(1300, 800);
  form.show();
  QApplication::processEvents();
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    form.OpenCaptureFile(QString::fromStdString(capture.path()));
    while (form.FSniffer != nullptr) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();  // the last paint
    spent += std::chrono::steady_clock::now() - start;
  }
  if (form.shared.FPacketCount.load() != kDatagrams * static_cast<int>(state.iterations())) {
    state.SkipWithError("the window did not report every datagram");
  }
  state.SetItemsProcessed(state.iterations() * kDatagrams);
  windowRate = Rate(state, spent);
}

void BM_CliReadsFile(benchmark::State& state) {
  const Capture& capture = TheCapture();
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (RunQuietly({TARVELIN_CLI_PATH, "-r", capture.path()}) != 0) {
      state.SkipWithError("tarvelin-cli failed");
    }
    spent += std::chrono::steady_clock::now() - start;
  }
  state.SetItemsProcessed(state.iterations() * kDatagrams);
  cliRate = Rate(state, spent);
}

BENCHMARK(BM_WindowOpensFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CliReadsFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace tarvelin

int main(int argc, char* argv[]) {
  if (const int status = tarvelin::RunQtBenchmarks(argc, argv); status != 0) return status;
  if (tarvelin::windowRate > 0 && tarvelin::cliRate > 0) {
    std::printf(
        "reports a second: window %.0f, tarvelin-cli %.0f; ratio (window / tarvelin-cli) %.3f\n",
        tarvelin::windowRate, tarvelin::cliRate, tarvelin::windowRate / tarvelin::cliRate);
  }
  return 0;
}
