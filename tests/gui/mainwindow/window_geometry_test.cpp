// SPDX-License-Identifier: GPL-2.0-or-later
// Where the main window opens on screens of 1366x768 and 1600x1000: within
// the screen's available area and filling it, the pane taking the room beyond
// the fixed bands. Each case runs this program again as a probe, on the
// offscreen platform with a screen of that size, and on an Xvfb server of
// that size without a window manager and with openbox.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include "gui/application.h"
#include "gui/mainwindow/form1.h"
#include "gui/packet_pane/text_pane.h"
#include "support/xvfb.h"

namespace tarvelin {
namespace {

std::string self;  // this program, for the probes

// The probe: opens the window as the program does and prints, once it fills
// the screen's available area (or after 20 seconds), the rectangles
// "x y w h" of the available area, the frame, the pane and the status bar,
// the latter two on the screen, one to a line.
int Probe(int argc, char* argv[]) {
  QApplication application(argc, argv);
  SetUpApplication();
  Form1Environment env;
  env.getLocalIP = [] { return std::string("10.0.0.1"); };
  env.resolveHostName = [](const std::string&) { return std::string(); };
  env.listInterfaces = [] { return std::vector<InterfaceItem>{{"10.0.0.1", "eth0"}}; };
  env.showMessage = [](const QString&) {};
  env.showError = [](const QString&) {};
  TForm1 form(std::move(env));
  form.showMaximized();
  if (!QTest::qWaitForWindowExposed(&form)) return 3;
  const QRect available = form.screen()->availableGeometry();
  // A window manager places the window in its own time: waited for until
  // the frame fills the available area, at most 20 seconds on a loaded
  // machine; what it shows then is checked all the same.
  [[maybe_unused]] const bool within = QTest::qWaitFor(
      [&] {
        const QRect frame = form.frameGeometry();
        return available.contains(frame) && frame.size() == available.size();
      },
      20000);
  QApplication::processEvents();
  auto print = [](const QRect& r) {
    std::printf("%d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
  };
  QWidget* pane = form.RichEdit1->widget();
  print(available);
  print(form.frameGeometry());
  print(QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()));
  print(QRect(form.StatusBar1->mapToGlobal(QPoint(0, 0)), form.StatusBar1->size()));
  return std::fflush(stdout) == 0 ? 0 : 4;
}

// A child process with its standard output read to its end.
std::string Run(const std::vector<std::string>& environment, int& status) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDERR_FILENO);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    execl(self.c_str(), self.c_str(), "--probe", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char chunk[256];
  ssize_t got;
  while ((got = read(out[0], chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(got));
  close(out[0]);
  int wait = 0;
  waitpid(child, &wait, 0);
  status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  return text;
}

struct Screen {
  int width;
  int height;
};

const Screen kScreens[] = {{1366, 768}, {1600, 1000}};

// What the probe saw, checked: the frame within the available area and
// filling it, the pane and the status bar on the screen, the pane holding
// the height the fixed bands leave.
void CheckProbe(const std::vector<std::string>& environment, const Screen& screen) {
  SCOPED_TRACE(::testing::Message() << screen.width << "x" << screen.height);
  int status = -1;
  std::istringstream in(Run(environment, status));
  ASSERT_EQ(status, 0);
  QRect rects[4];
  for (QRect& r : rects) {
    int x, y, w, h;
    ASSERT_TRUE(in >> x >> y >> w >> h);
    r = QRect(x, y, w, h);
  }
  const auto& [available, frame, pane, statusBar] = rects;
  auto text = [](const QRect& r) {
    return ::testing::Message() << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  };
  EXPECT_TRUE(QRect(0, 0, screen.width, screen.height).contains(available)) << text(available);
  EXPECT_TRUE(available.contains(frame)) << text(frame) << " in " << text(available);
  EXPECT_EQ(frame.size(), available.size()) << "fills the available area: " << text(frame);
  EXPECT_TRUE(available.contains(pane)) << text(pane);
  EXPECT_TRUE(available.contains(statusBar)) << text(statusBar);
  EXPECT_GT(pane.height(), 100) << "the pane takes the room the bands leave";
}

TEST(WindowGeometry, OffscreenFillsTheAvailableArea) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarvelin-geometry-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const Screen& screen : kScreens) {
    const std::filesystem::path config = folder / "screen.json";
    {
      std::ofstream file(config);
      file << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )" << screen.width
           << R"(, "height": )" << screen.height << R"(, "logicalDpi": 96}]})";
      ASSERT_TRUE(file.good());
    }
    CheckProbe({"QT_QPA_PLATFORM=offscreen:configfile=" + config.string()}, screen);
  }
  std::filesystem::remove_all(folder);
}

// A program found on PATH.
bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// An Xvfb server of the test's own with a screen of `screen`'s size, and
// openbox on it when `withWindowManager`; both end with the object.
class XServer {
 public:
  XServer(const Screen& screen, bool withWindowManager) {
    const std::string size =
        std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
    xvfb_ = testing::StartXvfb(size, display_);
    if (xvfb_ == 0) return;
    if (withWindowManager) StartOpenbox();
  }
  ~XServer() {
    for (const pid_t child : {openbox_, xvfb_}) {
      if (child <= 0) continue;
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Empty when the server did not start.
  const std::string& Display() const { return display_; }
  bool WindowManagerReady() const { return wmReady_; }

 private:
  void StartOpenbox() {
    openbox_ = fork();
    if (openbox_ == 0) {
      setenv("DISPLAY", display_.c_str(), 1);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once it announces itself on the root window (EWMH), checked for
    // at most ten seconds.
    const std::string check =
        "DISPLAY=" + display_ + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '#'";
    for (int i = 0; i < 200 && openbox_ > 0; ++i) {
      if (std::system(check.c_str()) == 0) {
        wmReady_ = true;
        return;
      }
      poll(nullptr, 0, 50);
    }
  }

  pid_t xvfb_ = 0;
  pid_t openbox_ = 0;
  std::string display_;
  bool wmReady_ = false;
};

class WindowGeometryOnX11 : public ::testing::TestWithParam<bool> {};

TEST_P(WindowGeometryOnX11, FillsTheAvailableArea) {
  const bool withWindowManager = GetParam();
  if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  if (withWindowManager && !(Installed("openbox") && Installed("xprop"))) {
    GTEST_SKIP() << "openbox or xprop is not installed: no window manager to test with";
  }
  for (const Screen& screen : kScreens) {
    XServer server(screen, withWindowManager);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    if (withWindowManager) {
      ASSERT_TRUE(server.WindowManagerReady()) << "openbox did not start";
    }
    CheckProbe({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.Display()}, screen);
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WindowGeometryOnX11, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "none"; });

}  // namespace
}  // namespace tarvelin

int main(int argc, char* argv[]) {
  if (argc == 2 && std::string(argv[1]) == "--probe") return tarvelin::Probe(argc, argv);
  tarvelin::self = std::filesystem::read_symlink("/proc/self/exe").string();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
