// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin's command line: a capture file to open, where captures run, help.
#include "gui/command_line.h"

#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>

#include "gui/packet_pane/text_pane.h"
#include "gui/program_info.h"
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
    problem_ = ApplyCaptureTarget(env, target_, interfaces_);
    return env;
  }
  std::string target_;
  std::string problem_;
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

}  // namespace
}  // namespace tarvelin::test
