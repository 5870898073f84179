// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin's command line: a capture file to open, where captures run, help.
#include "gui/command_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "gui/packet_pane/text_pane.h"
#include "gui/program_info.h"
#include "support/cli_run.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

TEST(WindowCommandLine, TakesATargetAFileAndHelpRefusesTheRest) {
  struct Case {
    std::vector<std::string> arguments;
    std::string target, file;
    bool help;
    std::string error;
  } cases[] = {
      {{}, "", "", false, ""},
      {{"trace.pcap"}, "", "trace.pcap", false, ""},
      {{"-i", "lo"}, "lo", "", false, ""},
      {{"-i", "10.0.0.1", "/tmp/a b.pcapng"}, "10.0.0.1", "/tmp/a b.pcapng", false, ""},
      {{"x.pcap", "-i", "eth0"}, "eth0", "x.pcap", false, ""},
      {{"--", "-odd.pcap"}, "", "-odd.pcap", false, ""},
      {{"--help"}, "", "", true, ""},
      {{"-h", "x.pcap"}, "", "x.pcap", true, ""},
      {{"--version"}, "", "", false, ""},
      {{"-i"}, "", "", false, "параметр -i требует адрес или интерфейс"},
      {{"-i", ""}, "", "", false, "параметр -i требует адрес или интерфейс"},
      {{"-i", "lo", "-i", "eth0"}, "lo", "", false, "параметр -i указан дважды"},
      {{"-r", "x.pcap"}, "", "", false, "неизвестный параметр -r"},
      {{"a.pcap", "b.pcap"},
       "",
       "a.pcap",
       false,
       "лишний аргумент 'b.pcap': открывается один файл захвата за раз"},
      {{""}, "", "", false, "пустое имя файла захвата"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.arguments) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const WindowCommandLine line = ParseWindowCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(line.captureTarget, c.target);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.help, c.help);
  }
  EXPECT_NE(WindowUsage().find("-i АДРЕС|ИНТЕРФЕЙС"), std::string::npos);
  EXPECT_TRUE(ParseWindowCommandLine({"--version"}).version);
  EXPECT_FALSE(ParseWindowCommandLine({"x.pcap"}).version);
  EXPECT_EQ(
      WindowVersion().rfind(std::string("tarvelin ") + kProgramVersion + "\nlibpcap version ", 0),
      0u)
      << WindowVersion();
}

// -i sets the address captures bind to for the run: an address as given, an
// interface's first address; one not there is refused with tarvelin-cli's words.
class CaptureTargetWindow : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    if (loopbackOnly_) env.listInterfaces = [] { return std::vector<InterfaceItem>{}; };
    problem_ = ApplyCaptureTarget(env, target_, interfaces_);
    return env;
  }
  std::string target_;
  std::string problem_;
  bool loopbackOnly_ = false;  // the list the window reads holds no interface
  const std::vector<NetworkInterface> interfaces_ = {{"lo", 1, true, true, {"127.0.0.1"}, ""},
                                                     {"eth1", 3, true, false, {"192.0.2.7"}, ""}};
};

TEST_F(CaptureTargetWindow, SetsTheAddressCapturesBindTo) {
  struct Case {
    const char* target;
    const char* localIP;  // FLocalIP, as status panel 3 and Edit1 show it
    const char* problem;
  } cases[] = {
      {"lo", "127.0.0.1", ""},
      {"eth1", "192.0.2.7", ""},
      {"192.0.2.7", "192.0.2.7", ""},
      {"eth7", kLocalIP, "нет интерфейса с именем 'eth7'"},
      {"198.51.100.1", kLocalIP, "нет интерфейса с адресом '198.51.100.1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    target_ = c.target;
    form.reset();
    Open();
    EXPECT_EQ(problem_, c.problem);
    EXPECT_EQ(form->FLocalIP(), c.localIP);
    EXPECT_EQ(form->StatusPanels[3]->text(), QString::fromLatin1(c.localIP));
    EXPECT_EQ(form->Edit1->text(), QString::fromLatin1(c.localIP));
  }
}

// Loopback asked for is listed first, so that a computer whose only
// interface it is offers Start; other interfaces follow as ever.
TEST_F(CaptureTargetWindow, LoopbackAskedForHeadsTheInterfaceList) {
  const QString lo = QStringLiteral("127.0.0.1 - [lo]");
  const QString eth0 = QStringLiteral("10.0.0.1 - [eth0 (e1000e)]");
  const QString wlan0 = QStringLiteral("0.0.0.0 - [wlan0 (iwlwifi)]");
  struct Case {
    const char* target;
    bool loopbackOnly;
    QStringList items;
  } cases[] = {
      {"lo", true, {lo}},
      {"127.0.0.1", true, {lo}},
      {"lo", false, {lo, eth0, wlan0}},
      {"eth1", false, {eth0, wlan0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << (c.loopbackOnly ? ", loopback only" : ""));
    target_ = c.target;
    loopbackOnly_ = c.loopbackOnly;
    form.reset();
    Open();
    ASSERT_EQ(problem_, "");
    QStringList items;
    for (int i = 0; i < form->cbInterfaces->count(); ++i) items << form->cbInterfaces->itemText(i);
    EXPECT_EQ(items, c.items);
    EXPECT_TRUE(form->BitBtn6->isEnabled());
    EXPECT_TRUE(form->RichEdit1->text().isEmpty()) << form->RichEdit1->text().toStdString();
  }
}

// -i ssh://… names the computer "Старт" captures on, read as tarvelin-cli
// reads it; an address it refuses is told in its words.
TEST(WindowCommandLine, SshTargetNamesTheComputerOrIsRefusedInTheCliWords) {
  const std::string form = " (нужно ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС])";
  struct Case {
    const char* target;
    const char* remote;  // RemoteTargetText of the computer taken; empty: refused
    std::string problem;
  } cases[] = {
      {"ssh://admin@router.example.net:2222/eth1", "ssh://admin@router.example.net:2222/eth1", ""},
      {"ssh://10.0.0.7", "ssh://10.0.0.7", ""},
      {"ssh://[::1]:22/lo", "ssh://[::1]:22/lo", ""},
      {"ssh://", "", "-i ssh://: в адресе нет имени компьютера" + form},
      {"ssh://-oProxyCommand=x", "",
       "-i ssh://-oProxyCommand=x: имя компьютера в адресе не годится" + form},
      {"ssh://a b@host", "", "-i ssh://a b@host: имя пользователя в адресе не годится" + form},
      {"ssh://host:0", "", "-i ssh://host:0: порт в адресе — не число от 1 до 65535" + form},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const WindowCommandLine line = ParseWindowCommandLine({"-i", c.target});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.captureTarget, c.target);
    Form1Environment env;
    EXPECT_EQ(ApplyCaptureTarget(env, line.captureTarget, {}), c.problem);
    EXPECT_EQ(env.remoteTarget ? RemoteTargetText(*env.remoteTarget) : std::string(), c.remote);
    EXPECT_FALSE(env.getLocalIP);  // this computer's capture is left as it was
  }
}

// The program's refusal at start-up shows a name from the command line with
// its control bytes escaped, each message on a line of its own.
TEST(StartUpRefusal, NamesAreEscapedOneLinePerMessage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string shown;  // what the first line shows of the name
    int lines;
  } cases[] = {
      {{"-i", "e\033[31mred"}, "'e\\x1B[31mred'", 1},
      {{"-i", "a\nb"}, "'a\\x0Ab'", 1},
      {{"-i", "d\177e\tf"}, "'d\\x7Fe\\x09f'", 1},
      {{"-\033x"}, "-\\x1Bx", 2},  // an unknown option, then where to read more
  };
  for (const Case& c : cases) {
    std::string command = "LANGUAGE=ru QT_QPA_PLATFORM=offscreen " + Quoted(TARVELIN_GUI_PATH);
    for (const std::string& argument : c.arguments) command += " " + Quoted(argument);
    SCOPED_TRACE(command);
    test::Run run = RunCommand(command + " 2>&1 >/dev/null");
    // Qt may have its own warnings first (no XDG_RUNTIME_DIR ...).
    const std::size_t start = run.output.find("tarvelin: ");
    ASSERT_NE(start, std::string::npos) << run.output;
    run.output.erase(0, start);
    EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), c.lines) << run.output;
    EXPECT_EQ(run.output.back(), '\n');
    for (const char byte : run.output) {
      const auto code = static_cast<unsigned char>(byte);
      EXPECT_TRUE(byte == '\n' || (code >= 0x20 && code != 0x7F)) << int(code);
    }
  }
}

}  // namespace
}  // namespace tarvelin::test
