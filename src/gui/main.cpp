// SPDX-License-Identifier: GPL-2.0-or-later
// Tarvelin: the windowed program.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFile>

#include "core/text.h"
#include "gui/application.h"
#include "gui/command_line.h"
#include "gui/mainwindow/form1.h"
#include "gui/packet_pane/packet_pane_accessible.h"
#include "gui/windows/form3.h"
#include "gui/windows/form4.h"
#include "platform/interfaces.h"
#include "platform/local_time.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  tarvelin::SetUpApplication();  // the language too, for what the command line is told
  // The arguments Qt has left (its own, such as -platform, it has taken), as given.
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments().mid(1)) {
    arguments.push_back(QFile::encodeName(argument).toStdString());
  }
  const tarvelin::WindowCommandLine line = tarvelin::ParseWindowCommandLine(arguments);
  if (line.help || line.version) {
    const std::string text = line.help ? tarvelin::WindowUsage() : tarvelin::WindowVersion();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      return 1;
    }
    return 0;
  }
  if (!line.error.empty()) {
    // Names from the command line are shown escaped, each message on one line.
    std::fprintf(stderr, "tarvelin: %s\n%s\n", tarvelin::EscapeForTerminal(line.error).c_str(),
                 QCoreApplication::translate("WindowCommandLine", "Подробнее: 'tarvelin --help'.")
                     .toUtf8()
                     .constData());
    return 2;
  }
  tarvelin::Form1Environment env = tarvelin::Form1Environment::System();
  if (!line.captureTarget.empty()) {
    const std::string problem =
        tarvelin::ApplyCaptureTarget(env, line.captureTarget, tarvelin::ReadNetworkInterfaces());
    if (!problem.empty()) {
      std::fprintf(stderr, "tarvelin: %s\n", tarvelin::EscapeForTerminal(problem).c_str());
      return 1;
    }
  }

  tarvelin::LongTimeFormat();  // the locale's time form, read once at start
  tarvelin::InstallPacketPaneAccessibility();

  int status = 0;
  {
    tarvelin::TForm1 form1(std::move(env));
    tarvelin::Form4 = new tarvelin::TForm4(&form1);
    tarvelin::Form3 = new tarvelin::TForm3(&form1);
    tarvelin::Form4->hide();
    tarvelin::Form3->hide();
    form1.showMaximized();
    if (!line.file.empty()) form1.OpenCaptureFile(QFile::decodeName(line.file.c_str()));
    status = application.exec();
    tarvelin::Form3 = nullptr;  // owned by the main window, which goes now
    tarvelin::Form4 = nullptr;
  }
  return status;
}
