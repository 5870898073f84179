// SPDX-License-Identifier: GPL-2.0-or-later
// The packet log's bytes: creation, entries and their order, Windows-1251,
// the header options, switching off at Stop, and its failures.
#include <csignal>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTranslator>

#include "core/log_format.h"
#include "engine/sniffer_thread.h"
#include "gui/packet_pane/text_pane.h"
#include "platform/local_time.h"
#include "platform/system_error.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

// Splits a log into its entries: each "\r\n" TIME "\r\n" TEXT, where the time
// is one of `times`. Returns the texts; fails the test on anything else.
std::vector<std::string> Entries(const std::string& log, const std::set<std::string>& times) {
  std::vector<std::string> texts;
  std::size_t at = 0;
  while (at < log.size()) {
    EXPECT_EQ(log.compare(at, 2, "\r\n"), 0) << "entry at " << at << " starts with CR LF";
    const std::size_t timeEnd = log.find("\r\n", at + 2);
    if (timeEnd == std::string::npos) {
      ADD_FAILURE() << "no time line at " << at;
      break;
    }
    const std::string time = log.substr(at + 2, timeEnd - at - 2);
    EXPECT_TRUE(times.count(time)) << "time " << time;
    // The text runs to the next entry: CR LF, a known time, CR LF.
    std::size_t next = std::string::npos;
    for (std::size_t p = log.find("\r\n", timeEnd + 2); p != std::string::npos;
         p = log.find("\r\n", p + 1)) {
      const std::size_t e = log.find("\r\n", p + 2);
      if (e != std::string::npos && times.count(log.substr(p + 2, e - p - 2))) {
        next = p;
        break;
      }
    }
    if (next == std::string::npos) next = log.size();
    texts.push_back(log.substr(timeEnd + 2, next - timeEnd - 2));
    at = next;
  }
  return texts;
}

class PacketLog : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    startTime_ = std::time(nullptr);
  }
  // Every time text that an entry written since SetUp can carry.
  std::set<std::string> Times() const {
    std::set<std::string> times;
    for (std::time_t t = startTime_; t <= std::time(nullptr) + 1; ++t) {
      times.insert(FormatTimeOfDay(t, LongTimeFormat()));
    }
    return times;
  }
  std::vector<std::string> LogEntries() const { return Entries(ReadFileBytes(logPath), Times()); }

  void StartAndWait() {
    form->BitBtn6->click();
    ASSERT_TRUE(Drain());
  }

  std::time_t startTime_ = 0;
};

TEST_F(PacketLog, FirstStartCreatesOrEmptiesTheFileWhateverTheOptions) {
  {
    std::ofstream old(logPath, std::ios::binary);
    old << "a log of an earlier run";
  }
  Open();
  EXPECT_EQ(ReadFileBytes(logPath), "a log of an earlier run") << "untouched until Start";
  StartAndWait();
  EXPECT_EQ(form->FLogOpened, 1);
  ASSERT_TRUE(Play({Datagram("10.0.0.2", "10.0.0.1")}));
  form->BitBtn6->click();
  EXPECT_EQ(ReadFileBytes(logPath), "");
}

// The first Start keeps the earlier run's log as KVR.log.1 before it empties
// the log; a later Start of the same run keeps nothing more.
TEST_F(PacketLog, FirstStartKeepsTheEarlierLogAsDotOne) {
  const std::string kept = logPath + ".1";
  const std::string elsewhere = Folder() + "/elsewhere";
  struct Case {
    const char* name;
    const char* log;        // the earlier log's bytes; nullptr: none
    const char* olderKept;  // KVR.log.1 before Start; nullptr: none
    bool keptIsLink;        // KVR.log.1 a link to `elsewhere`
    const char* expected;   // KVR.log.1 after Start; nullptr: none
  };
  const Case cases[] = {
      {"earlier log kept", "a log of an earlier run", nullptr, false, "a log of an earlier run"},
      {"older one replaced", "the last run", "the run before", false, "the last run"},
      {"empty log", "", "the run before", false, "the run before"},
      {"no log", nullptr, nullptr, false, nullptr},
      {"link at .1 not followed", "the last run", nullptr, true, "the last run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.reset();
    script = std::make_shared<DatagramScript>();
    errors.clear();
    for (const std::string& path : {logPath, kept, elsewhere}) ::unlink(path.c_str());
    if (c.log != nullptr) {
      std::ofstream(logPath, std::ios::binary) << c.log;
      ASSERT_EQ(::chmod(logPath.c_str(), 0640), 0);
    }
    if (c.olderKept != nullptr) std::ofstream(kept, std::ios::binary) << c.olderKept;
    if (c.keptIsLink) {
      std::ofstream(elsewhere, std::ios::binary) << "not the log's";
      ASSERT_EQ(::symlink(elsewhere.c_str(), kept.c_str()), 0);
    }

    Open();
    form->CheckBox1->setChecked(true);
    StartAndWait();
    ASSERT_TRUE(Play({Datagram("10.0.0.2", "10.0.0.1")}));
    form->BitBtn6->click();
    EXPECT_TRUE(errors.empty());
    const std::string firstCapture = ReadFileBytes(logPath);
    EXPECT_FALSE(firstCapture.empty()) << "the log is written as before";
    struct stat info {};
    if (c.expected == nullptr) {
      EXPECT_NE(::lstat(kept.c_str(), &info), 0) << "nothing kept";
    } else {
      EXPECT_EQ(::lstat(kept.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(ReadFileBytes(kept), c.expected);
      if (c.log != nullptr && *c.log != '\0') {
        EXPECT_EQ(info.st_mode & 0777, 0640u) << "the earlier log's rights";
      }
    }
    if (c.keptIsLink) {
      EXPECT_EQ(ReadFileBytes(elsewhere), "not the log's");
    }

    // A second capture of the same run keeps nothing new.
    form->BitBtn6->click();
    ASSERT_TRUE(Play({Datagram("10.0.0.2", "10.0.0.1")}));
    form->BitBtn6->click();
    EXPECT_EQ(ReadFileBytes(logPath), firstCapture);
    if (c.expected != nullptr) {
      EXPECT_EQ(ReadFileBytes(kept), c.expected);
    }
  }
}

// KVR.log.1 cannot be taken (a folder holds the name): a box says so, and the
// log is emptied and written as before.
TEST_F(PacketLog, FailureToKeepTheEarlierLogIsToldAndTheLogGoesOn) {
  std::ofstream(logPath, std::ios::binary) << "a log of an earlier run";
  std::filesystem::create_directories(logPath + ".1/inside");
  Open();
  form->CheckBox1->setChecked(true);
  form->BitBtn6->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].toStdString(),
            ErrorBoxText("Журнал прошлого запуска не сохранён в ~/KVR.log.1: " +
                         SystemErrorDescription(EISDIR)));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(ReadFileBytes(logPath), "");
  ASSERT_TRUE(Play({Datagram("10.0.0.2", "10.0.0.1")}));
  form->BitBtn6->click();
  EXPECT_EQ(LogEntries().size(), 1u);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(PacketLog, NewFileIsReadableByItsOwnerOnly) {
  Open();
  StartAndWait();
  struct stat info {};
  ASSERT_EQ(::stat(logPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PacketLog, OneEntryPerReportShown) {
  Open();
  form->CheckBox1->setChecked(true);
  StartAndWait();
  const auto a = Datagram("10.0.0.2", "10.0.0.1", 6);
  const auto b = Datagram("10.0.0.1", "10.0.0.2", 17);
  ASSERT_TRUE(Play({a, b}));
  form->Timer1Timer();  // flushes
  const auto entries = LogEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], ReportOf(a, 1).FPacketText);
  EXPECT_EQ(entries[1], ReportOf(b, 2).FPacketText);
  EXPECT_EQ(ReadFileBytes(logPath).substr(0, 2), "\r\n") << "the file begins with an empty line";
}

TEST_F(PacketLog, HeaderOptionsAddEntriesInOrder) {
  Open();
  form->CheckBox1->setChecked(true);
  form->CheckBox3->setChecked(true);
  form->CheckBox4->setChecked(true);
  StartAndWait();
  const auto tcp = Datagram("10.0.0.2", "10.0.0.1", 6);
  const auto udp = Datagram("10.0.0.2", "10.0.0.1", 17);
  ASSERT_TRUE(Play({tcp, udp}));
  form->BitBtn6->click();  // Stop flushes
  const auto entries = LogEntries();
  const auto t = ReportOf(tcp, 1), u = ReportOf(udp, 2);
  ASSERT_FALSE(t.FTCPHeaderText.empty());
  ASSERT_TRUE(u.FTCPHeaderText.empty());
  const std::vector<std::string> expected = {
      t.FIPHeaderText, t.FTCPHeaderText, t.FPacketText, u.FIPHeaderText, "",  // time only
      u.FPacketText};
  EXPECT_EQ(entries, expected);
}

TEST_F(PacketLog, OnlyTheTcpHeaderOption) {
  Open();
  form->CheckBox1->setChecked(true);
  form->CheckBox4->setChecked(true);
  StartAndWait();
  const auto tcp = Datagram("10.0.0.2", "10.0.0.1", 6);
  ASSERT_TRUE(Play({tcp}));
  form->BitBtn6->click();
  const auto r = ReportOf(tcp, 1);
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{r.FTCPHeaderText, r.FPacketText}));
}

TEST_F(PacketLog, BetweenModeLogsTheIpHeaderOnlyWithItsOption) {
  Open();
  form->RadioButton5->setChecked(true);
  form->Edit7->setText("10.0.0.1");
  form->Edit8->setText("10.0.0.2");
  form->CheckBox1->setChecked(true);
  StartAndWait();
  const auto d = Datagram("10.0.0.2", "10.0.0.1");
  ASSERT_TRUE(Play({d}));
  form->CheckBox3->setChecked(true);
  ASSERT_TRUE(Play({d}));
  form->BitBtn6->click();
  const auto r1 = ReportOf(d, 1), r2 = ReportOf(d, 2);
  EXPECT_EQ(LogEntries(),
            (std::vector<std::string>{r1.FPacketText, r2.FIPHeaderText, r2.FPacketText}));
  EXPECT_EQ(Pane(), "\r\n" + r1.FIPHeaderText + "\r\n" + r1.FPacketText + "\r\n" +
                        r2.FIPHeaderText + "\r\n" + r2.FPacketText);
}

TEST_F(PacketLog, NothingLoggedWhileDisplayIsOff) {
  Open();
  form->CheckBox1->setChecked(true);
  form->CheckBox2->setChecked(false);
  StartAndWait();
  ASSERT_TRUE(Play({Datagram("10.0.0.2", "10.0.0.1"), Datagram("10.0.0.2", "10.0.0.1")}));
  form->CheckBox2->setChecked(true);
  const auto d = Datagram("10.0.0.3", "10.0.0.1");
  ASSERT_TRUE(Play({d}));
  form->BitBtn6->click();
  EXPECT_EQ(LogEntries(), std::vector<std::string>{ReportOf(d, 3).FPacketText})
      << "numbers counted on while hidden";
  EXPECT_EQ(Pane(), "\r\n" + ReportOf(d, 3).FPacketText);
}

TEST_F(PacketLog, SetUpErrorWithBothHeadersWritesTwoTimeOnlyEntriesInWindows1251) {
  script->FailOpen({EACCES, "Отказано в доступе ✓."});
  Open();
  form->CheckBox1->setChecked(true);
  form->CheckBox3->setChecked(true);
  form->CheckBox4->setChecked(true);
  form->BitBtn6->click();
  ASSERT_TRUE(WaitUntil([&] { return form->FSniffer == nullptr; }));
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
  // "Ошибка: Отказано в доступе ?" in Windows-1251.
  const std::string message =
      "\xCE\xF8\xE8\xE1\xEA\xE0: \xCE\xF2\xEA\xE0\xE7\xE0\xED\xEE \xE2 "
      "\xE4\xEE\xF1\xF2\xF3\xEF\xE5 ?";
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{"", "", message}));
  EXPECT_EQ(Pane(), "\r\nОшибка: Отказано в доступе ✓");
}

// In an English window the error report's prefix is English in the pane and
// in the log; the rest of the entry is as it came.
TEST_F(PacketLog, SetUpErrorInAnEnglishWindowIsLoggedWithTheEnglishPrefix) {
  QTranslator english;
  ASSERT_TRUE(english.load(QStringLiteral(":/tarvelin/i18n/tarvelin_en.qm")));
  QCoreApplication::installTranslator(&english);
  script->FailOpen({EACCES, "Permission denied."});
  Open();
  form->CheckBox1->setChecked(true);
  form->BitBtn6->click();
  ASSERT_TRUE(WaitUntil([&] { return form->FSniffer == nullptr; }));
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
  QCoreApplication::removeTranslator(&english);
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{"Error: Permission denied"}));
  EXPECT_EQ(Pane(), "\r\nError: Permission denied");
}

TEST_F(PacketLog, FirstStopSwitchesTheLogOffForTheRun) {
  Open();
  form->CheckBox1->setChecked(true);
  form->CheckBox3->setChecked(true);
  StartAndWait();
  const auto d = Datagram("10.0.0.2", "10.0.0.1");
  ASSERT_TRUE(Play({d}));
  form->BitBtn6->click();
  for (QCheckBox* box : {form->CheckBox1, form->CheckBox3, form->CheckBox4}) {
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
  }
  const std::string firstCapture = ReadFileBytes(logPath);
  ASSERT_FALSE(firstCapture.empty());

  // The old thread's last datagram and a second capture write nothing more.
  script->Push(Datagram("10.0.0.4", "10.0.0.1"));
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
  form->BitBtn6->click();
  ASSERT_TRUE(Play({Datagram("10.0.0.2", "10.0.0.1")}));
  form->Timer1Timer();
  form->BitBtn6->click();
  EXPECT_EQ(ReadFileBytes(logPath), firstCapture);
  EXPECT_EQ(form->shared.FPacketCount.load(), 3);
}

class LogInMissingFolder : public PacketLog {
 protected:
  Form1Environment Env() override {
    auto env = PacketLog::Env();
    env.logPath = logPath + ".d/missing/KVR.log";
    return env;
  }
};

TEST_F(LogInMissingFolder, CreationFailureBoxThenCaptureEndsAtTheFirstEntry) {
  Open();
  form->CheckBox1->setChecked(true);
  form->BitBtn6->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], QStringLiteral("Invalid filename."));
  EXPECT_EQ(form->FLogOpened, 1);
  EXPECT_NE(form->FSniffer, nullptr) << "the capture runs";
  ASSERT_TRUE(Drain());

  const auto d = Datagram("10.0.0.2", "10.0.0.1");
  script->Push(d);
  script->Push(Datagram("10.0.0.3", "10.0.0.1"));
  ASSERT_TRUE(WaitUntil([&] { return form->FSniffer == nullptr; }));
  EXPECT_EQ(Pane(), "\r\n" + ReportOf(d, 1).FPacketText) << "shown before the write failed";
  EXPECT_EQ(script->queued(), 1u) << "the capture ended at the failed write";
  EXPECT_FALSE(form->CheckBox1->isEnabled());
  EXPECT_EQ(errors.size(), 1u) << "quietly";
}

TEST_F(PacketLog, ExistingLogIsMadePrivate) {
  {
    std::ofstream old(logPath, std::ios::binary);
    old << "a log of an earlier run";
  }
  ASSERT_EQ(::chmod(logPath.c_str(), 0644), 0);
  Open();
  StartAndWait();
  struct stat info {};
  ASSERT_EQ(::stat(logPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(errors.empty());
}

class LogIsAFifo : public PacketLog {
 protected:
  Form1Environment Env() override {
    auto env = PacketLog::Env();
    env.logPath = logPath + ".fifo";
    EXPECT_EQ(::mkfifo(env.logPath.c_str(), 0644), 0);
    return env;
  }
};

TEST_F(LogIsAFifo, RefusedWithTheIoErrorMessageAndTheCaptureRuns) {
  Open();
  form->BitBtn6->click();  // a FIFO without a reader would hold a plain open
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], QStringLiteral("File access denied."));
  EXPECT_NE(form->FSniffer, nullptr);
  form->BitBtn6->click();
  ::unlink((logPath + ".fifo").c_str());
}

// The log may grow to 200 KiB only, as on a full disk.
class LogOnFullDisk : public PacketLog {
 protected:
  void SetUp() override {
    PacketLog::SetUp();
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    LimitTo(200 * 1024);
  }
  void LimitTo(rlim_t bytes) {
    rlimit small = saved_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  void TearDown() override {
    form.reset();
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
    PacketLog::TearDown();
  }
  // The system's own words for the refused write, as the error box shows them.
  static QString FullDiskText() {
    return QString::fromStdString(ErrorBoxText(SystemErrorDescription(EFBIG)));
  }
  // A capture logging five reports, fewer than fill the output buffer, so
  // that they wait there, on a disk with room for three and a half of them.
  void StartWithFiveEntriesBuffered() {
    Open();
    form->CheckBox1->setChecked(true);
    StartAndWait();
    const std::size_t entry =
        ReportOf(Datagram("10.0.0.2", "10.0.0.1", 17, 1400), 1).FPacketText.size();
    LimitTo(static_cast<rlim_t>(entry * 7 / 2));
    for (int i = 0; i < 5; ++i) script->Push(Datagram("10.0.0.2", "10.0.0.1", 17, 1400));
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(errors.empty());
  }

  // Whether the log ends with its last whole entry: every entry is a report.
  void ExpectWholeReports(std::size_t atLeast) {
    const auto entries = LogEntries();
    EXPECT_GE(entries.size(), atLeast);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i], ReportOf(Datagram("10.0.0.2", "10.0.0.1", 17, 1400),
                                     static_cast<std::int32_t>(i + 1))
                                .FPacketText)
          << "entry " << i + 1 << " of " << entries.size();
    }
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(LogOnFullDisk, WriteFailureEndsTheCaptureTellsItOnceAndTheLogEndsWhole) {
  Open();
  form->CheckBox1->setChecked(true);
  StartAndWait();
  ASSERT_TRUE(errors.empty());
  // Large reports fill the output buffer, whose write then fails.
  for (int i = 0; i < 80; ++i) script->Push(Datagram("10.0.0.2", "10.0.0.1", 17, 1400));
  ASSERT_TRUE(WaitUntil([&] { return form->FSniffer == nullptr && !errors.empty(); }));
  EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Старт"));
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_FALSE(form->CheckBox1->isEnabled());
  EXPECT_GT(script->queued(), 0u);
  ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
  EXPECT_EQ(errors, std::vector<QString>{FullDiskText()});
  ExpectWholeReports(20);

  // A second capture neither writes nor tells again.
  form->BitBtn6->click();
  ASSERT_TRUE(Play({Datagram("10.0.0.2", "10.0.0.1")}));
  form->BitBtn6->click();
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(LogOnFullDisk, FailedFlushOfTheTimerEndsTheCaptureToo) {
  StartWithFiveEntriesBuffered();
  form->Timer1Timer();
  ASSERT_TRUE(WaitUntil([&] { return form->FSniffer == nullptr && !errors.empty(); }));
  EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Старт"));
  EXPECT_EQ(errors, std::vector<QString>{FullDiskText()});
  ExpectWholeReports(3);
  EXPECT_EQ(LogEntries().size(), 3u);
}

// Entries that reach the disk only at Stop, or only at "&Выход", on a disk
// with room for three and a half of them: the failure is told right then,
// and the log ends with its last whole entry.
TEST_F(LogOnFullDisk, FailedFlushAtStopOrExitIsToldAtOnce) {
  for (const bool atExit : {false, true}) {
    SCOPED_TRACE(atExit ? "at exit" : "at Stop");
    errors.clear();
    StartWithFiveEntriesBuffered();
    if (atExit) {
      form->show();
      form->BitBtn12->click();  // "&Выход"
    } else {
      form->BitBtn6->click();  // Stop
    }
    EXPECT_EQ(errors, std::vector<QString>{FullDiskText()}) << "told before anything else happens";
    ExpectWholeReports(3);
    EXPECT_EQ(LogEntries().size(), 3u);
    form.reset();
    EXPECT_EQ(errors.size(), 1u) << "and only once";
    LimitTo(RLIM_INFINITY);
  }
}

}  // namespace
}  // namespace tarvelin::test
