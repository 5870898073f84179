// SPDX-License-Identifier: GPL-2.0-or-later
// Reports shown per second through the main window: a capture plays a flood
// of 1500-byte datagrams from a script, with the display on (the packet pane,
// then the stock QPlainTextEdit pane in its place), with the display and the
// packet log on (as live_flood.sh counts what the window showed), and with the
// display off.
// The pane already holds its bound of 200,000 lines when the flood starts, as
// after a long capture. items_per_second is the rate of reports.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QPushButton>

#include "gui/mainwindow/form1.h"
#include "gui/packet_pane/packet_pane.h"
#include "gui/packet_pane/text_pane.h"
#include "qt_benchmark_main.h"
#include "support/datagram.h"
#include "support/plain_text_pane.h"
#include "support/scripted_source.h"

namespace tarvelin {
namespace {

constexpr int kDatagrams = 2000;

std::vector<std::uint8_t> Datagram1500() {
  return test::BuildDatagram(
      {.size = 1500,
       .source = {10, 0, 0, 2},
       .dest = {10, 0, 0, 1},
       .protocol = 6,
       .id = 0x4A3C,
       .sourcePort = 0xC000,
       .destPort = 80,
       .payload = [](std::size_t i) { return static_cast<std::uint8_t>(i * 7); }});
}

enum class Display { kOff, kPacketPane, kPacketPaneAndLog, kPlainTextEdit };

class FloodedWindow {
 public:
  explicit FloodedWindow(Display display)
      : dir_(std::filesystem::temp_directory_path() /
             ("tarvelin-flood-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    Form1Environment env;
    env.getLocalIP = [] { return std::string("10.0.0.1"); };
    env.resolveHostName = [](const std::string&) { return std::string(); };
    env.listInterfaces = [] { return std::vector<InterfaceItem>{{"10.0.0.1", "eth0"}}; };
    env.sourceFactory = [this] { return std::make_unique<ScriptedSource>(script_); };
    env.logPath = (dir_ / "KVR.log").string();
    env.showMessage = [](const QString&) {};
    env.showError = [](const QString&) {};
    env.openUrl = [](const QString&) {};
    form_ = std::make_unique<TForm1>(std::move(env));
    // Whichever pane the window made, the pane under test takes its place.
    QWidget* old = form_->RichEdit1->widget();
    if (display == Display::kPlainTextEdit)
      plain_ = std::make_unique<PlainTextPane>(old->parentWidget());
    TextPane* pane =
        plain_ ? static_cast<TextPane*>(plain_.get()) : CreateTextPane(old->parentWidget());
    pane->widget()->setFont(old->font());
    old->parentWidget()->layout()->replaceWidget(old, pane->widget());
    form_->RichEdit1 = pane;
    form_->CheckBox2->setChecked(display != Display::kOff);
    // The log is written by the first capture alone.
    form_->CheckBox1->setChecked(display == Display::kPacketPaneAndLog);
    form_->resize(1300, 800);
    form_->show();
    QString full;
    for (int i = 0; i < TextPane::kMaxLines; ++i) full += QStringLiteral("line\r\n");
    form_->RichEdit1->setText(full);
    QApplication::processEvents();
  }

  ~FloodedWindow() {
    form_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Plays `count` datagrams through one capture; returns when it has ended.
  void Flood(int count) {
    script_ = std::make_shared<DatagramScript>();
    script_->SetBlocking(false);  // the capture ends when the script is played
    const std::vector<std::uint8_t> datagram = Datagram1500();
    for (int i = 0; i < count; ++i) script_->Push(datagram);
    form_->BitBtn6->click();
    while (form_->FSniffer != nullptr) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();  // the last paint
  }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<DatagramScript> script_;
  std::unique_ptr<PlainTextPane> plain_;
  std::unique_ptr<TForm1> form_;
};

void BM_WindowFlood(benchmark::State& state, Display display, int datagrams) {
  FloodedWindow window(display);
  for (auto _ : state) window.Flood(datagrams);
  state.SetItemsProcessed(state.iterations() * datagrams);
}

BENCHMARK_CAPTURE(BM_WindowFlood, DisplayOff, Display::kOff, kDatagrams)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_WindowFlood, PacketPane, Display::kPacketPane, kDatagrams)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_WindowFlood, PacketPaneAndLog, Display::kPacketPaneAndLog, 5 * kDatagrams)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_WindowFlood, QPlainTextEdit, Display::kPlainTextEdit, kDatagrams)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace tarvelin

int main(int argc, char* argv[]) { return tarvelin::RunQtBenchmarks(argc, argv); }
