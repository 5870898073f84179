// SPDX-License-Identifier: GPL-2.0-or-later
// Start and Stop, the counters, packet numbers across captures, and a capture
// that ends by itself bringing the window back to Idle.
#include <climits>
#include <deque>
#include <mutex>
#include <optional>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include "core/ip_address.h"
#include "engine/sniffer_thread.h"
#include "gui/packet_pane/text_pane.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

// Each Start plays a script of its own: scripts_[0] for the first capture, ...
class CaptureControl : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.sourceFactory = [this]() -> std::unique_ptr<DatagramSource> {
      std::lock_guard lock(mutex_);
      scripts_.push_back(std::make_shared<DatagramScript>());
      if (failNextOpen_) {
        scripts_.back()->FailOpen(*failNextOpen_);
        failNextOpen_.reset();
      }
      return std::make_unique<ScriptedSource>(scripts_.back());
    };
    return env;
  }

  std::shared_ptr<DatagramScript> Script(std::size_t capture) {
    std::lock_guard lock(mutex_);
    return scripts_.at(capture);
  }

  bool Handled(std::size_t capture) {
    auto s = Script(capture);
    return WaitUntil(
        [&] { return s->queued() == 0 && s->WaitUntilWaiting(std::chrono::milliseconds(0)); });
  }

  // From here on the test alone moves the window's clock: Timer1 still runs
  // while capturing, but its ticks no longer reach Timer1Timer(), which the
  // test calls once for each second it lets pass.
  void DriveTimeByHand() {
    ASSERT_TRUE(
        QObject::disconnect(form->Timer1, &QTimer::timeout, form.get(), &TForm1::Timer1Timer));
  }

  void ExpectIdle() {
    EXPECT_EQ(form->FSniffer, nullptr);
    EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Старт"));
    EXPECT_FALSE(form->Timer1->isActive());
  }
  void ExpectCapturing() {
    EXPECT_NE(form->FSniffer, nullptr);
    EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Стоп"));
    EXPECT_TRUE(form->Timer1->isActive());
  }

  std::mutex mutex_;
  std::deque<std::shared_ptr<DatagramScript>> scripts_;
  std::optional<SourceError> failNextOpen_;
};

TEST_F(CaptureControl, StartStopStartCountsAnewButNumbersRunOn) {
  Open();
  DriveTimeByHand();
  ExpectIdle();
  form->BitBtn6->click();
  ExpectCapturing();
  ASSERT_TRUE(Handled(0));
  EXPECT_EQ(Script(0)->openedAddress(), std::optional<std::string>(kLocalIP));

  const auto first = Datagram("10.0.0.1", "10.0.0.2", 17, 10);  // 38 bytes
  const auto second = Datagram("10.0.0.2", "10.0.0.1", 6, 12);  // 52 bytes
  Script(0)->Push(first);
  Script(0)->Push(second);
  ASSERT_TRUE(Handled(0));
  EXPECT_EQ(Pane(),
            "\r\n" + ReportOf(first, 1).FPacketText + "\r\n" + ReportOf(second, 2).FPacketText);
  // The counts follow the timer's events, not the clock.
  form->Timer1Timer();
  form->Timer1Timer();
  EXPECT_EQ(form->Edit4->text(), QStringLiteral("2"));
  EXPECT_EQ(form->Edit5->text(), QStringLiteral("90"));

  form->BitBtn6->click();  // Stop: no wait for the thread
  ExpectIdle();
  EXPECT_EQ(TSnifferThread::LiveCount(), 1) << "still waiting for its last datagram";
  EXPECT_EQ(form->Edit4->text(), QStringLiteral("2")) << "kept after Stop";

  // The datagram it waited for is still shown, then it ends; the window stays Idle.
  const auto last = Datagram("10.0.0.3", "10.0.0.1", 17, 4);
  Script(0)->Push(last);
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
  ExpectIdle();
  EXPECT_TRUE(Script(0)->closed());

  form->BitBtn6->click();
  ExpectCapturing();
  ASSERT_TRUE(Handled(1));
  EXPECT_EQ(form->Edit4->text(), QStringLiteral("2")) << "kept until the first timer event";

  const auto third = Datagram("10.0.0.1", "10.0.0.9", 17, 100);  // 128 bytes
  Script(1)->Push(third);
  ASSERT_TRUE(Handled(1));
  form->Timer1Timer();
  EXPECT_EQ(form->Edit4->text(), QStringLiteral("1"));
  EXPECT_EQ(form->Edit5->text(), QStringLiteral("128"));
  const std::string pane = Pane();
  EXPECT_NE(pane.find(ReportOf(last, 3).FPacketText), std::string::npos);
  EXPECT_TRUE(pane.ends_with("\r\n" + ReportOf(third, 4).FPacketText));
  EXPECT_EQ(form->shared.FPacketCount.load(), 4);
}

// The loss panel comes after the other status panels, appears with the first
// timer event that finds a loss, follows the count, and is gone at the next Start.
TEST_F(CaptureControl, LossPanelShowsWhatTheRunningCaptureLost) {
  Open();
  ASSERT_NE(form->LossPanel, nullptr);
  form->show();
  form->BitBtn6->click();
  ASSERT_TRUE(Handled(0));
  form->Timer1Timer();
  EXPECT_TRUE(form->LossPanel->isHidden()) << "nothing lost yet";
  Script(0)->SetDropped(7);
  EXPECT_TRUE(form->LossPanel->isHidden()) << "only the timer updates it";
  form->Timer1Timer();
  EXPECT_FALSE(form->LossPanel->isHidden());
  EXPECT_EQ(form->LossPanel->text(), QStringLiteral("Потеряно: 7"));
  WaitUntil([&] { return form->LossPanel->isVisible(); });
  EXPECT_GT(form->LossPanel->x(), form->StatusPanels[4]->x());
  Script(0)->SetDropped(4000000000u);
  form->Timer1Timer();
  EXPECT_EQ(form->LossPanel->text(), QStringLiteral("Потеряно: 4000000000"));

  form->BitBtn6->click();  // Stop keeps what was shown
  EXPECT_FALSE(form->LossPanel->isHidden());
  form->BitBtn6->click();  // a new capture has lost nothing yet
  ASSERT_TRUE(Handled(1));
  EXPECT_TRUE(form->LossPanel->isHidden());
  form->Timer1Timer();
  EXPECT_TRUE(form->LossPanel->isHidden());
}

TEST_F(CaptureControl, TimerFiresEverySecondWhileCapturing) {
  Open();
  form->BitBtn6->click();
  ASSERT_TRUE(Handled(0));
  ASSERT_TRUE(WaitUntil([&] { return form->Edit4->text() == QStringLiteral("1"); },
                        std::chrono::seconds(5)));
  EXPECT_EQ(form->Edit5->text(), QStringLiteral("0"));
  form->BitBtn6->click();
  EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(CaptureControl, QuickStartStopLeavesTheTotalsAsTheyWere) {
  Open();
  form->Edit4->setText("7");
  form->Edit5->setText("700");
  form->BitBtn6->click();
  form->BitBtn6->click();
  EXPECT_EQ(form->Edit4->text(), QStringLiteral("7"));
  EXPECT_EQ(form->Edit5->text(), QStringLiteral("700"));
}

TEST_F(CaptureControl, CountersWrapToNegative) {
  Open();
  DriveTimeByHand();
  form->BitBtn6->click();
  ASSERT_TRUE(Handled(0));
  form->FSniffer->FSeconds = INT_MAX;
  form->FSniffer->FTotalBytes = INT_MAX - 10;
  Script(0)->Push(Datagram("1.1.1.1", "2.2.2.2", 17, 2));  // 30 bytes
  ASSERT_TRUE(Handled(0));
  form->Timer1Timer();
  EXPECT_EQ(form->Edit4->text(), QStringLiteral("-2147483648"));
  EXPECT_EQ(form->Edit5->text(), QStringLiteral("-2147483629"));
}

TEST_F(CaptureControl, SetUpFailureReportsAndReturnsToIdle) {
  Open();
  form->CheckBox1->setChecked(true);
  failNextOpen_ = SourceError{EPERM, "Operation not permitted."};
  form->BitBtn6->click();
  ASSERT_TRUE(WaitUntil([&] { return form->FSniffer == nullptr; }));
  ExpectIdle();
  EXPECT_EQ(Pane(), "\r\nОшибка: Operation not permitted");
  EXPECT_EQ(form->shared.FPacketCount.load(), 0);
  // The log options are switched off as at Stop.
  EXPECT_FALSE(form->CheckBox1->isChecked());
  EXPECT_FALSE(form->CheckBox1->isEnabled());
  EXPECT_FALSE(form->CheckBox3->isEnabled());
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));

  // Start works again.
  form->BitBtn6->click();
  ExpectCapturing();
  ASSERT_TRUE(Handled(1));
  const auto d = Datagram("10.0.0.5", "10.0.0.1");
  Script(1)->Push(d);
  ASSERT_TRUE(Handled(1));
  EXPECT_TRUE(Pane().ends_with(ReportOf(d, 1).FPacketText));
}

TEST_F(CaptureControl, SourceEndingByItselfReturnsToIdleAndTimerLeavesItAlone) {
  Open();
  form->BitBtn6->click();
  ASSERT_TRUE(Handled(0));
  Script(0)->Push(Datagram("10.0.0.5", "10.0.0.1"));
  Script(0)->PushEnd();
  ASSERT_TRUE(WaitUntil([&] { return form->FSniffer == nullptr; }));
  ExpectIdle();
  form->Timer1Timer();  // a late timer event touches no thread
  EXPECT_TRUE(form->Edit4->text().isEmpty());
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
}

TEST_F(CaptureControl, StartFailureKeepsTheWindowIdle) {
  auto env = WindowTest::Env();
  env.sourceFactory = []() -> std::unique_ptr<DatagramSource> {
    throw std::runtime_error("no capture device");
  };
  form = std::make_unique<TForm1>(env);
  form->BitBtn6->click();
  ExpectIdle();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], QStringLiteral("no capture device."));
  EXPECT_EQ(form->FLogOpened, 0);
}

TEST_F(CaptureControl, ClosingDuringCaptureEndsEveryThreadAndKeepsTheLog) {
  Open();
  form->CheckBox1->setChecked(true);
  form->BitBtn6->click();
  ASSERT_TRUE(Handled(0));
  const auto d = Datagram("10.0.0.5", "10.0.0.1");
  Script(0)->Push(d);
  ASSERT_TRUE(Handled(0));
  form->BitBtn6->click();  // Stop: the old thread keeps waiting
  ASSERT_EQ(TSnifferThread::LiveCount(), 1);

  form->show();
  form->BitBtn12->click();  // "&Выход"
  EXPECT_EQ(TSnifferThread::LiveCount(), 0);
  EXPECT_TRUE(Script(0)->closed());
  const std::string log = ReadFileBytes(logPath);
  EXPECT_TRUE(log.ends_with(ReportOf(d, 1).FPacketText)) << log;
}

TEST_F(CaptureControl, ClosingWhileAReportWaitsForTheMainThread) {
  Open();
  form->BitBtn6->click();
  ASSERT_TRUE(Handled(0));
  // The host name's lookup answers through the same hand-off: served first.
  ASSERT_TRUE(WaitUntil([&] { return !form->StatusPanels[1]->text().isEmpty(); }));
  Script(0)->Push(Datagram("10.0.0.5", "10.0.0.1"));
  // The capture thread now queues its hand-off, which is never served: no
  // events are processed here.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (form->Calls().Queued() != 1 && std::chrono::steady_clock::now() < end) {
    std::this_thread::yield();
  }
  ASSERT_EQ(form->Calls().Queued(), 1u);
  form->close();
  EXPECT_EQ(TSnifferThread::LiveCount(), 0);
}

// A new Start ends the stopped capture that still waits for its next
// datagram, without a report: after ten Start/Stop cycles one capture waits,
// and a datagram that then reaches every source is reported once.
TEST_F(CaptureControl, StartEndsTheStoppedCaptureStillWaiting) {
  Open();
  constexpr int kCycles = 10;
  for (int i = 0; i < kCycles; ++i) {
    form->BitBtn6->click();
    ASSERT_TRUE(Handled(i));
    form->BitBtn6->click();
  }
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 1; }));
  for (int i = 0; i < kCycles - 1; ++i) {
    EXPECT_TRUE(Script(i)->closed()) << "capture " << i;
  }
  const auto d = Datagram("10.0.0.7", "10.0.0.1");
  for (int i = 0; i < kCycles; ++i) Script(i)->Push(d);
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
  EXPECT_EQ(Pane(), "\r\n" + ReportOf(d, 1).FPacketText);
  EXPECT_EQ(form->shared.FPacketCount.load(), 1);
}

// A capture whose source ends by a failure says so once, whatever the
// filter and the display option, and the window is Idle again.
TEST_F(CaptureControl, EndByFailureIsToldWhateverTheFilter) {
  struct Case {
    const char* name;
    std::function<void(TForm1&)> set;
  };
  const Case cases[] = {
      {"all packets", [](TForm1&) {}},
      {"my outgoing", [](TForm1& f) { f.RadioButton2->setChecked(true); }},
      {"from-to",
       [](TForm1& f) {
         f.RadioButton3->setChecked(true);
         f.Edit2->setText("10.0.0.7");
         f.Edit3->setText("10.0.0.1");
       }},
      {"between",
       [](TForm1& f) {
         f.RadioButton5->setChecked(true);
         f.Edit7->setText("10.0.0.7");
         f.Edit8->setText("10.0.0.1");
       }},
      {"display off", [](TForm1& f) { f.CheckBox2->setChecked(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripts_.clear();
    Open();
    c.set(*form);
    form->BitBtn6->click();
    ASSERT_TRUE(Handled(0));
    Script(0)->PushEndByFailure(SourceError{EIO, "the source failed"});
    ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
    ExpectIdle();
    EXPECT_EQ(Pane(), "\r\nОшибка: the source failed");
    form.reset();
  }
}

// Stop while a flood is being handed over: the capture ends after at most
// one more report, every report numbered is shown once, and nothing waits.
TEST_F(CaptureControl, StopDuringAFlood) {
  Open();
  form->BitBtn6->click();
  ASSERT_TRUE(Handled(0));
  constexpr int kFlood = 20000;
  for (int i = 0; i < kFlood; ++i) Script(0)->Push(Datagram("10.0.0.5", "10.0.0.1", 17, i % 64));
  ASSERT_TRUE(WaitUntil([&] { return form->shared.FPacketCount.load() >= 100; }));
  form->BitBtn6->click();  // Stop
  const int atStop = form->shared.FPacketCount.load();
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
  ExpectIdle();
  const int numbered = form->shared.FPacketCount.load();
  EXPECT_LE(numbered, atStop + 1);
  EXPECT_LT(numbered, kFlood);
  int shown = 0;
  const std::string pane = Pane();
  for (auto at = pane.find("Packet ID: "); at != std::string::npos;
       at = pane.find("Packet ID: ", at + 1)) {
    ++shown;
  }
  EXPECT_EQ(shown, numbered);
}

// A computer without an IPv4 address of its own: the window names the
// interface of the default IPv6 route in its status bar and captures there;
// "Мои исходящие пакеты" shows what comes from any of that interface's IPv6
// addresses, written in any form, and nothing from another.
class Ipv6OnlyComputer : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.getLocalIP = [] { return std::string(); };
    env.defaultIpv6Interface = [] { return std::optional<std::string>("eth0"); };
    env.interfaceSourceFactory = [this](const std::string& name) {
      capturedOn.push_back(name);
      return ScriptedSourceFactory(script)();
    };
    env.interfaceIpv6Addresses = [this](const std::string& name) {
      asked.push_back(name);
      return std::vector<Ipv6Address>{*ParseIpv6("2001:db8::1"), *ParseIpv6("fe80::1")};
    };
    return env;
  }
  std::vector<std::string> capturedOn;
  std::vector<std::string> asked;
};

TEST_F(Ipv6OnlyComputer, CapturesOnTheDefaultIpv6RouteInterface) {
  Open();
  EXPECT_EQ(form->StatusPanels[3]->text(), QStringLiteral("eth0 (только IPv6)"));
  EXPECT_EQ(form->Edit1->text(), QString());
  form->RadioButton2->setChecked(true);
  form->BitBtn6->click();
  EXPECT_EQ(capturedOn, std::vector<std::string>{"eth0"});
  EXPECT_EQ(asked, std::vector<std::string>{"eth0"});
  const auto own = BuildDatagram6(17, 1, 2, 8);  // from 2001:db8::1
  auto linkLocal = own;
  linkLocal[8] = 0xfe;
  linkLocal[9] = 0x80;
  linkLocal[10] = linkLocal[11] = 0;
  const auto other = BuildDatagram6(17, 2, 1, 8);  // from 2001:db8::2
  ASSERT_TRUE(Play({own, other, linkLocal, Datagram("10.0.0.1", "10.0.0.2")}));
  EXPECT_EQ(Pane(),
            "\r\n" + ReportOf(own, 1).FPacketText + "\r\n" + ReportOf(linkLocal, 3).FPacketText);
  form->BitBtn6->click();
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelin::test
