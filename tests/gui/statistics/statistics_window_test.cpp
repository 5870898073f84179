// SPDX-License-Identifier: GPL-2.0-or-later
// The statistics window over the main window's captures: a capture file's
// datagrams per second by protocol, the charts repainted at most twice a second,
// the tables and their sort, the rest row, a host chosen for the address
// filter, the exports, and Очистить and Старт emptying it.
#include "gui/statistics/statistics_window.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "core/pcapng_format.h"
#include "engine/sniffer_thread.h"
#include "gui/packet_pane/text_pane.h"  // before the fixture, which reads the pane
#include "support/pcap_writer.h"
#include "support/traffic_fixture.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Table = StatisticsWindow::Table;

class Statistics : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The fixture's times as the --stats test writes them.
    setenv("TZ", "XYZ-3", 1);
    tzset();
  }
  void TearDown() override {
    WindowTest::TearDown();
    unsetenv("TZ");
    tzset();
  }

  // Reads `path` in the window as the user would, and opens the statistics.
  StatisticsWindow& ReadAndOpen(const std::string& path) {
    Open();
    form->OpenCaptureFile(QString::fromStdString(path));
    EXPECT_TRUE(
        WaitUntil([&] { return form->FSniffer == nullptr && TSnifferThread::LiveCount() == 0; }));
    form->StatisticsAction->trigger();
    EXPECT_NE(form->Statistics, nullptr);
    form->Statistics->refresh();
    return *form->Statistics;
  }

  std::string FixtureFile() {
    const std::string path = Folder() + "/traffic.pcap";
    PcapWriter pcap(path, 101);
    for (const auto& d : TrafficFixture()) {
      pcap.FrameAt(d.captured, d.length, static_cast<std::uint32_t>(d.seconds), d.microseconds);
    }
    return path;
  }

  static std::vector<std::vector<std::string>> Cells(const TrafficTableModel& model) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < model.columnCount(); ++c) {
        rows.back().push_back(model.index(r, c).data().toString().toStdString());
      }
    }
    return rows;
  }

  static std::vector<std::string> Column(const TrafficTableModel& model, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r) {
      out.push_back(model.index(r, column).data().toString().toStdString());
    }
    return out;
  }
};

// Per second, by protocol, as the fixture's times and lengths (the IP
// header's) give them: the out-of-order datagrams in their seconds.
TEST_F(Statistics, ChartsCountEachSecondByProtocol) {
  StatisticsWindow& window = ReadAndOpen(FixtureFile());
  const double second = 1000.0 * static_cast<double>(kTrafficMidnight);
  struct Case {
    TrafficMeasure measure;
    TrafficProtocol protocol;
    std::vector<double> values;  // from midnight - 2 s to midnight + 2 s
  };
  const Case cases[] = {
      {TrafficMeasure::kDatagrams, TrafficProtocol::kUdp, {1, 2, 0, 1, 1}},
      {TrafficMeasure::kDatagrams, TrafficProtocol::kTcp, {0, 0, 1, 0, 0}},
      {TrafficMeasure::kDatagrams, TrafficProtocol::kIcmp, {0, 0, 0, 0, 1}},
      {TrafficMeasure::kDatagrams, TrafficProtocol::kIcmpv6, {0, 0, 0, 0, 0}},
      {TrafficMeasure::kDatagrams, TrafficProtocol::kOther, {0, 0, 0, 0, 0}},
      {TrafficMeasure::kBytes, TrafficProtocol::kUdp, {300, 160, 0, 68, 40}},
      {TrafficMeasure::kBytes, TrafficProtocol::kTcp, {0, 0, 1500, 0, 0}},
      {TrafficMeasure::kBytes, TrafficProtocol::kIcmp, {0, 0, 0, 0, 46}},
  };
  for (const Case& c : cases) {
    QList<QPointF> expected;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      expected.append(QPointF(second + 1000.0 * (static_cast<double>(i) - 2), c.values[i]));
    }
    EXPECT_EQ(window.chart(c.measure)->values(c.protocol), expected)
        << static_cast<int>(c.measure) << " " << static_cast<int>(c.protocol);
  }
  TrafficChartView* bytes = window.chart(TrafficMeasure::kBytes);
  EXPECT_EQ(bytes->shownFrom(), (kTrafficMidnight - 2) * 1000);
  EXPECT_EQ(bytes->shownTo(), (kTrafficMidnight + 3) * 1000);
  // The tool tip's text for the last second, and the description's totals.
  EXPECT_EQ(bytes->valuesAt((kTrafficMidnight + 2) * 1000 + 700).toStdString(),
            "2023-11-15 00:00:02\nTCP: 0\nUDP: 40\nICMP: 46\nICMPv6: 0\nдругие: 0\n"
            "всего: 86 в секунду");
  EXPECT_NE(bytes->accessibleDescription().indexOf(QStringLiteral("TCP 1500, UDP 568, ICMP 46")),
            -1)
      << bytes->accessibleDescription().toStdString();
  // The wheel zooms the time around the pointer; the whole capture again on request.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QPointF centre = bytes->chart()->mapToScene(bytes->chart()->plotArea().center());
  const QPointF at = bytes->mapFromScene(centre);
  QWheelEvent wheel(at, bytes->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bytes->viewport(), &wheel);
  EXPECT_EQ(bytes->shownTo() - bytes->shownFrom(), 4000);
  bytes->setWholeCapture(false);
  bytes->zoomTime(0.4, kTrafficMidnight * 1000);
  EXPECT_EQ(bytes->shownTo() - bytes->shownFrom(), 2000);
  EXPECT_EQ(bytes->values(TrafficProtocol::kTcp).size(), 3);  // the seconds it touches
  bytes->setWholeCapture(true);
  EXPECT_EQ(bytes->values(TrafficProtocol::kTcp).size(), 5);
}

// New buckets, however often they come, repaint a chart once and then no
// sooner than kRepaintMilliseconds later, with the last of them; what the user
// asks for repaints it at once.
TEST_F(Statistics, NewBucketsRepaintTheChartAtMostTwiceASecond) {
  class PaintCounter : public QObject {
   public:
    int paints = 0;

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return QObject::eventFilter(watched, event);
    }
  };
  TrafficChartView chart(TrafficMeasure::kDatagrams);
  chart.resize(600, 300);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  PaintCounter counter;
  chart.viewport()->installEventFilter(&counter);
  auto buckets = [](std::uint64_t datagrams) {
    TrafficBucket bucket;
    bucket.start = kTrafficMidnight;
    bucket.protocols[static_cast<std::size_t>(TrafficProtocol::kUdp)] = {datagrams, 0};
    return std::vector<TrafficBucket>{bucket};
  };
  // A burst within one repaint's interval: at most its first repaints at once.
  for (std::uint64_t n = 1; n <= 5; ++n) {
    chart.setBuckets(buckets(n), 1);
    QApplication::processEvents();
  }
  EXPECT_LE(counter.paints, 1);
  const int burst = counter.paints;
  ASSERT_TRUE(WaitUntil([&] { return counter.paints > burst; }));
  EXPECT_EQ(chart.values(TrafficProtocol::kUdp),
            QList<QPointF>({QPointF(1000.0 * static_cast<double>(kTrafficMidnight), 5)}));
  const int repainted = counter.paints;
  chart.zoomTime(0.5, kTrafficMidnight * 1000);
  QApplication::processEvents();
  EXPECT_GT(counter.paints, repainted);
}

// The tables hold what tarvelin-cli --stats prints of the same file, the
// host name found in the background; sorted by any column, the rest summed.
TEST_F(Statistics, TablesSortAndSumTheRest) {
  StatisticsWindow& window = ReadAndOpen(FixtureFile());
  TrafficTableModel& hosts = *window.model(Table::kHosts);
  const std::string late = "2023-11-15T00:00:02.500000+03:00";
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_TRUE(WaitUntil([&] { return hosts.index(0, 1).data().toString() != QString(); }));
  EXPECT_EQ(Cells(hosts),
            (Rows{
                {"10.0.0.1", "workstation.example", "5", "2006", "94.9%",
                 "2023-11-14T23:59:58.900000+03:00", late},
                {"10.0.0.3", "", "2", "1546", "73.1%", "2023-11-15T00:00:00.000000+03:00", late},
                {"10.0.0.2", "", "3", "460", "21.8%", "2023-11-14T23:59:58.900000+03:00",
                 "2023-11-14T23:59:59.700000+03:00"},
                {"2001:db8::1", "", "1", "68", "3.2%", "2023-11-15T00:00:01.000000+03:00",
                 "2023-11-15T00:00:01.000000+03:00"},
                {"2001:db8::2", "", "1", "68", "3.2%", "2023-11-15T00:00:01.000000+03:00",
                 "2023-11-15T00:00:01.000000+03:00"},
                {"10.0.0.9", "", "1", "40", "1.9%", "2023-11-15T00:00:02.000000+03:00",
                 "2023-11-15T00:00:02.000000+03:00"},
            }));
  TrafficTableModel& services = *window.model(Table::kServices);
  EXPECT_EQ(Column(services, 0), (std::vector<std::string>{"TCP", "UDP", "UDP", "ICMP", "UDP"}));
  EXPECT_EQ(Column(services, 1), (std::vector<std::string>{"443", "", "53", "", "5000"}));
  EXPECT_EQ(Column(services, 3), (std::vector<std::string>{"1500", "300", "228", "46", "40"}));
  // A file without programs and "Программы в отчётах" off: no programs' table.
  EXPECT_FALSE(window.programsShown());
  EXPECT_FALSE(window.view(Table::kPrograms)->isVisible());  // nor drawn over the tabs
  window.setProgramsOffered(true);  // "Программы в отчётах" on, then off again
  EXPECT_TRUE(window.programsShown());
  window.setProgramsOffered(false);
  EXPECT_FALSE(window.programsShown());
  EXPECT_FALSE(window.view(Table::kPrograms)->isVisible());

  // Each column sorts, both ways; equal rows follow their keys.
  struct Case {
    TrafficTableModel* model;
    int column;
    Qt::SortOrder order;
    int shown;  // the column compared
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {&hosts,
       0,
       Qt::AscendingOrder,
       0,
       {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.9", "2001:db8::1", "2001:db8::2"}},
      {&hosts,
       2,
       Qt::AscendingOrder,
       0,
       {"10.0.0.9", "2001:db8::1", "2001:db8::2", "10.0.0.3", "10.0.0.2", "10.0.0.1"}},
      {&hosts,
       6,
       Qt::DescendingOrder,
       0,
       {"10.0.0.1", "10.0.0.3", "10.0.0.9", "2001:db8::1", "2001:db8::2", "10.0.0.2"}},
      {&hosts,
       1,
       Qt::AscendingOrder,
       0,
       {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.9", "2001:db8::1", "2001:db8::2"}},
      {&services, 1, Qt::DescendingOrder, 1, {"5000", "443", "53", "", ""}},
      {&services, 1, Qt::AscendingOrder, 1, {"", "", "53", "443", "5000"}},
      {&services, 5, Qt::AscendingOrder, 3, {"300", "228", "1500", "40", "46"}},
  };
  for (const Case& c : cases) {
    window.view(c.model == &hosts ? Table::kHosts : Table::kServices)
        ->sortByColumn(c.column, c.order);
    EXPECT_EQ(Column(*c.model, c.shown), c.expected) << c.column << " " << c.order;
  }
  // The port alone: the rows without one follow their keys, ICMP before UDP.
  window.view(Table::kServices)->sortByColumn(1, Qt::DescendingOrder);
  EXPECT_EQ(Column(services, 0), (std::vector<std::string>{"UDP", "TCP", "UDP", "ICMP", "UDP"}));

  // Two rows, then the rest in one.
  window.view(Table::kHosts)->sortByColumn(3, Qt::DescendingOrder);
  window.setRowLimit(2);
  EXPECT_EQ(Cells(hosts).back(), (std::vector<std::string>{"остальные (4)", "", "6", "636", "30.1%",
                                                           "2023-11-14T23:59:58.900000+03:00",
                                                           "2023-11-15T00:00:02.000000+03:00"}));
  EXPECT_EQ(hosts.rowCount(), 3);
  EXPECT_EQ(Column(services, 0), (std::vector<std::string>{"UDP", "TCP", "остальные (3)"}));
  EXPECT_EQ(hosts.address(2), QString());
}

// A selected host stays selected, wherever a new order or new counts put it,
// until it is gone.
TEST_F(Statistics, ASelectedHostFollowsItsRow) {
  StatisticsWindow& window = ReadAndOpen(FixtureFile());
  QTableView* view = window.view(Table::kHosts);
  TrafficTableModel& hosts = *window.model(Table::kHosts);
  auto selected = [&]() -> std::pair<int, std::string> {
    const QModelIndexList cells = view->selectionModel()->selectedIndexes();
    if (cells.isEmpty()) return {-1, ""};
    const int row = cells.first().row();
    return {row, hosts.index(row, 0).data().toString().toStdString()};
  };
  view->selectRow(2);
  ASSERT_EQ(selected(), std::make_pair(2, std::string("10.0.0.2")));
  view->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(selected(), std::make_pair(1, std::string("10.0.0.2")));

  view->sortByColumn(3, Qt::DescendingOrder);
  auto later = std::make_shared<TrafficStats>();
  const Bytes big = BuildDatagram({.size = 1000, .source = {10, 0, 0, 2}, .dest = {10, 0, 0, 7}});
  later->Add(big.data(), big.size(), kTrafficMidnight, 0);
  hosts.setStats(later);
  EXPECT_EQ(selected(), std::make_pair(0, std::string("10.0.0.2")));
  hosts.setStats(std::make_shared<TrafficStats>());
  EXPECT_EQ(selected(), std::make_pair(-1, std::string()));
}

// A double click on a host's row: its datagrams either way in the filter;
// on the rest's row, nothing.
TEST_F(Statistics, DoubleClickOnAHostShowsItsDatagramsAlone) {
  const std::string file = FixtureFile();
  StatisticsWindow& window = ReadAndOpen(file);
  window.setRowLimit(2);
  QTableView* view = window.view(Table::kHosts);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto doubleClick = [&](int row) {
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    // A press, a release, then the second press as the double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  };
  doubleClick(2);  // "остальные (4)" is no host
  EXPECT_EQ(form->HostFilter(), "");
  EXPECT_TRUE(form->HostPanel->isHidden());
  EXPECT_FALSE(form->AllHostsAction->isEnabled());
  doubleClick(1);
  EXPECT_EQ(form->HostFilter(), "10.0.0.3");
  EXPECT_EQ(form->HostLabel->text(), QStringLiteral("Хост: 10.0.0.3"));
  EXPECT_TRUE(form->AllHostsAction->isEnabled());
  form->show();
  EXPECT_FALSE(form->HostPanel->isHidden());
  // The address filter stays as it was; on top of it, the datagrams to the
  // host (3) and from it (4), by their IP identification.
  EXPECT_TRUE(form->RadioButton1->isChecked());
  auto packetIds = [&] {
    std::vector<std::string> ids;
    const std::string pane = Pane();
    for (std::size_t at = pane.find("Packet ID: "); at != std::string::npos;
         at = pane.find("Packet ID: ", at + 1)) {
      ids.push_back(pane.substr(at + 11, pane.find_first_of(" \r", at + 11) - at - 11));
    }
    return ids;
  };
  form->BitBtn9->click();  // Очистить
  form->OpenCaptureFile(QString::fromStdString(file));
  ASSERT_TRUE(
      WaitUntil([&] { return form->FSniffer == nullptr && TSnifferThread::LiveCount() == 0; }));
  EXPECT_EQ(packetIds(), (std::vector<std::string>{"10", "11"}));
  // The statistics still count every datagram.
  window.refresh();
  EXPECT_EQ(window.model(Table::kHosts)->rowCount(), 3);

  form->HostClearButton->click();
  EXPECT_EQ(form->HostFilter(), "");
  EXPECT_TRUE(form->HostPanel->isHidden());
  EXPECT_FALSE(form->AllHostsAction->isEnabled());
  form->BitBtn9->click();
  form->OpenCaptureFile(QString::fromStdString(file));
  ASSERT_TRUE(
      WaitUntil([&] { return form->FSniffer == nullptr && TSnifferThread::LiveCount() == 0; }));
  EXPECT_EQ(packetIds().size(), 7u);
}

// The menu "Вид", Ctrl+T; Очистить and a new Старт empty the window.
TEST_F(Statistics, OpenedFromTheMenuAndEmptiedByClearAndStart) {
  StatisticsWindow& window = ReadAndOpen(FixtureFile());
  auto* view = form->menuBar()->findChild<QMenu*>(QStringLiteral("ViewMenu"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->title(), QStringLiteral("&Вид"));
  EXPECT_TRUE(view->actions().contains(form->StatisticsAction));
  EXPECT_EQ(form->StatisticsAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.model(Table::kHosts)->rowCount(), 6);

  form->BitBtn9->click();  // Очистить
  EXPECT_EQ(window.model(Table::kHosts)->rowCount(), 0);
  EXPECT_EQ(window.model(Table::kServices)->rowCount(), 0);
  EXPECT_TRUE(window.chart(TrafficMeasure::kBytes)->values(TrafficProtocol::kUdp).isEmpty());

  // Read again, then a live capture's Старт empties it before its own datagram.
  form->OpenCaptureFile(QString::fromStdString(Folder() + "/traffic.pcap"));
  ASSERT_TRUE(
      WaitUntil([&] { return form->FSniffer == nullptr && TSnifferThread::LiveCount() == 0; }));
  window.refresh();
  EXPECT_EQ(window.model(Table::kHosts)->rowCount(), 6);
  form->BitBtn6->click();  // Старт
  EXPECT_EQ(window.model(Table::kHosts)->rowCount(), 0);
  ASSERT_TRUE(Play({Datagram("10.0.0.5", "10.0.0.6")}));
  // The window reads the counter again by itself while it is shown.
  EXPECT_TRUE(WaitUntil([&] { return window.model(Table::kHosts)->rowCount() == 2; }));
  form->BitBtn6->click();  // Стоп
}

// The programs' table as CSV (RFC 4180: a name with a comma and a quote
// quoted, its quote doubled, CRLF line ends), the charts as PNG and SVG, from
// the buttons; a file that cannot be written is told.
TEST_F(Statistics, ExportsTablesAndCharts) {
  const std::string named = Folder() + "/named.pcapng";
  {
    PcapngBuilder builder(65535);
    std::string file = builder.SectionHeader();
    const Bytes a = EthernetFrame(BuildDatagram({.size = 44,
                                                 .source = {10, 0, 0, 1},
                                                 .dest = {10, 0, 0, 2},
                                                 .sourcePort = 40000,
                                                 .destPort = 53}));
    builder.AppendFrame(file, CapturedFrame(a, 1, kTrafficMidnight, 0, 58),
                        "process: a, \"b\" (5)");
    std::ofstream(named, std::ios::binary) << file;
  }
  StatisticsWindow& window = ReadAndOpen(named);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(window.programsShown());
  std::vector<QString> asked;
  QString saveAs;
  std::vector<QString> told;
  window.setDialogs({[&](QWidget*, const QString& title, const QString&) {
                       asked.push_back(title);
                       return saveAs;
                     },
                     [&](QWidget*, const QString& text) { told.push_back(text); }});
  auto click = [&](const char* name) {
    auto* button = window.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
  };
  const std::string time = "2023-11-15T00:00:00.000000+03:00";
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("StatisticsTables"));
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentWidget(window.view(Table::kPrograms));
  saveAs = QString::fromStdString(Folder() + "/programs.csv");
  click("SaveCsvButton");
  EXPECT_EQ(ReadFileBytes(saveAs.toStdString()),
            "Программа,Датаграммы,Байты,Доля байт,Впервые,В последний раз\r\n"
            "\"a, \"\"b\"\" (5)\",1,44,100.0%," +
                time + "," + time + "\r\n");
  EXPECT_EQ(window.saveTableCsv(Table::kServices, saveAs), QString());
  EXPECT_EQ(ReadFileBytes(saveAs.toStdString()),
            "Протокол,Порт,Датаграммы,Байты,Доля байт,Впервые,В последний раз\r\n"
            "UDP,53,1,44,100.0%," +
                time + "," + time + "\r\n");

  struct Case {
    const char* button;
    const char* file;
    std::string magic;
  };
  const Case cases[] = {{"SavePngButton", "/chart.png", "\x89PNG\r\n\x1a\n"},
                        {"SaveSvgButton", "/chart.svg", "<?xml"}};
  for (const Case& c : cases) {
    saveAs = QString::fromStdString(Folder() + c.file);
    click(c.button);
    const std::string bytes = ReadFileBytes(saveAs.toStdString());
    EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic) << c.file;
    if (std::string(c.file) == "/chart.svg") {
      EXPECT_NE(bytes.find("<svg"), std::string::npos);
      EXPECT_NE(bytes.find("</svg>"), std::string::npos);
    }
  }
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_TRUE(told.empty());
  // Nowhere to write: told, and nothing left behind.
  saveAs = QString::fromStdString(Folder() + "/missing/chart.png");
  click("SavePngButton");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].startsWith(QStringLiteral("График не сохранён в ") + saveAs))
      << told[0].toStdString();
  // Cancelled: nothing asked further, nothing told.
  saveAs.clear();
  click("SaveCsvButton");
  EXPECT_EQ(told.size(), 1u);
}

}  // namespace
}  // namespace tarvelin::test
