// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures of the windows that the README shows:
//   window_screenshot OUTPUT.png [CAPTURE_FILE]
//   window_screenshot --statistics OUTPUT.png CAPTURE_FILE
// On the offscreen platform, the main window starts a capture whose datagrams
// are the IP frames of CAPTURE_FILE (its first kMostFrames), or without one a
// short exchange of a name lookup and a web page; the capture still runs when
// the window is grabbed. With --statistics, the main window reads the whole of
// CAPTURE_FILE as "Открыть файл захвата…" does, and the statistics window is
// grabbed. scripts/screenshot.sh runs it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include "capture/capture_file.h"
#include "core/tcp_row.h"
#include "gui/application.h"
#include "gui/mainwindow/form1.h"
#include "gui/packet_pane/packet_pane_accessible.h"
#include "gui/packet_pane/text_pane.h"
#include "gui/statistics/statistics_window.h"
#include "support/datagram.h"
#include "support/scripted_source.h"
#include "support/window_fixture.h"

namespace tarvelin {
namespace {

constexpr int kMostFrames = 40;
constexpr const char* kLocalIP = "192.0.2.10";

std::uint32_t NetworkOrder(const std::string& dotted) {
  const test::Address octets = test::Octets(dotted);
  std::uint32_t address = 0;
  std::memcpy(&address, octets.data(), 4);
  return address;
}

// A payload of `text`'s bytes.
std::function<std::uint8_t(std::size_t)> Text(std::string text, std::size_t headers) {
  return [text = std::move(text), headers](std::size_t at) {
    const std::size_t i = at - headers;
    return static_cast<std::uint8_t>(i < text.size() ? text[i] : 0);
  };
}

// A name lookup, then a web page fetched over TCP.
std::vector<std::vector<std::uint8_t>> Exchange() {
  const std::string request =
      "GET / HTTP/1.1\r\nHost: www.example.net\r\nAccept: text/html\r\n\r\n";
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 41\r\n\r\n"
      "<html><body>It works.</body></html>\r\n";
  const char query[] =
      "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x03www\x07"
      "example\x03net"
      "\x00\x00\x01\x00\x01";
  const std::string lookup(query, sizeof query - 1);
  std::vector<std::vector<std::uint8_t>> datagrams;
  auto add = [&](const char* from, const char* to, std::uint8_t protocol, std::uint16_t sourcePort,
                 std::uint16_t destPort, std::uint8_t flags, const std::string& payload) {
    const std::size_t headers = 20 + (protocol == 6 ? 20 : 8);
    datagrams.push_back(
        test::BuildDatagram({.size = headers + payload.size(),
                             .source = test::Octets(from),
                             .dest = test::Octets(to),
                             .protocol = protocol,
                             .id = static_cast<std::uint16_t>(0x4c00 + datagrams.size()),
                             .sourcePort = sourcePort,
                             .destPort = destPort,
                             .tcpFlags = flags,
                             .payload = Text(payload, headers)}));
  };
  add(kLocalIP, "192.0.2.1", 17, 53124, 53, 0, lookup);
  add("192.0.2.1", kLocalIP, 17, 53, 53124, 0, lookup);
  add(kLocalIP, "198.51.100.20", 6, 41872, 80, 0x02, "");       // SYN
  add("198.51.100.20", kLocalIP, 6, 80, 41872, 0x12, "");       // SYN ACK
  add(kLocalIP, "198.51.100.20", 6, 41872, 80, 0x10, "");       // ACK
  add(kLocalIP, "198.51.100.20", 6, 41872, 80, 0x18, request);  // PSH ACK
  add("198.51.100.20", kLocalIP, 6, 80, 41872, 0x18, answer);   // PSH ACK
  return datagrams;
}

bool Save(QWidget& window, const QString& output) {
  QApplication::processEvents();
  // Few colours: the picture stays small.
  const QImage picture =
      window.grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  if (!picture.save(output, "PNG", 0)) {
    std::fprintf(stderr, "window_screenshot: %s cannot be written\n", output.toLocal8Bit().data());
    return false;
  }
  return true;
}

int StatisticsScreenshot(const QString& output, const char* captureFile) {
  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "window_screenshot: no temporary folder\n");
    return 1;
  }
  Form1Environment env;
  env.logPath = folder.filePath(QStringLiteral("KVR.log")).toStdString();
  env.getLocalIP = [] { return std::string(kLocalIP); };
  env.listInterfaces = [] { return std::vector<InterfaceItem>{{kLocalIP, "eth0"}}; };
  // A real capture's hosts are not looked up: the picture is the same on
  // every computer, and nothing goes to the network.
  env.resolveHostName = [](const std::string&) { return std::string(); };
  std::string problem;
  env.showMessage = [&problem](const QString& text) { problem = text.toStdString(); };
  env.showError = [&problem](const QString& text) { problem = text.toStdString(); };
  env.openUrl = [](const QString&) {};
  TForm1 form(std::move(env));
  form.OpenCaptureFile(QString::fromLocal8Bit(captureFile));
  const bool read =
      test::WaitUntil([&] { return form.FSniffer == nullptr && TSnifferThread::LiveCount() == 0; });
  if (!read || !problem.empty()) {
    std::fprintf(stderr, "window_screenshot: %s was not read: %s\n", captureFile, problem.c_str());
    return 1;
  }
  form.StatisticsAction->trigger();
  QWidget& window = *form.Statistics;
  window.resize(1100, 760);
  form.Statistics->refresh();
  return Save(window, output) ? 0 : 1;
}

int Screenshot(const QString& output, const char* captureFile) {
  auto script = std::make_shared<DatagramScript>();
  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "window_screenshot: no temporary folder\n");
    return 1;
  }
  Form1Environment env;
  env.getLocalIP = [] { return std::string(kLocalIP); };
  env.resolveHostName = [](const std::string&) { return std::string("workstation.example"); };
  env.listInterfaces = [] { return std::vector<InterfaceItem>{{kLocalIP, "eth0"}}; };
  env.sourceFactory = ScriptedSourceFactory(script);
  env.logPath = folder.filePath(QStringLiteral("KVR.log")).toStdString();
  env.readTcpTable = [] {
    TcpTable table;
    table.rows = {{2, NetworkOrder("0.0.0.0"), 22, 0, 0, 612},
                  {5, NetworkOrder(kLocalIP), 41872, NetworkOrder("198.51.100.20"), 80, 2231}};
    return table;
  };
  env.processImagePath = [](int pid) {
    return std::string(pid == 612 ? "/usr/sbin/sshd" : "/usr/bin/wget");
  };
  std::string problem;
  env.showMessage = [&problem](const QString& text) { problem = text.toStdString(); };
  env.showError = [&problem](const QString& text) { problem = text.toStdString(); };
  env.openUrl = [](const QString&) {};

  TForm1 form(std::move(env));
  form.setMinimumSize(0, 0);
  form.resize(1280, 800);
  form.show();
  form.Button1->click();  // the process list
  form.BitBtn6->click();  // Start
  if (captureFile != nullptr) {
    CaptureFile file;
    if (const auto failure = file.Open(captureFile, true)) {
      std::fprintf(stderr, "window_screenshot: %s cannot be read\n", captureFile);
      return 1;
    }
    std::span<const std::uint8_t> frame;
    for (int i = 0; i < kMostFrames && file.NextFrame(frame) == CaptureFile::Next::kFrame; ++i) {
      script->PushFrame(file.LinkType(), std::vector<std::uint8_t>(frame.begin(), frame.end()));
    }
  } else {
    for (auto& datagram : Exchange()) script->Push(std::move(datagram));
  }
  const bool handled = test::WaitUntil([&] {
    return script->queued() == 0 && script->WaitUntilWaiting(std::chrono::milliseconds(0));
  });
  if (!handled || form.FSniffer == nullptr || !problem.empty()) {
    std::fprintf(stderr, "window_screenshot: the capture did not run: %s\n", problem.c_str());
    return 1;
  }
  for (int second = 0; second < 12; ++second) form.Timer1Timer();
  const bool saved = Save(form, output);
  form.BitBtn6->click();  // Stop
  return saved ? 0 : 1;
}

}  // namespace
}  // namespace tarvelin

int main(int argc, char* argv[]) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  tarvelin::SetUpApplication();
  tarvelin::InstallPacketPaneAccessibility();
  if (argc == 4 && std::strcmp(argv[1], "--statistics") == 0) {
    return tarvelin::StatisticsScreenshot(QString::fromLocal8Bit(argv[2]), argv[3]);
  }
  if (argc < 2 || argc > 3 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "usage: window_screenshot OUTPUT.png [CAPTURE_FILE]\n"
                 "       window_screenshot --statistics OUTPUT.png CAPTURE_FILE\n");
    return 2;
  }
  return tarvelin::Screenshot(QString::fromLocal8Bit(argv[1]), argc == 3 ? argv[2] : nullptr);
}
