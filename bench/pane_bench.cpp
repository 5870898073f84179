// SPDX-License-Identifier: GPL-2.0-or-later
// The packet pane against the stock QPlainTextEdit pane, in the same run.
// Each case runs for both; compare the times of a pair (the ratio).
//
//   Append/empty  one report appended to an empty pane
//   Append/full   one report appended to a pane at its bound of 200,000 lines
//                 (the oldest lines are dropped to make room)
//   AppendPaint   the same, with the view painted after each report
//   AppendReport  the window's step for one report into the full pane: its
//                 UTF-8 text decoded straight into the lines (Utf8), against
//                 decoding it into a QString first and appending that (Utf16)
//   Text, SetText, Clear, Rewrap, SelectAllCopy
//                 the pane's other operations at the bound; none may hold the
//                 window for long.
//   FindCount     every match of a query counted over a full pane, as the find
//                 bar counts them (the stock pane: QTextDocument::find in a loop);
//                 for text, and for bytes that the dump may split.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include "core/report.h"
#include "gui/packet_pane/packet_pane.h"
#include "gui/packet_pane/pane_search.h"
#include "gui/packet_pane/text_pane.h"
#include "qt_benchmark_main.h"
#include "support/datagram.h"
#include "support/plain_text_pane.h"

namespace tarvelin {
namespace {

// The report of a 1500-byte TCP datagram, with its dump. The payload runs
// through every byte value, so the dump's character column holds control
// characters too.
std::string Utf8ReportOf1500Bytes(std::int32_t packetNumber) {
  static const auto buffer = [] {
    auto b = std::make_unique<ReceiveBuffer>();
    const auto d = test::BuildDatagram(
        {.size = 1500,
         .source = {192, 0, 2, 10},
         .dest = {198, 51, 100, 7},
         .protocol = 6,
         .id = 0x4A3C,
         .sourcePort = 0xC000,
         .destPort = 80,
         .payload = [](std::size_t i) { return static_cast<std::uint8_t>(i * 7); }});
    std::copy(d.begin(), d.end(), b->begin());
    return b;
  }();
  ReportTexts texts;
  BuildReport(*buffer, 1500, packetNumber, texts);
  return texts.FPacketText;
}

// The display step's text for it: a line end, then the report.
QString ReportOf1500Bytes(std::int32_t packetNumber) {
  return QStringLiteral("\r\n") + QString::fromStdString(Utf8ReportOf1500Bytes(packetNumber));
}

enum class Kind { kPacketPane, kPlainTextEdit };

struct Pane {
  explicit Pane(Kind kind) {
    host.resize(1000, 500);
    if (kind == Kind::kPlainTextEdit) plain = std::make_unique<PlainTextPane>(&host);
    pane = plain ? static_cast<TextPane*>(plain.get()) : CreateTextPane(&host);
    pane->widget()->setGeometry(0, 0, 1000, 500);
    host.show();
    QApplication::processEvents();
  }
  int lines() const { return static_cast<int>(pane->text().count(u'\n')) + 1; }
  QWidget* viewport() const {
    return static_cast<QAbstractScrollArea*>(pane->widget())->viewport();
  }

  QWidget host;
  std::unique_ptr<PlainTextPane> plain;
  TextPane* pane = nullptr;  // the packet pane is owned by `host`
};

const QString& Report() {
  static const QString report = ReportOf1500Bytes(12345);
  return report;
}

// Enough reports to reach the bound, as one text.
const QString& FullText() {
  static const QString text = [] {
    QString t;
    const int reports = TextPane::kMaxLines / static_cast<int>(Report().count(u'\n')) + 1;
    for (int i = 0; i < reports; ++i) t += Report();
    return t;
  }();
  return text;
}

void Fill(Pane& p) {
  p.pane->setText(FullText());
  QApplication::processEvents();
}

using Clock = std::chrono::steady_clock;

void BM_AppendEmpty(benchmark::State& state, Kind kind) {
  Pane p(kind);
  for (auto _ : state) {
    p.pane->clear();
    const auto start = Clock::now();
    p.pane->appendText(Report());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["report_lines"] = static_cast<double>(Report().count(u'\n'));
}

void BM_AppendFull(benchmark::State& state, Kind kind) {
  Pane p(kind);
  Fill(p);
  for (auto _ : state) p.pane->appendText(Report());
  state.counters["lines"] = p.lines();
}

void BM_AppendPaint(benchmark::State& state, Kind kind) {
  Pane p(kind);
  Fill(p);
  for (auto _ : state) {
    p.pane->appendText(Report());
    p.viewport()->repaint();
  }
}

void BM_AppendReport(benchmark::State& state, bool utf8) {
  Pane p(Kind::kPacketPane);
  Fill(p);
  const std::string report = Utf8ReportOf1500Bytes(12345);
  for (auto _ : state) {
    if (utf8) {
      p.pane->appendUtf8({"\r\n", report});
    } else {
      p.pane->appendText(QStringLiteral("\r\n") + QString::fromStdString(report));
    }
  }
}

void BM_Text(benchmark::State& state, Kind kind) {
  Pane p(kind);
  Fill(p);
  for (auto _ : state) benchmark::DoNotOptimize(p.pane->text());
}

void BM_SetText(benchmark::State& state, Kind kind) {
  Pane p(kind);
  for (auto _ : state) {
    p.pane->clear();
    const auto start = Clock::now();
    p.pane->setText(FullText());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void BM_Clear(benchmark::State& state, Kind kind) {
  Pane p(kind);
  for (auto _ : state) {
    Fill(p);
    const auto start = Clock::now();
    p.pane->clear();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void BM_Rewrap(benchmark::State& state, Kind kind) {
  Pane p(kind);
  Fill(p);
  int width = 1000;
  for (auto _ : state) {
    width = width == 1000 ? 400 : 1000;
    p.pane->widget()->resize(width, 500);
    QApplication::processEvents();  // the stock pane lays out from the event loop
  }
}

void BM_SelectAllCopy(benchmark::State& state, Kind kind) {
  Pane p(kind);
  Fill(p);
  for (auto _ : state) {
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QApplication::sendEvent(p.pane->widget(), &selectAll);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(p.pane->widget(), &copy);
  }
  state.counters["copied_chars"] = static_cast<double>(QApplication::clipboard()->text().size());
}

void BM_FindCount(benchmark::State& state, Kind kind, const char* query) {
  Pane p(kind);
  Fill(p);
  const QString q = QString::fromLatin1(query);
  int count = 0;
  for (auto _ : state) {
    if (kind == Kind::kPacketPane) {
      const PaneText& text = static_cast<PacketPane*>(p.pane)->model();
      PaneSearch search;
      search.setQuery(q, false);
      search.update(text, text.firstLine());
      count = search.count();
    } else {
      QTextDocument* document = p.plain->edit()->document();
      count = 0;
      for (QTextCursor at = document->find(q); !at.isNull(); at = document->find(q, at)) ++count;
    }
  }
  state.counters["matches"] = count;
  state.counters["lines"] = p.lines();
}

#define PANE_BENCH(fn, ...)                                                                        \
  BENCHMARK_CAPTURE(fn, PacketPane, Kind::kPacketPane)->Unit(benchmark::kMicrosecond) __VA_ARGS__; \
  BENCHMARK_CAPTURE(fn, QPlainTextEdit, Kind::kPlainTextEdit)                                      \
      ->Unit(benchmark::kMicrosecond) __VA_ARGS__

PANE_BENCH(BM_AppendEmpty, ->UseManualTime());
PANE_BENCH(BM_AppendFull, );
PANE_BENCH(BM_AppendPaint, );
BENCHMARK_CAPTURE(BM_AppendReport, Utf8, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AppendReport, Utf16, false)->Unit(benchmark::kMicrosecond);
PANE_BENCH(BM_Text, );
PANE_BENCH(BM_SetText, ->UseManualTime()->Iterations(3));
PANE_BENCH(BM_Clear, ->UseManualTime()->Iterations(3));
PANE_BENCH(BM_Rewrap, ->Iterations(4));
PANE_BENCH(BM_SelectAllCopy, ->Iterations(3));
BENCHMARK_CAPTURE(BM_FindCount, PacketPane_Text, Kind::kPacketPane, "Packet")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FindCount, QPlainTextEdit_Text, Kind::kPlainTextEdit, "Packet")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FindCount, PacketPane_Bytes, Kind::kPacketPane, "45 00 05 DC")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FindCount, QPlainTextEdit_Bytes, Kind::kPlainTextEdit, "45 00 05 DC")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tarvelin

int main(int argc, char* argv[]) { return tarvelin::RunQtBenchmarks(argc, argv); }
