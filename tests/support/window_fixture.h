// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include "core/report.h"
#include "gui/mainwindow/form1.h"
#include "support/datagram.h"
#include "support/scripted_source.h"

namespace tarvelin::test {

// Serves the event loop until `done` holds or `timeout` has passed.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// An IPv4 datagram from `source` to `dest`: 20-byte header, a 20-byte TCP
// header (protocol 6) or an 8-byte UDP header (17), then `payload` bytes.
inline std::vector<std::uint8_t> Datagram(const std::string& source, const std::string& dest,
                                          std::uint8_t protocol = 17, std::size_t payload = 16) {
  const std::size_t transport = protocol == 6 ? 20 : 8;
  return test::BuildDatagram(
      {.size = 20 + transport + payload,
       .source = test::Octets(source),
       .dest = test::Octets(dest),
       .protocol = protocol,
       .flagsAndOffset = 0,
       .payload = [](std::size_t i) { return static_cast<std::uint8_t>('a' + i % 26); }});
}

// The report texts the capture thread builds for `datagram` as packet `number`.
inline ReportTexts ReportOf(const std::vector<std::uint8_t>& datagram, std::int32_t number) {
  auto buffer = std::make_unique<ReceiveBuffer>();
  std::copy(datagram.begin(), datagram.end(), buffer->begin());
  ReportTexts texts;
  BuildReport(*buffer, static_cast<std::uint16_t>(datagram.size()), number, texts);
  return texts;
}

// What tarvelin-cli prints of the window's `text`: the same reports, with the
// character columns of their dumps as a terminal is shown them (bytes 25 to
// 31 and 127 as '.').
inline std::string AsTheCliShowsIt(std::string text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = DumpStart(std::string_view(text).substr(at));
    if (start == std::string_view::npos) break;
    at += start;
    HideDumpControls(text.data() + at, text.size() - at);
  }
  return text;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A main window whose capture plays a script, with recorded message boxes and
// a log in a folder of its own.
class WindowTest : public ::testing::Test {
 protected:
  static constexpr const char* kLocalIP = "10.0.0.1";

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tarvelin-window-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    logPath = (dir_ / "KVR.log").string();
  }

  void TearDown() override {
    form.reset();
    std::filesystem::remove_all(dir_);
  }

  virtual Form1Environment Env() {
    Form1Environment env;
    env.getLocalIP = [] { return std::string(kLocalIP); };
    env.resolveHostName = [](const std::string& address) {
      return address == kLocalIP ? std::string("workstation.example") : std::string();
    };
    env.listInterfaces = [] {
      return std::vector<InterfaceItem>{{kLocalIP, "eth0 (e1000e)"},
                                        {"0.0.0.0", "wlan0 (iwlwifi)"}};
    };
    env.sourceFactory = ScriptedSourceFactory(script);
    env.logPath = logPath;
    env.showMessage = [this](const QString& text) { messages.push_back(text); };
    env.showError = [this](const QString& text) { errors.push_back(text); };
    env.openUrl = [](const QString&) {};
    return env;
  }

  TForm1& Open() {
    form = std::make_unique<TForm1>(Env());
    return *form;
  }

  // Waits until the capture has handled everything queued and waits for more.
  bool Drain() {
    return WaitUntil([&] {
      return script->queued() == 0 && script->WaitUntilWaiting(std::chrono::milliseconds(0));
    });
  }

  // Pushes the datagrams and waits until they are handled.
  bool Play(const std::vector<std::vector<std::uint8_t>>& datagrams) {
    for (const auto& d : datagrams) script->Push(d);
    return Drain();
  }

  std::string Pane() const { return form->RichEdit1->text().toStdString(); }
  // The test's own folder, removed with what it holds when the test ends.
  std::string Folder() const { return dir_.string(); }

  std::shared_ptr<DatagramScript> script = std::make_shared<DatagramScript>();
  std::string logPath;
  std::vector<QString> messages;
  std::vector<QString> errors;
  std::unique_ptr<TForm1> form;

 private:
  std::filesystem::path dir_;
};

}  // namespace tarvelin::test
