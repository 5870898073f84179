// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// The entry of the benchmarks that need Qt: a QApplication (offscreen unless
// QT_QPA_PLATFORM says otherwise), then Google Benchmark.

#include <benchmark/benchmark.h>

#include <QApplication>

namespace tarvelin {

// Runs the benchmarks the command line selects; returns the exit status.
inline int RunQtBenchmarks(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tarvelin
