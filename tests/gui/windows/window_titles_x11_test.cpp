// SPDX-License-Identifier: GPL-2.0-or-later
// The titles of the windows as the X server holds them (_NET_WM_NAME), on an
// Xvfb server of the test's own, with the program's application set-up.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <signal.h>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "gui/application.h"
#include "gui/mainwindow/form1.h"
#include "gui/windows/form3.h"
#include "gui/windows/form4.h"
#include "support/xvfb.h"

namespace tarvelin {
namespace {

// The title that the X server holds for `window`, as xprop reads it.
std::string NetWmName(const QWidget& window) {
  const std::string command = "LC_ALL=C.UTF-8 xprop -notype -id " +
                              std::to_string(static_cast<unsigned long>(window.winId())) +
                              " _NET_WM_NAME 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "(xprop cannot be run)";
  std::string output;
  char chunk[256];
  while (fgets(chunk, sizeof chunk, pipe.get()) != nullptr) output += chunk;
  const std::size_t first = output.find('"'), last = output.rfind('"');
  if (first == std::string::npos || last == first) return "(no title: " + output + ")";
  return output.substr(first + 1, last - first - 1);
}

void ShowAndWait(QWidget& window) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
}

TEST(WindowTitlesOnX11, HelpAndInformationBearTheirOwnTitlesOnly) {
  TForm3 help;
  ShowAndWait(help);
  EXPECT_EQ(NetWmName(help), "Помощь");
  TForm4 information;
  ShowAndWait(information);
  EXPECT_EQ(NetWmName(information), "Информация");
}

TEST(WindowTitlesOnX11, MainWindowIsTarvelin) {
  Form1Environment env;
  env.getLocalIP = [] { return std::string("10.0.0.1"); };
  env.resolveHostName = [](const std::string&) { return std::string(); };
  env.listInterfaces = [] { return std::vector<InterfaceItem>{{"10.0.0.1", "eth0"}}; };
  env.showMessage = [](const QString&) {};
  env.showError = [](const QString&) {};
  TForm1 form(std::move(env));
  ShowAndWait(form);
  EXPECT_EQ(NetWmName(form), "Tarvelin");
}

}  // namespace

// The exit status that CTest counts as a skip (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

}  // namespace tarvelin

int main(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string display;
  const pid_t xvfb = tarvelin::testing::StartXvfb("1280x1024x24", display);
  if (xvfb == 0) {
    std::printf("Xvfb cannot be started here: the X11 titles are not tested\n");
    return tarvelin::kSkipped;
  }
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int status = 0;
  {
    QApplication application(argc, argv);
    tarvelin::SetUpApplication();
    status = RUN_ALL_TESTS();
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return status;
}
