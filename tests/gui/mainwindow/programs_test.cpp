// SPDX-License-Identifier: GPL-2.0-or-later
// The programs of the datagrams in the window: "Программы в отчётах" adds
// the Process line from the next report on and is kept for the next run;
// "Пакеты программы" on a connection's row shows only the datagrams of its
// process, on top of the address filter, until "Все программы"; a capture
// file's programs serve both.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include "core/pcapng_format.h"
#include "engine/sniffer_thread.h"
#include "gui/packet_pane/text_pane.h"  // before the fixture, which reads the pane
#include "support/occurrences.h"
#include "support/pcap_writer.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the pane shows of `datagram` as packet `number`, naming `process`
// when it is not empty.
std::string Shown(const Bytes& datagram, std::int32_t number, const std::string& process = {}) {
  ReportTexts texts = ReportOf(datagram, number);
  if (!process.empty()) AddProcessLine(texts.FPacketText, process);
  return "\r\n" + texts.FPacketText;
}

TcpRow Connection(int localPort, int pid) {
  TcpRow row;
  row.state = 1;  // ESTABLISHED
  inet_pton(AF_INET, "10.0.0.1", &row.localAddr);
  row.localPort = static_cast<std::uint16_t>(localPort);
  inet_pton(AF_INET, "10.0.0.2", &row.remoteAddr);
  row.remotePort = 443;
  row.pid = pid;
  return row;
}

class Programs : public WindowTest {
 protected:
  Form1Environment Env() override {
    Form1Environment env = WindowTest::Env();
    env.readTcpTable = [] {
      TcpTable table;
      table.rows = {Connection(51000, 300), Connection(51001, 100), Connection(51002, 0),
                    Connection(51003, 77), Connection(51004, 500)};
      return table;
    };
    env.processImagePath = [](int pid) -> std::string {
      switch (pid) {
        case 300:
          return "/usr/lib/firefox-esr/firefox-esr";
        case 100:
          return "/usr/sbin/sshd";
        case 77:
          return "/usr/bin/curl";
        default:
          return {};  // 500: another user's, not readable
      }
    };
    env.loadShowProcesses = [this] { return remembered; };
    env.saveShowProcesses = [this](bool on) { kept.push_back(on); };
    return env;
  }

  // Lists the connections and selects the row of local port `port`.
  void Select(int port) {
    if (form->ListView1->topLevelItemCount() == 0) form->Button1->click();
    const auto rows =
        form->ListView1->findItems(QString::number(port), Qt::MatchExactly, /*column=*/2);
    ASSERT_EQ(rows.size(), 1);
    form->ListView1->setCurrentItem(rows[0]);
  }

  bool WaitIdle() {
    return WaitUntil([&] { return form->FSniffer == nullptr && TSnifferThread::LiveCount() == 0; });
  }

  bool remembered = false;
  std::vector<bool> kept;
};

// The item, off by default and as last left otherwise, switched during a
// capture: the next report has the line, or has it no more; a datagram
// whose program is not known never has it.
TEST_F(Programs, ProgramsInReportsFromTheNextReportAndKept) {
  const Bytes datagram = Datagram("10.0.0.1", "10.0.0.2");
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last);
    remembered = last;
    kept.clear();
    Open();
    auto* capture = form->findChild<QMenu*>(QStringLiteral("CaptureMenu"));
    ASSERT_NE(capture, nullptr);
    // Beside "Только IPv4", and "Все программы" after them.
    const QList<QAction*> items = capture->actions();
    ASSERT_GE(items.size(), 6);
    EXPECT_EQ(items[2], form->Ipv4OnlyAction);
    EXPECT_EQ(items[3], form->ProcessesAction);
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_EQ(items[5], form->AllProgramsAction);
    EXPECT_TRUE(form->ProcessesAction->isCheckable());
    EXPECT_EQ(form->ProcessesAction->isChecked(), last);
    EXPECT_FALSE(form->ProcessesAction->toolTip().isEmpty());

    form->BitBtn6->click();  // Старт
    ASSERT_NE(form->FSniffer, nullptr);
    script->PushFromProgram(datagram, "curl (77)");
    script->Push(datagram);  // no program known
    ASSERT_TRUE(Drain());
    std::string expected = Shown(datagram, 1, last ? "curl (77)" : "") + Shown(datagram, 2);
    EXPECT_EQ(Pane(), expected);

    form->ProcessesAction->trigger();
    EXPECT_EQ(kept, std::vector<bool>{!last});
    script->PushFromProgram(datagram, "curl (77)");
    ASSERT_TRUE(Drain());
    expected += Shown(datagram, 3, last ? "" : "curl (77)");
    EXPECT_EQ(Pane(), expected);
    form->BitBtn6->click();  // Стоп
    form.reset();
    ASSERT_TRUE(WaitUntil([] { return TSnifferThread::LiveCount() == 0; }));
    script = std::make_shared<DatagramScript>();
  }
  EXPECT_TRUE(errors.empty());
}

// From a row with a process, only that process's datagrams are shown, and
// among them only those the address filter lets through; the numbers, the
// counters and the loss stay those of every datagram, and the log has what
// is shown. Clearing shows every datagram again.
TEST_F(Programs, PacketsOfOneProgramOnTopOfTheAddressFilter) {
  Open();
  form->CheckBox1->setChecked(true);  // the packet log
  EXPECT_EQ(form->ListView1->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_FALSE(form->ProgramPacketsAction->isEnabled());
  // Rows without a process id, or whose program cannot be read, name no program.
  for (const int port : {51002, 51004}) {
    Select(port);
    EXPECT_FALSE(form->ProgramPacketsAction->isEnabled()) << port;
  }
  EXPECT_FALSE(form->AllProgramsAction->isEnabled());
  EXPECT_TRUE(form->ProgramPanel->isHidden());
  Select(51000);
  ASSERT_TRUE(form->ProgramPacketsAction->isEnabled());
  form->ProgramPacketsAction->trigger();
  EXPECT_FALSE(form->ProgramPanel->isHidden());
  EXPECT_EQ(form->ProgramLabel->text(), QStringLiteral("Программа: firefox-esr (300)"));
  EXPECT_TRUE(form->AllProgramsAction->isEnabled());
  // The panel comes after every other one.
  form->show();
  EXPECT_GT(form->ProgramPanel->x(), form->StatusPanels[4]->x());

  form->RadioButton3->setChecked(true);  // "Пакеты с IP" 10.0.0.1 "на IP" 10.0.0.2
  form->Edit2->setText(QStringLiteral("10.0.0.1"));
  form->Edit3->setText(QStringLiteral("10.0.0.2"));
  form->BitBtn6->click();
  ASSERT_NE(form->FSniffer, nullptr);
  const Bytes there = Datagram("10.0.0.1", "10.0.0.2");
  const Bytes elsewhere = Datagram("10.0.0.1", "10.0.0.3", 17, 30);
  struct Sent {
    const Bytes& datagram;
    std::string process;
  };
  const std::vector<Sent> sent = {
      {there, "firefox-esr (300)"},  // shown
      {there, "firefox-esr (301)"},  // another process of the same program
      {there, "sshd (300)"},         // the same id, another program: a reused id
      {there, "uid 1000"},
      {there, "?"},
      {there, ""},
      {elsewhere, "firefox-esr (300)"},  // the address filter's
      {there, "firefox-esr (300)"},      // shown
  };
  std::uint32_t bytes = 0;
  for (const Sent& s : sent) {
    script->PushFromProgram(s.datagram, s.process);
    bytes += static_cast<std::uint32_t>(s.datagram.size());
  }
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Pane(), Shown(there, 1) + Shown(there, 8));
  EXPECT_EQ(form->shared.FPacketCount.load(), 8);
  EXPECT_EQ(static_cast<std::uint32_t>(form->FSniffer->FTotalBytes.load()), bytes);

  // Cleared by the panel's button: every datagram the address filter lets through.
  form->ProgramClearButton->click();
  EXPECT_TRUE(form->ProgramPanel->isHidden());
  EXPECT_FALSE(form->AllProgramsAction->isEnabled());
  script->PushFromProgram(there, "sshd (100)");
  script->Push(there);
  script->PushFromProgram(elsewhere, "sshd (100)");
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Pane(), Shown(there, 1) + Shown(there, 8) + Shown(there, 9) + Shown(there, 10));

  // Another row, and "Все программы" in the menu; the Process line comes with it.
  Select(51001);
  form->ProgramPacketsAction->trigger();
  EXPECT_EQ(form->ProgramLabel->text(), QStringLiteral("Программа: sshd (100)"));
  form->ProcessesAction->setChecked(true);
  form->RadioButton1->setChecked(true);
  script->PushFromProgram(elsewhere, "sshd (100)");
  script->PushFromProgram(there, "firefox-esr (300)");
  ASSERT_TRUE(Drain());
  const std::string pane = Pane();
  EXPECT_EQ(pane, Shown(there, 1) + Shown(there, 8) + Shown(there, 9) + Shown(there, 10) +
                      Shown(elsewhere, 12, "sshd (100)"));
  form->AllProgramsAction->trigger();
  EXPECT_TRUE(form->ProgramPanel->isHidden());
  script->PushFromProgram(there, "firefox-esr (300)");
  ASSERT_TRUE(Drain());
  EXPECT_EQ(Pane(), pane + Shown(there, 14, "firefox-esr (300)"));

  form->BitBtn6->click();  // Стоп: the log is on disk
  // The log holds what the pane shows, as under the address filter alone.
  const std::string log = ReadFileBytes(logPath);
  EXPECT_EQ(Occurrences(log, "Packet ID: "), 6) << log;
  for (const char* id : {"Packet ID: 1 ", "Packet ID: 8 ", "Packet ID: 12 "}) {
    EXPECT_NE(log.find(id), std::string::npos) << id;
  }
  EXPECT_EQ(log.find("Packet ID: 2 "), std::string::npos);
  EXPECT_TRUE(errors.empty());
}

// A capture file's programs (pcapng comments) give the Process line and
// serve the filter; a file that names none shows nothing under the filter,
// as the panel's tip says, and is numbered all the same.
TEST_F(Programs, CaptureFilesNameTheirPrograms) {
  const Bytes first = Datagram("10.0.0.1", "10.0.0.2");
  const Bytes second = Datagram("10.0.0.2", "10.0.0.1", 17, 20);
  const std::string named = Folder() + "/named.pcapng";
  {
    PcapngBuilder builder(65535);
    std::string file = builder.SectionHeader();
    const Bytes a = EthernetFrame(first);
    const Bytes b = EthernetFrame(second);
    builder.AppendFrame(file, CapturedFrame(a, 1, 1700000000, 0, 54), "process: curl (77)");
    builder.AppendFrame(file, CapturedFrame(b, 1, 1700000000, 1, 62), "process: sshd (100)");
    builder.AppendFrame(file, CapturedFrame(a, 1, 1700000000, 2, 54), "");
    std::ofstream(named, std::ios::binary) << file;
  }
  const std::string plain = Folder() + "/plain.pcap";
  {
    PcapWriter pcap(plain, 1);
    pcap.Frame(EthernetFrame(first));
    pcap.Frame(EthernetFrame(second));
  }
  remembered = true;  // "Программы в отчётах"
  Open();
  form->OpenCaptureFile(QString::fromStdString(named));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Pane(),
            Shown(first, 1, "curl (77)") + Shown(second, 2, "sshd (100)") + Shown(first, 3));

  form->BitBtn9->click();
  Select(51003);
  form->ProgramPacketsAction->trigger();
  EXPECT_EQ(form->ProgramLabel->text(), QStringLiteral("Программа: curl (77)"));
  form->OpenCaptureFile(QString::fromStdString(named));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Pane(), Shown(first, 4, "curl (77)"));

  form->BitBtn9->click();
  form->OpenCaptureFile(QString::fromStdString(plain));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Pane(), "");
  EXPECT_EQ(form->shared.FPacketCount.load(), 8);
  EXPECT_TRUE(form->ProgramPanel->toolTip().contains(QStringLiteral("не показывает ничего")))
      << form->ProgramPanel->toolTip().toStdString();
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tarvelin::test
