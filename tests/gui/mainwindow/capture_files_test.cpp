// SPDX-License-Identifier: GPL-2.0-or-later
// Capture files in the main window: a file read as a capture (the corpus
// against tarvelin-cli -r), bad files, Stop while reading, the ways to open
// one, and saving the frames of what the pane shows.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include "capture/capture_file.h"
#include "core/link_layer.h"
#include "core/log_format.h"
#include "core/pcap_format.h"
#include "engine/sniffer_thread.h"
#include "gui/packet_pane/packet_pane.h"
#include "gui/packet_pane/text_pane.h"
#include "platform/system_error.h"
#include "support/cli_run.h"
#include "support/corpus.h"
#include "support/pcap_writer.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kSeparator(78, '=');

// What the pane holds after a fresh window has shown `reports` (tarvelin-cli's
// output with --crlf, the window's line ends): each report after the line end
// that the display step puts first.
std::string PaneOf(const std::string& reports) {
  std::string pane;
  for (std::size_t at = 0; at < reports.size();) {
    std::size_t next = reports.find("\r\n" + kSeparator + "\r\n", at);
    next = next == std::string::npos ? reports.size() : next + 2;
    pane += "\r\n" + reports.substr(at, next - at);
    at = next;
  }
  return pane;
}

struct CliResult {
  int status;
  std::string out;
  std::string err;  // without "tarvelin-cli: " and the line end
};

class CaptureFiles : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.chooseCaptureFile = [this] {
      ++openDialogs;
      return chosen;
    };
    env.chooseSaveFile = [this](int datagrams) {
      saveDialogs.push_back(datagrams);
      return saveAs;
    };
    return env;
  }

  std::string Path(const std::string& name) const { return Folder() + "/" + name; }

  // Opens `path` as the user would and waits until the window is Idle again.
  bool Read(const std::string& path) {
    form->OpenCaptureFile(QString::fromStdString(path));
    return WaitIdle();
  }
  bool WaitIdle() {
    return WaitUntil([&] { return form->FSniffer == nullptr && TSnifferThread::LiveCount() == 0; });
  }

  CliResult Cli(const std::string& arguments) const {
    const std::string errFile = Path("cli-stderr");
    const test::Run run = RunCommand(std::string(TARVELIN_CLI_PATH) + " --crlf " + arguments +
                                     " 2>" + Quoted(errFile));
    std::string err = ReadFileBytes(errFile);
    if (err.rfind("tarvelin-cli: ", 0) == 0) err = err.substr(14);
    if (!err.empty() && err.back() == '\n') err.pop_back();
    return {run.status, run.output, err};
  }

  // The frames of a pcap file, with their link type.
  std::vector<Bytes> Frames(const std::string& path, int& linkType) const {
    CaptureFile file;
    EXPECT_FALSE(file.Open(path).has_value()) << path;
    linkType = file.LinkType();
    std::vector<Bytes> frames;
    std::span<const std::uint8_t> frame;
    while (file.NextFrame(frame) == CaptureFile::Next::kFrame)
      frames.emplace_back(frame.begin(), frame.end());
    return frames;
  }

  QString chosen;  // what the open dialog gives
  int openDialogs = 0;
  QString saveAs;  // what the save dialog gives
  std::vector<int> saveDialogs;
};

// Every capture of the corpus, opened in a fresh window, shows exactly what
// tarvelin-cli -r prints for it; saved from the window, it reads back with
// tarvelin-cli as the same reports, and with tcpdump as that many frames.
TEST_F(CaptureFiles, CorpusFilesShowWhatTheCliPrintsAndSaveAlike) {
  const auto files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "the corpus is not at " << TARVELIN_CORPUS_DIR;
  const bool tcpdump = std::system("command -v tcpdump >/dev/null 2>&1") == 0;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TARVELIN_CORPUS_DIR) + "/" + name;
    const CliResult cli = Cli("-r " + Quoted(path));
    ASSERT_EQ(cli.status, 0) << cli.err;
    int reports = 0;
    for (auto at = cli.out.find(kSeparator); at != std::string::npos;
         at = cli.out.find(kSeparator, at + 1)) {
      ++reports;
    }

    form.reset();
    Open();
    ASSERT_TRUE(Read(path));
    EXPECT_EQ(AsTheCliShowsIt(Pane()), PaneOf(cli.out));
    EXPECT_EQ(form->shared.FPacketCount.load(), reports);
    ASSERT_EQ(form->ShownFrames().Size(), static_cast<std::size_t>(reports));

    saveAs = QString::fromStdString(Path("saved.pcap"));
    messages.clear();
    form->SaveAction->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Сохранено пакетов: %1\n").arg(reports)))
        << messages[0].toStdString();
    EXPECT_EQ(Cli("-r " + Quoted(Path("saved.pcap"))).out, cli.out);
    if (tcpdump) {
      // One line a frame that starts with its time; some frames take more lines.
      const test::Run frames = RunCommand("tcpdump -tt -r " + Quoted(Path("saved.pcap")) +
                                          " 2>/dev/null | grep -c '^[0-9]'");
      EXPECT_EQ(std::atoi(frames.output.c_str()), reports);
    }
  }
  EXPECT_TRUE(errors.empty());
}

// Reading a file is a capture: Стоп while it reads, reports under the filter
// chosen, packet numbers running on, the log written as by the first Start
// and closed at the end, and Idle again once the file has ended.
TEST_F(CaptureFiles, ReadingIsACapture) {
  const std::string path = Path("talk.pcap");
  {
    PcapWriter pcap(path, 1);
    pcap.Frame(EthernetFrame(Datagram("10.0.0.1", "10.0.0.2")));
    pcap.Frame(EthernetFrame(Bytes(28, 1), 0x0806));  // ARP: no datagram
    pcap.Frame(EthernetFrame(Datagram("10.0.0.2", "10.0.0.1", 6)));
    pcap.Frame(EthernetFrame(Datagram("10.0.0.3", "10.0.0.1", 1)));
  }
  Open();
  form->CheckBox1->setChecked(true);
  form->OpenCaptureFile(QString::fromStdString(path));
  EXPECT_NE(form->FSniffer, nullptr);
  EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Стоп"));
  EXPECT_TRUE(form->Timer1->isActive());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Старт"));
  EXPECT_FALSE(form->Timer1->isActive());
  std::string expected;
  for (const auto& [datagram, number] : {std::pair{Datagram("10.0.0.1", "10.0.0.2"), 1},
                                         {Datagram("10.0.0.2", "10.0.0.1", 6), 2},
                                         {Datagram("10.0.0.3", "10.0.0.1", 1), 3}}) {
    expected += "\r\n" + ReportOf(datagram, number).FPacketText;
  }
  EXPECT_EQ(Pane(), expected);
  const std::string log = ReadFileBytes(logPath);
  EXPECT_NE(log.find("Packet ID: 3 "), std::string::npos) << log;
  EXPECT_FALSE(form->CheckBox1->isEnabled()) << "the log is closed as after the first capture";

  // Again, under "Пакеты между ": the numbers run on, two of three are shown.
  form->RadioButton5->setChecked(true);
  form->Edit7->setText(QStringLiteral("10.0.0.1"));
  form->Edit8->setText(QStringLiteral("10.0.0.2"));
  form->BitBtn9->click();
  ASSERT_TRUE(Read(path));
  const auto second = ReportOf(Datagram("10.0.0.1", "10.0.0.2"), 4);
  const auto third = ReportOf(Datagram("10.0.0.2", "10.0.0.1", 6), 5);
  EXPECT_EQ(Pane(), "\r\n" + second.FIPHeaderText + "\r\n" + second.FPacketText + "\r\n" +
                        third.FIPHeaderText + "\r\n" + third.FPacketText);
  EXPECT_EQ(form->shared.FPacketCount.load(), 6);
  EXPECT_EQ(form->ShownFrames().Size(), 2u);
  EXPECT_EQ(ReadFileBytes(logPath), log) << "later captures are not logged";
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(messages.empty());
}

// Стоп ends the reading: the window is Idle at once, the thread ends after at
// most the datagram it has in hand, and the counters ran meanwhile.
TEST_F(CaptureFiles, StopEndsTheReading) {
  constexpr int kDatagrams = 20000;
  const std::string path = Path("long.pcap");
  {
    PcapWriter pcap(path, 101);
    for (int i = 0; i < kDatagrams; ++i) pcap.Frame(Datagram("10.0.0.1", "10.0.0.2"));
  }
  Open();
  QObject::disconnect(form->Timer1, &QTimer::timeout, form.get(), &TForm1::Timer1Timer);
  form->OpenCaptureFile(QString::fromStdString(path));
  ASSERT_TRUE(WaitUntil([&] { return form->ShownFrames().Size() >= 3; }));
  form->Timer1Timer();
  EXPECT_EQ(form->Edit4->text(), QStringLiteral("1"));
  EXPECT_GE(form->Edit5->text().toInt(), 3 * 44);  // 44-byte datagrams
  const int numbered = form->shared.FPacketCount.load();
  form->BitBtn6->click();
  EXPECT_EQ(form->FSniffer, nullptr);
  EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Старт"));
  ASSERT_TRUE(WaitIdle());
  EXPECT_LE(form->shared.FPacketCount.load(), numbered + 1);
  EXPECT_LT(form->shared.FPacketCount.load(), kDatagrams);
  EXPECT_EQ(Pane().find("Ошибка"), std::string::npos) << "a stopped reading is no failure";
}

// A file that cannot be read whole gives the capture's error report, with
// tarvelin-cli's description, after the reports of what was read; every
// reading ends and the window is Idle again.
TEST_F(CaptureFiles, BadFilesGiveTheErrorReportAfterWhatWasRead) {
  const std::string whole = Path("whole.pcap");
  {
    PcapWriter pcap(whole, 101);
    pcap.Frame(Datagram("10.0.0.1", "10.0.0.2", 17, 100));
    pcap.Frame(Datagram("10.0.0.2", "10.0.0.1", 17, 200));
    pcap.Frame(Datagram("10.0.0.1", "10.0.0.2", 17, 300));
  }
  const std::string bytes = ReadFileBytes(whole);
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  };
  struct Case {
    const char* what;
    std::string path;
    int reports;  // read before the failure
  };
  std::vector<Case> cases = {
      {"missing", Path("missing.pcap"), 0},
      {"a folder", Folder(), 0},
      {"empty", write("empty.pcap", ""), 0},
      {"not a capture", write("notes.txt", "these are not packets\n"), 0},
      {"cut short", write("cut.pcap", bytes.substr(0, bytes.size() - 150)), 2},
      {"garbled", write("garbled.pcap", bytes.substr(0, 24 + 16 + 100) + std::string(64, '\xEE')),
       1},
      {"no IPv4 datagram", write("arp.pcap", bytes.substr(0, 24)), 0},
  };
  if (geteuid() != 0) {
    const std::string locked = write("locked.pcap", bytes);
    chmod(locked.c_str(), 0);
    cases.push_back({"unreadable", locked, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliResult cli = Cli("-r " + Quoted(c.path));
    ASSERT_FALSE(cli.err.empty());
    form.reset();  // packet numbers from 1, as tarvelin-cli's
    Open();
    ASSERT_TRUE(Read(c.path));
    EXPECT_EQ(Pane(), PaneOf(cli.out) + "\r\n" + ErrorReport(cli.err));
    EXPECT_EQ(form->ShownFrames().Size(), static_cast<std::size_t>(c.reports));
  }
  EXPECT_TRUE(errors.empty());
}

// Ctrl+O asks for the file, a file dropped on the window is read, and while a
// capture runs neither opens anything: a box says why.
TEST_F(CaptureFiles, OpenedByDialogOrDropUnlessACaptureRuns) {
  const std::string path = Path("one.pcap");
  PcapWriter(path, 101).Frame(Datagram("10.0.0.1", "10.0.0.2"));
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  auto drop = [&] {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &event);
    return enter.isAccepted();
  };
  Open();
  EXPECT_EQ(form->OpenAction->shortcut(), QKeySequence(QKeySequence::Open));
  form->OpenAction->trigger();  // cancelled: nothing happens
  EXPECT_EQ(openDialogs, 1);
  EXPECT_EQ(form->FSniffer, nullptr);
  chosen = QString::fromStdString(path);
  form->OpenAction->trigger();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(form->shared.FPacketCount.load(), 1);
  EXPECT_TRUE(drop());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(form->shared.FPacketCount.load(), 2);

  form->BitBtn6->click();  // a live capture
  TSnifferThread* live = form->FSniffer;
  ASSERT_NE(live, nullptr);
  const std::string pane = Pane();
  form->OpenAction->trigger();
  drop();
  form->OpenCaptureFile(QString::fromStdString(path));
  EXPECT_EQ(openDialogs, 2) << "no dialog while a capture runs";
  ASSERT_EQ(messages.size(), 3u);
  for (const QString& message : messages) {
    EXPECT_EQ(message, QStringLiteral("Идёт захват пакетов, файл не открыт. Остановите захват "
                                      "кнопкой «Стоп» и откройте файл снова."));
  }
  EXPECT_EQ(form->FSniffer, live);
  Play({Datagram("10.0.0.5", "10.0.0.6")});
  EXPECT_EQ(form->shared.FPacketCount.load(), 3) << "the capture goes on";
  EXPECT_TRUE(errors.empty());
}

// The frames of the reports in the pane are saved as captured (link-layer
// header, time stamp), in the order shown; those the filter hid are not, and
// typing over a report changes nothing of its frame.
TEST_F(CaptureFiles, SavesTheFramesOfTheReportsShownAsCaptured) {
  Open();
  auto* pane = qobject_cast<PacketPane*>(form->RichEdit1->widget());
  ASSERT_NE(pane, nullptr);
  const std::unique_ptr<QMenu> menu(pane->createContextMenu());
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions().back(), form->SaveAction);
  EXPECT_EQ(form->SaveAction->text(), QStringLiteral("Сохранить пакеты…"));
  EXPECT_EQ(form->SaveAction->shortcut(), QKeySequence(QKeySequence::Save));

  const std::vector<Bytes> frames = {EthernetFrame(Datagram("10.0.0.1", "10.0.0.2")),
                                     EthernetFrame(Datagram("10.0.0.9", "10.0.0.2")),
                                     EthernetFrame(Datagram("10.0.0.1", "10.0.0.2", 6, 300))};
  form->RadioButton3->setChecked(true);
  form->Edit2->setText(QStringLiteral("10.0.0.1"));
  form->Edit3->setText(QStringLiteral("10.0.0.2"));
  form->BitBtn6->click();
  for (const Bytes& frame : frames) script->PushFrame(link_type::kEthernet, frame);
  ASSERT_TRUE(Drain());
  form->BitBtn6->click();
  pane->replaceRange(2, 60, QStringLiteral("typed over by the user"));

  saveAs = QString::fromStdString(Path("shown.pcap"));
  form->SaveAction->trigger();
  EXPECT_EQ(saveDialogs, std::vector<int>{2});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], QStringLiteral("Сохранено пакетов: 2\nФайл: ") + saveAs);
  int linkType = -1;
  EXPECT_EQ(Frames(Path("shown.pcap"), linkType), (std::vector<Bytes>{frames[0], frames[2]}));
  EXPECT_EQ(linkType, link_type::kEthernet);
  const test::Run times =
      RunCommand("tcpdump -tt -r " + Quoted(Path("shown.pcap")) + " 2>/dev/null | cut -d' ' -f1");
  if (times.status == 0) {
    EXPECT_EQ(times.output, "1700000000.000000\n1700000002.000002\n");
  }

  // With a raw IP frame among them, all are saved as raw IP, and the box says so.
  form->BitBtn6->click();
  script->Push(Datagram("10.0.0.1", "10.0.0.2", 17, 40));
  ASSERT_TRUE(WaitUntil([&] { return form->ShownFrames().Size() == 3; }));
  form->BitBtn6->click();
  saveAs = QString::fromStdString(Path("mixed.pcap"));
  form->SaveAction->trigger();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Сохранено пакетов: 3\n")));
  EXPECT_TRUE(messages[1].contains(QStringLiteral("без заголовков канального уровня")));
  EXPECT_EQ(Frames(Path("mixed.pcap"), linkType),
            (std::vector<Bytes>{Datagram("10.0.0.1", "10.0.0.2"),
                                Datagram("10.0.0.1", "10.0.0.2", 6, 300),
                                Datagram("10.0.0.1", "10.0.0.2", 17, 40)}));
  EXPECT_EQ(linkType, link_type::kRaw);

  // A file that cannot be written: the error box, and nothing under its name.
  saveAs = QString::fromStdString(Path("missing/saved.pcap"));
  form->SaveAction->trigger();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], QString::fromStdString(ErrorBoxText(Path("missing/saved.pcap") + ": " +
                                                           SystemErrorDescription(ENOENT))));
  EXPECT_EQ(messages.size(), 2u);
}

// Saved as pcapng, frames of two link types stay as they are, each with the
// program its source named, though that source, which held the names, is gone.
TEST_F(CaptureFiles, SavedAsPcapngWithEveryLinkTypeAndProgram) {
  Open();
  const Bytes ethernet = EthernetFrame(Datagram("10.0.0.1", "10.0.0.2"));
  const Bytes raw = Datagram("10.0.0.2", "10.0.0.1", 17, 40);
  form->BitBtn6->click();
  script->PushFrame(link_type::kEthernet, ethernet, "firefox-esr (4242)");
  script->PushFrame(link_type::kRawLinkType, raw, "?");
  script->PushFrame(link_type::kEthernet, ethernet, "firefox-esr (4242)");
  script->PushEnd();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(form->ShownFrames().Size(), 3u);
  EXPECT_EQ(form->ShownFrames().ProcessTexts(), 2u);

  saveAs = QString::fromStdString(Path("shown.pcapng"));
  form->SaveAction->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], QStringLiteral("Сохранено пакетов: 3\nФайл: ") + saveAs);
  CaptureFile file;
  file.ReadProcesses(true);
  ASSERT_FALSE(file.Open(Path("shown.pcapng")).has_value());
  std::vector<Bytes> frames;
  std::vector<std::uint32_t> linkTypes;
  std::vector<std::string> processes;
  std::span<const std::uint8_t> frame;
  while (file.NextFrame(frame) == CaptureFile::Next::kFrame) {
    frames.emplace_back(frame.begin(), frame.end());
    linkTypes.push_back(FileLinkType(file.LinkType()));
    processes.emplace_back(file.LastFrame().process);
  }
  EXPECT_EQ(frames, (std::vector<Bytes>{ethernet, raw, ethernet}));
  EXPECT_EQ(linkTypes, (std::vector<std::uint32_t>{1, 101, 1}));
  EXPECT_EQ(processes, (std::vector<std::string>{"firefox-esr (4242)", "?", "firefox-esr (4242)"}));
}

// Frames leave with their reports: at the pane's bound of 200,000 lines the
// frame of the oldest report goes with its last line, and "Очистить" takes
// them all; with none left nothing is asked, the box says so.
TEST_F(CaptureFiles, FramesLeaveWithTheirReports) {
  Open();
  form->BitBtn6->click();
  // A 40-byte datagram's report and its leading line end take 11 lines, so
  // the pane holds the last lines of the last 199,999 / 11 + 1 reports.
  constexpr int kDatagrams = 20000;
  for (int i = 0; i < kDatagrams; ++i) script->Push(Datagram("10.0.0.1", "10.0.0.2", 17, 12));
  ASSERT_TRUE(WaitUntil([&] { return form->shared.FPacketCount.load() == kDatagrams; },
                        std::chrono::seconds(60)));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(form->RichEdit1->lastLineNumber() - form->RichEdit1->firstLineNumber() + 1,
            TextPane::kMaxLines);
  EXPECT_EQ(form->ShownFrames().Size(), 199999u / 11 + 1);
  EXPECT_EQ(form->ShownFrames().Bytes(), (199999u / 11 + 1) * 40);

  form->BitBtn9->click();
  EXPECT_EQ(form->ShownFrames().Size(), 0u);
  EXPECT_EQ(form->ShownFrames().Bytes(), 0u);
  form->BitBtn6->click();
  form->SaveAction->trigger();
  EXPECT_TRUE(saveDialogs.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], QStringLiteral("В окне нет пакетов, сохранять нечего."));
}

// The menu bar's "Файл" and "Захват": open, save and quit, and "Только IPv4",
// which reads a file (and captures) as a window without IPv6 does, kept for
// the next run. Both versions by default, numbered in one sequence.
TEST_F(CaptureFiles, MenusAndIpv4Only) {
  const Bytes v4 = Datagram("10.0.0.1", "10.0.0.2");
  const Bytes v6 = BuildDatagram6(17, 1, 2, 16);
  const std::string path = Path("both.pcap");
  {
    PcapWriter pcap(path, 1);
    pcap.Frame(EthernetFrame(v4));
    pcap.Frame(EthernetFrame(v6, 0x86DD));
    pcap.Frame(EthernetFrame(v4));
  }
  std::vector<bool> kept;
  for (const bool remembered : {false, true}) {
    SCOPED_TRACE(remembered);
    kept.clear();
    auto env = Env();
    env.loadIpv4Only = [remembered] { return remembered; };
    env.saveIpv4Only = [&kept](bool on) { kept.push_back(on); };
    form = std::make_unique<TForm1>(env);
    auto* file = form->findChild<QMenu*>(QStringLiteral("FileMenu"));
    auto* capture = form->findChild<QMenu*>(QStringLiteral("CaptureMenu"));
    ASSERT_NE(file, nullptr);
    ASSERT_NE(capture, nullptr);
    const QList<QAction*> fileItems = file->actions();
    ASSERT_EQ(fileItems.size(), 4);
    EXPECT_EQ(fileItems[0], form->OpenAction);
    EXPECT_EQ(fileItems[1], form->SaveAction);
    EXPECT_EQ(fileItems[3]->shortcut(), QKeySequence(QKeySequence::Quit));
    // Старт/Стоп, a separator, Только IPv4, (Программы в отчётах, a separator,
    // Все программы: programs_test.cpp), a separator, Удалённый захват…, a
    // separator, the interface menu.
    ASSERT_EQ(capture->actions().size(), 10);
    EXPECT_EQ(capture->actions()[0], form->StartStopAction);
    EXPECT_EQ(form->StartStopAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_EQ(capture->actions()[2], form->Ipv4OnlyAction);
    EXPECT_EQ(capture->actions()[7], form->RemoteCaptureAction);
    EXPECT_EQ(capture->actions()[9], form->InterfaceMenu->menuAction());
    EXPECT_TRUE(form->Ipv4OnlyAction->isCheckable());
    EXPECT_EQ(form->Ipv4OnlyAction->isChecked(), remembered);

    form->CheckBox1->setChecked(true);  // the packet log
    ASSERT_TRUE(Read(path));
    // At the file's end the counters show its totals, though it took less than the timer's period.
    EXPECT_FALSE(form->Edit4->text().isEmpty());
    EXPECT_EQ(form->Edit5->text(), QString::number(remembered ? 2 * 44 : 2 * 44 + 64));
    // IPv6 reports are logged as IPv4 ones.
    const std::string log = ReadFileBytes(logPath);
    EXPECT_EQ(log.find("2001:db8::1: 5353\r\n") != std::string::npos, !remembered) << log;
    if (remembered) {
      EXPECT_EQ(Pane(),
                "\r\n" + ReportOf(v4, 1).FPacketText + "\r\n" + ReportOf(v4, 2).FPacketText);
    } else {
      EXPECT_EQ(Pane(), "\r\n" + ReportOf(v4, 1).FPacketText + "\r\n" +
                            ReportOf(v6, 2).FPacketText + "\r\n" + ReportOf(v4, 3).FPacketText);
    }
    // Switched, it holds from the next reading on, and is kept.
    form->Ipv4OnlyAction->trigger();
    EXPECT_EQ(kept, std::vector<bool>{!remembered});
    form->BitBtn9->click();
    const std::int32_t before = form->shared.FPacketCount.load();
    ASSERT_TRUE(Read(path));
    EXPECT_EQ(form->shared.FPacketCount.load(), before + (remembered ? 3 : 2));
    EXPECT_EQ(Pane().find("2001:db8::1") != std::string::npos, remembered) << Pane();
  }
  // "Старт/Стоп" (Ctrl+E) is the button's second way.
  form->StartStopAction->trigger();
  EXPECT_NE(form->FSniffer, nullptr);
  EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Стоп"));
  form->StartStopAction->trigger();
  EXPECT_EQ(form->FSniffer, nullptr);
  EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Старт"));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelin::test
