// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// A capture thread run by a test: the test's thread serves the hand-offs and
// keeps a copy of every report.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sniffer_thread.h"

namespace tarvelin::testing {

class CaptureRun {
 public:
  explicit CaptureRun(std::string localIP, std::int32_t firstCount = 0) {
    shared.FLocalIP = std::move(localIP);
    shared.FPacketCount = firstCount;
  }
  ~CaptureRun() { Shutdown(); }

  // Closes the hand-off and waits until every capture thread has ended, as
  // the main window does at program end.
  void Shutdown() {
    calls.Close();
    TSnifferThread::InterruptAll();
    TSnifferThread::WaitForAll();
  }

  void Start(std::unique_ptr<DatagramSource> source) {
    TSnifferThread::Hooks hooks;
    hooks.showPacket = [this](TSnifferThread& t) { reports.push_back(t.texts); };
    hooks.onTerminate = [this](TSnifferThread&) {
      ended = true;
      thread = nullptr;
    };
    thread = TSnifferThread::CreateSuspended(shared, calls, std::move(source), hooks);
    thread->Resume();
  }

  // Serves hand-offs until `done` holds or `limit` has passed; returns `done`.
  bool ServeUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      calls.WaitAndRunPending(std::chrono::milliseconds(10));
    }
    return true;
  }
  bool ServeUntilEnded(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return ServeUntil([this] { return ended; }, limit);
  }

  CaptureShared shared;
  MainThreadCalls calls;
  TSnifferThread* thread = nullptr;  // until it has ended
  std::vector<ReportTexts> reports;
  bool ended = false;
};

}  // namespace tarvelin::testing
