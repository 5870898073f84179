// SPDX-License-Identifier: GPL-2.0-or-later

#include "engine/sniffer_thread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/capture_run.h"
#include "support/datagram.h"
#include "support/scripted_source.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;

// A UDP datagram of `length` bytes (at least 28) from 10.1.2.3:1000 to 10.9.8.7:2000.
std::vector<std::uint8_t> UdpDatagram(std::size_t length) {
  return test::BuildDatagram({.size = length,
                              .source = {10, 1, 2, 3},
                              .dest = {10, 9, 8, 7},
                              .id = 1,
                              .flagsAndOffset = 0,
                              .sourcePort = 1000,
                              .destPort = 2000,
                              .payload = [](std::size_t) { return 0x41; }});
}

// What the main thread saw of one capture.
struct Seen {
  std::vector<std::string> reports;
  std::vector<std::int32_t> totals;  // FTotalBytes at each hand-off
  std::vector<std::thread::id> showThreads;
  int terminated = 0;
};

// Runs capture threads against scripts while the test's own thread serves
// their hand-offs, as the main window does.
class CaptureFixture : public ::testing::Test {
 protected:
  TSnifferThread* Start(std::shared_ptr<DatagramScript> script, Seen& seen,
                        std::function<void(TSnifferThread&)> extra = {}) {
    TSnifferThread::Hooks hooks;
    hooks.showPacket = [&seen, extra](TSnifferThread& t) {
      seen.reports.push_back(t.texts.FPacketText);
      seen.totals.push_back(t.FTotalBytes.load());
      seen.showThreads.push_back(std::this_thread::get_id());
      if (extra) extra(t);
    };
    hooks.onTerminate = [&seen](TSnifferThread&) { ++seen.terminated; };
    auto* thread = TSnifferThread::CreateSuspended(shared, calls,
                                                   std::make_unique<ScriptedSource>(script), hooks);
    thread->Resume();
    return thread;
  }

  // Serves hand-offs until `done` holds; false after 20 s.
  bool ServeUntil(const std::function<bool()>& done) { return run_.ServeUntil(done, 20s); }

  void TearDown() override {
    run_.Shutdown();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
  }

  testing::CaptureRun run_{""};
  CaptureShared& shared = run_.shared;
  MainThreadCalls& calls = run_.calls;
};

TEST_F(CaptureFixture, SkipsShortAndFailedReceivesWithoutANumber) {
  shared.FLocalIP = "10.1.2.3";
  shared.FPacketCount = 41;  // numbers run on from earlier captures
  auto script = std::make_shared<DatagramScript>();
  script->SetBlocking(false);
  script->Push(UdpDatagram(28));
  script->Push(std::vector<std::uint8_t>(20, 0x45));  // 20 bytes: skipped
  script->PushFailure();
  script->Push(std::vector<std::uint8_t>(3, 0x45));
  script->Push(UdpDatagram(28));
  script->Push(UdpDatagram(21 + 7));
  Seen seen;
  Start(script, seen);
  ASSERT_TRUE(ServeUntil([&] { return seen.terminated == 1; }));

  EXPECT_EQ(script->openedAddress(), "10.1.2.3");
  ASSERT_EQ(seen.reports.size(), 3u);
  EXPECT_NE(seen.reports[0].find("Packet ID: 42"), std::string::npos) << seen.reports[0];
  EXPECT_NE(seen.reports[1].find("Packet ID: 43"), std::string::npos) << seen.reports[1];
  EXPECT_NE(seen.reports[2].find("Packet ID: 44"), std::string::npos) << seen.reports[2];
  EXPECT_EQ(seen.totals, (std::vector<std::int32_t>{28, 56, 84}));
  EXPECT_EQ(shared.FPacketCount.load(), 44);
  for (auto id : seen.showThreads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(script->closes(), 1);
}

TEST_F(CaptureFixture, TwentyOneBytesAreDecoded) {
  auto script = std::make_shared<DatagramScript>();
  script->SetBlocking(false);
  script->Push(std::vector<std::uint8_t>{0x45, 0, 0, 21, 0, 0, 0, 0, 64, 1, 0,
                                         0,    1, 2, 3,  4, 5, 6, 7, 8,  8});
  Seen seen;
  Start(script, seen);
  ASSERT_TRUE(ServeUntil([&] { return seen.terminated == 1; }));
  ASSERT_EQ(seen.reports.size(), 1u);
  EXPECT_EQ(seen.totals, (std::vector<std::int32_t>{21}));
}

// Counters wrap around in 32 bits instead of failing.
TEST_F(CaptureFixture, CountersWrapAround) {
  shared.FPacketCount = INT32_MAX;
  auto script = std::make_shared<DatagramScript>();
  script->SetBlocking(false);
  script->Push(UdpDatagram(100));
  Seen seen;
  TSnifferThread::Hooks hooks;
  std::int32_t seenTotal = 0;
  hooks.showPacket = [&](TSnifferThread& t) {
    seen.reports.push_back(t.texts.FPacketText);
    seenTotal = t.FTotalBytes.load();
  };
  hooks.onTerminate = [&](TSnifferThread&) { ++seen.terminated; };
  auto* thread = TSnifferThread::CreateSuspended(shared, calls,
                                                 std::make_unique<ScriptedSource>(script), hooks);
  thread->FTotalBytes = INT32_MAX - 9;
  thread->Resume();
  ASSERT_TRUE(ServeUntil([&] { return seen.terminated == 1; }));
  ASSERT_EQ(seen.reports.size(), 1u);
  EXPECT_NE(seen.reports[0].find("Packet ID: -2147483648"), std::string::npos) << seen.reports[0];
  EXPECT_EQ(seenTotal, INT32_MIN + 90);
  EXPECT_EQ(shared.FPacketCount.load(), INT32_MIN);
}

// The capture thread counts every datagram while the main thread reads the
// counts: those the hand-off hides included, those too short for a report too.
TEST_F(CaptureFixture, CountsTrafficWhileTheMainThreadReads) {
  auto script = std::make_shared<DatagramScript>();
  script->SetBlocking(false);
  constexpr int kDatagrams = 200;
  for (int i = 0; i < kDatagrams; ++i) script->Push(UdpDatagram(28 + i % 3));
  script->Push(std::vector<std::uint8_t>(20, 0x45));  // no report, counted
  Seen seen;
  TrafficCounter counter;
  TSnifferThread::Hooks hooks;
  hooks.showPacket = [&](TSnifferThread& t) { seen.reports.push_back(t.texts.FPacketText); };
  hooks.onTerminate = [&](TSnifferThread&) { ++seen.terminated; };
  auto* thread = TSnifferThread::CreateSuspended(shared, calls,
                                                 std::make_unique<ScriptedSource>(script), hooks);
  thread->CountTraffic(&counter);
  thread->Resume();
  std::uint64_t lastSeen = 0;
  ASSERT_TRUE(ServeUntil([&] {
    const std::uint64_t now = counter.Snapshot().Total().datagrams;
    EXPECT_GE(now, lastSeen);
    lastSeen = now;
    return seen.terminated == 1;
  }));
  EXPECT_EQ(seen.reports.size(), std::size_t{kDatagrams});
  const TrafficStats stats = counter.Snapshot();
  EXPECT_EQ(stats.Total().datagrams, std::uint64_t{kDatagrams} + 1);
  EXPECT_EQ(stats.Total(TrafficProtocol::kUdp).datagrams, std::uint64_t{kDatagrams});
}

// Each report comes with the frame its datagram came in, as captured: the
// link-layer header kept, the time stamp the source gave it.
TEST_F(CaptureFixture, EachReportHandsOverItsFrame) {
  auto script = std::make_shared<DatagramScript>();
  script->SetBlocking(false);
  const auto ethernet = test::EthernetFrame(UdpDatagram(40));
  script->PushFrame(1, ethernet);                     // entry 0
  script->Push(std::vector<std::uint8_t>(20, 0x45));  // entry 1: no report
  script->Push(UdpDatagram(30));                      // entry 2, a raw IP frame
  Seen seen;
  struct Handed {
    std::vector<std::uint8_t> bytes;
    int linkType;
    std::int64_t seconds;
  };
  std::vector<Handed> frames;
  Start(script, seen, [&](TSnifferThread& t) {
    ASSERT_NE(t.Frame(), nullptr);
    frames.push_back({{t.Frame()->bytes.begin(), t.Frame()->bytes.end()},
                      t.Frame()->linkType,
                      t.Frame()->seconds});
  });
  ASSERT_TRUE(ServeUntil([&] { return seen.terminated == 1; }));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes, ethernet);
  EXPECT_EQ(frames[0].linkType, 1);
  EXPECT_EQ(frames[0].seconds, 1700000000);
  EXPECT_EQ(frames[1].bytes, UdpDatagram(30));
  EXPECT_EQ(frames[1].linkType, 101);
  EXPECT_EQ(frames[1].seconds, 1700000002);
  EXPECT_NE(seen.reports[0].find("Packet size: 40 "), std::string::npos) << seen.reports[0];
}

// A failed set-up gives exactly one error report and nothing else.
TEST_F(CaptureFixture, SetUpFailureGivesOneErrorReport) {
  shared.FPacketCount = 7;
  auto script = std::make_shared<DatagramScript>();
  script->FailOpen({1, "Operation not permitted.\r\n "});
  script->Push(UdpDatagram(40));
  Seen seen;
  std::vector<ReportTexts> texts;
  bool frameHanded = false;
  Start(script, seen, [&](TSnifferThread& t) {
    texts.push_back(t.texts);
    frameHanded = t.Frame() != nullptr;
  });
  ASSERT_TRUE(ServeUntil([&] { return seen.terminated == 1; }));
  ASSERT_EQ(seen.reports.size(), 1u);
  EXPECT_EQ(seen.reports[0], "Ошибка: Operation not permitted");
  EXPECT_FALSE(frameHanded);
  EXPECT_EQ(texts[0].FIPHeaderText, "");
  EXPECT_EQ(texts[0].FTCPHeaderText, "");
  EXPECT_EQ(texts[0].FSourceIP, "");
  EXPECT_EQ(texts[0].FDestIP, "");
  EXPECT_EQ(shared.FPacketCount.load(), 7);
  EXPECT_EQ(script->receives(), 0);
  EXPECT_EQ(script->queued(), 1u);
}

// Stop while nothing arrives: the thread waits for the next datagram, reports
// it, and only then ends.
TEST_F(CaptureFixture, StopWithoutTrafficWaitsForTheNextDatagram) {
  auto script = std::make_shared<DatagramScript>();
  Seen seen;
  auto* thread = Start(script, seen);
  ASSERT_TRUE(script->WaitUntilWaiting(10s));
  thread->Terminate();
  EXPECT_EQ(calls.RunPending(), 0);
  EXPECT_TRUE(script->WaitUntilWaiting(0ms)) << "still in its receive";
  EXPECT_EQ(seen.terminated, 0);
  EXPECT_EQ(TSnifferThread::LiveCount(), 1);
  EXPECT_EQ(script->closes(), 0);

  script->Push(UdpDatagram(30));
  script->Push(UdpDatagram(30));
  ASSERT_TRUE(ServeUntil([&] { return seen.terminated == 1; }));
  EXPECT_EQ(seen.reports.size(), 1u);
  EXPECT_EQ(script->receives(), 1);
  EXPECT_EQ(script->queued(), 1u);
  EXPECT_EQ(script->closes(), 1);
}

// A source that ends by a failure: its datagrams are reported, then one
// error report that carries no datagram's texts, and the thread ends. After
// Stop the same end is no news and adds nothing.
TEST_F(CaptureFixture, SourceEndingByFailureGivesOneErrorReport) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "after Stop" : "while capturing");
    auto script = std::make_shared<DatagramScript>();
    Seen seen;
    std::vector<ReportTexts> texts;
    std::vector<bool> endedByFailure;
    auto* thread = Start(script, seen, [&](TSnifferThread& t) {
      texts.push_back(t.texts);
      endedByFailure.push_back(t.EndedByFailure());
    });
    script->Push(UdpDatagram(40));
    ASSERT_TRUE(ServeUntil([&] { return seen.reports.size() == 1; }));
    if (stopped) thread->Terminate();
    script->PushEndByFailure({EIO, "the helper ended (signal 9)."});
    if (stopped) script->Push(UdpDatagram(40));  // the next datagram ends a stopped capture
    ASSERT_TRUE(ServeUntil([&] { return seen.terminated == 1; }));
    if (stopped) {
      EXPECT_EQ(seen.reports.size(), 1u);
      continue;
    }
    ASSERT_EQ(seen.reports.size(), 2u);
    EXPECT_EQ(seen.reports[1], "Ошибка: the helper ended (signal 9)");
    EXPECT_EQ(endedByFailure, (std::vector<bool>{false, true}));
    EXPECT_EQ(texts[1].FIPHeaderText, "");
    EXPECT_EQ(texts[1].FSourceIP, "");
    EXPECT_EQ(texts[1].FDestIP, "");
    EXPECT_EQ(script->closes(), 1);
  }
}

// An error raised in ShowPacket ends the capture quietly: the source is
// closed, nothing more is received, the owner still learns of the end.
TEST_F(CaptureFixture, ErrorInShowPacketEndsTheCapture) {
  auto script = std::make_shared<DatagramScript>();
  script->Push(UdpDatagram(30));
  script->Push(UdpDatagram(30));
  Seen seen;
  Start(script, seen, [](TSnifferThread&) { throw std::runtime_error("disk full"); });
  ASSERT_TRUE(ServeUntil([&] { return seen.terminated == 1; }));
  EXPECT_EQ(seen.reports.size(), 1u);
  EXPECT_EQ(script->receives(), 1);
  EXPECT_EQ(script->closes(), 1);
}

// Two captures at once share the packet number: every number is given once,
// and each capture sees its own numbers rising.
TEST_F(CaptureFixture, TwoCapturesShareThePacketNumber) {
  constexpr int kEach = 300;
  std::map<std::int32_t, int> owners;
  Seen seen[2];
  std::shared_ptr<DatagramScript> scripts[2];
  std::vector<std::int32_t> numbers[2];
  for (int i = 0; i < 2; ++i) {
    scripts[i] = std::make_shared<DatagramScript>();
    scripts[i]->SetBlocking(false);
    for (int n = 0; n < kEach; ++n) scripts[i]->Push(UdpDatagram(28 + i));
  }
  for (int i = 0; i < 2; ++i) {
    Start(scripts[i], seen[i], [&, i](TSnifferThread& t) {
      const auto& text = t.texts.FPacketText;
      const auto at = text.find("Packet ID: ");
      ASSERT_NE(at, std::string::npos);
      numbers[i].push_back(std::stoi(text.substr(at + 11)));
    });
  }
  ASSERT_TRUE(ServeUntil([&] { return seen[0].terminated == 1 && seen[1].terminated == 1; }));
  std::vector<bool> given(2 * kEach + 1, false);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(numbers[i].size(), std::size_t(kEach));
    EXPECT_TRUE(std::is_sorted(numbers[i].begin(), numbers[i].end()));
    EXPECT_EQ(seen[i].totals.back(), kEach * (28 + i));
    for (auto n : numbers[i]) {
      ASSERT_GE(n, 1);
      ASSERT_LE(n, 2 * kEach);
      EXPECT_FALSE(given[n]) << n;
      given[n] = true;
    }
  }
  EXPECT_EQ(shared.FPacketCount.load(), 2 * kEach);
}

// Start and stop in quick succession, some threads still setting up, some
// waiting, some handing off; all of them end and release themselves.
TEST_F(CaptureFixture, QuickStartAndStop) {
  auto script = std::make_shared<DatagramScript>();
  std::atomic<int> shown{0};
  int terminated = 0;
  TSnifferThread::Hooks hooks;
  hooks.showPacket = [&](TSnifferThread&) { ++shown; };
  hooks.onTerminate = [&](TSnifferThread&) { ++terminated; };
  constexpr int kThreads = 40;
  for (int i = 0; i < kThreads; ++i) {
    auto* thread = TSnifferThread::CreateSuspended(shared, calls,
                                                   std::make_unique<ScriptedSource>(script), hooks);
    thread->Resume();
    script->Push(UdpDatagram(40));
    calls.RunPending();
    thread->Terminate();
    if (i % 2) thread->Interrupt();
  }
  TSnifferThread::InterruptAll();
  ASSERT_TRUE(ServeUntil([&] { return terminated == kThreads; }));
  TSnifferThread::WaitForAll();
  EXPECT_EQ(TSnifferThread::LiveCount(), 0);
  EXPECT_EQ(shared.FPacketCount.load(), shown.load());
}

// The program ends while captures wait: the captures are interrupted, the
// calls closed; they release themselves without running onTerminate.
TEST_F(CaptureFixture, ClosedCallsEndWaitingCaptures) {
  auto script = std::make_shared<DatagramScript>();
  Seen seen[3];
  TSnifferThread* threads[3];
  for (auto& s : seen) threads[&s - seen] = Start(script, s);
  script->Push(UdpDatagram(30));
  // One of them now waits in the hand-off, the other two in their receive.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (calls.Queued() != 1 || !script->WaitUntilWaiting(0ms)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::yield();
  }
  // Still alive while the calls are open: the end of each is not served yet.
  threads[0]->Interrupt();
  calls.Close();
  // From here on they may be releasing themselves; only InterruptAll() reaches them.
  TSnifferThread::InterruptAll();
  TSnifferThread::WaitForAll();
  EXPECT_EQ(TSnifferThread::LiveCount(), 0);
  for (auto& s : seen) {
    EXPECT_EQ(s.terminated, 0);
    EXPECT_TRUE(s.reports.empty());
  }
  EXPECT_EQ(script->closes(), 3);
}

// A created thread that is never resumed belongs to its creator.
TEST_F(CaptureFixture, NeverResumedThreadIsDeletedByItsCreator) {
  auto script = std::make_shared<DatagramScript>();
  auto* thread =
      TSnifferThread::CreateSuspended(shared, calls, std::make_unique<ScriptedSource>(script), {});
  EXPECT_EQ(TSnifferThread::LiveCount(), 0);
  delete thread;
  EXPECT_FALSE(script->openedAddress().has_value());
}

TEST(MainThreadCalls, RunsOnTheServingThreadAndCarriesErrorsBack) {
  MainThreadCalls calls;
  std::thread::id ranOn;
  std::atomic<int> step{0};
  std::string caught;
  std::thread worker([&] {
    calls.Synchronize([&] { ranOn = std::this_thread::get_id(); });
    step = 1;
    try {
      calls.Synchronize([] { throw std::runtime_error("from the main thread"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    step = 2;
  });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (step != 2 && std::chrono::steady_clock::now() < deadline) calls.WaitAndRunPending(10ms);
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(caught, "from the main thread");
}

TEST(MainThreadCalls, CloseFailsWaitingAndLaterCalls) {
  std::atomic<bool> queued{false};
  MainThreadCalls calls([&] { queued = true; });
  std::atomic<int> closedSeen{0};
  std::atomic<bool> ran{false};
  auto call = [&] {
    try {
      calls.Synchronize([&] { ran = true; });
    } catch (const MainThreadCalls::Closed&) {
      ++closedSeen;
    }
  };
  std::thread waiting(call);
  while (!queued) std::this_thread::yield();
  calls.Close();
  waiting.join();
  std::thread later(call);
  later.join();
  EXPECT_EQ(calls.RunPending(), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(closedSeen, 2);
}

// A call the main thread has taken runs to its end even when it closes the
// calls itself; its caller then returns normally.
TEST(MainThreadCalls, TakenCallFinishesWhenClosedInside) {
  MainThreadCalls calls;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    calls.Synchronize([&] { calls.Close(); });
    returned = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!returned && std::chrono::steady_clock::now() < deadline) calls.WaitAndRunPending(10ms);
  worker.join();
  EXPECT_TRUE(returned);
}

// A wake that throws cannot leave its call in the queue: the caller gets the
// error, nothing dangles, and the next call is served as usual.
TEST(MainThreadCalls, ThrowingWakeTakesItsCallBack) {
  std::atomic<bool> failWake{true};
  MainThreadCalls calls([&] {
    if (failWake) throw std::bad_alloc();
  });
  std::atomic<int> ran{0};
  bool caught = false;
  std::thread worker([&] {
    try {
      calls.Synchronize([&] { ++ran; });
    } catch (const std::bad_alloc&) {
      caught = true;
    }
  });
  worker.join();
  EXPECT_TRUE(caught);
  EXPECT_EQ(calls.Queued(), 0u);
  EXPECT_EQ(calls.RunPending(), 0);
  EXPECT_EQ(ran, 0);

  failWake = false;
  std::thread second([&] { calls.Synchronize([&] { ++ran; }); });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (ran == 0 && std::chrono::steady_clock::now() < deadline) calls.WaitAndRunPending(10ms);
  second.join();
  EXPECT_EQ(ran, 1);
}

TEST(MainThreadCalls, WakeIsCalledForEveryQueuedCall) {
  std::atomic<int> wakes{0};
  MainThreadCalls calls([&] { ++wakes; });
  std::thread worker([&] {
    calls.Synchronize([] {});
    calls.Synchronize([] {});
  });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int ran = 0;
  while (ran < 2 && std::chrono::steady_clock::now() < deadline)
    ran += calls.WaitAndRunPending(10ms);
  worker.join();
  EXPECT_EQ(wakes, 2);
}

// A stream of calls is served in one run, in order, for one wake.
TEST(MainThreadCalls, RunServesAStreamForOneWake) {
  std::atomic<int> wakes{0};
  MainThreadCalls calls([&] { ++wakes; });
  std::vector<int> served;
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) calls.Synchronize([&served, i] { served.push_back(i); });
  });
  while (wakes == 0) std::this_thread::yield();
  // Generous limits: the run ends when the worker has no more calls.
  const int ran = calls.RunFor(20s, 2s);
  worker.join();
  EXPECT_EQ(ran, 200);
  EXPECT_EQ(wakes, 1);
  ASSERT_EQ(served.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(served[i], i);
}

// A run that has used up its budget leaves the waiting calls to a turn of
// their own, and wakes the main thread for it; nothing is left unserved.
TEST(MainThreadCalls, RunEndsOnItsBudgetAndWakesForTheRest) {
  std::atomic<int> wakes{0};
  MainThreadCalls calls([&] { ++wakes; });
  std::vector<std::string> served;
  std::thread second;
  std::thread first([&] {
    calls.Synchronize([&] {
      served.push_back("first");
      second = std::thread([&] { calls.Synchronize([&] { served.push_back("second"); }); });
      while (calls.Queued() == 0) std::this_thread::yield();
      std::this_thread::sleep_for(2ms);  // past the budget of the run
    });
  });
  while (wakes == 0) std::this_thread::yield();
  EXPECT_EQ(calls.RunFor(1ms, 1s), 1);
  EXPECT_EQ(wakes, 2);  // the second call was queued during the run: woken by the run's end
  EXPECT_EQ(calls.RunFor(1s, 1ms), 1);
  first.join();
  second.join();
  EXPECT_EQ(served, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(calls.RunFor(1s, 1s), 0);  // nothing queued: back at once
  EXPECT_EQ(wakes, 2);
}

}  // namespace
}  // namespace tarvelin
