// SPDX-License-Identifier: GPL-2.0-or-later
// The filter and display step: which reports reach the pane, and how.
#include "gui/mainwindow/show_packet.h"

#include <memory>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "engine/sniffer_thread.h"
#include "gui/packet_pane/text_pane.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

// A capture thread object that is never resumed: the test writes its report
// texts and calls ShowPacket as the hand-off would.
class ShowPacketTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Open();
    MainThreadCalls* calls = &form->Calls();
    thread_.reset(TSnifferThread::CreateSuspended(form->shared, *calls, nullptr, {}));
  }
  void TearDown() override {
    thread_.reset();
    WindowTest::TearDown();
  }

  // Shows a report "from -> to" with recognisable texts; returns what the pane gained.
  std::string Show(const std::string& from, const std::string& to) {
    char source[16], dest[16];
    std::snprintf(source, sizeof source, "%15s", from.c_str());
    std::snprintf(dest, sizeof dest, "%15s", to.c_str());
    thread_->texts.FSourceIP = source;
    thread_->texts.FDestIP = dest;
    thread_->texts.FIPHeaderText = "IP " + from + ">" + to + "\r\n";
    thread_->texts.FPacketText = "REPORT " + from + ">" + to + "\r\n";
    const std::string before = Pane();
    ShowPacket(*form, *thread_);
    const std::string after = Pane();
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the pane only grows at its end";
    return after.substr(before.size());
  }

  void Mode(QRadioButton* button) { button->setChecked(true); }

  std::unique_ptr<TSnifferThread> thread_;
};

std::string Report(const std::string& from, const std::string& to) {
  return "\r\nREPORT " + from + ">" + to + "\r\n";
}
std::string HeaderAndReport(const std::string& from, const std::string& to) {
  return "\r\nIP " + from + ">" + to + "\r\n\r\nREPORT " + from + ">" + to + "\r\n";
}

TEST_F(ShowPacketTest, AllPacketsShowsEveryReportOnceIgnoringTheBetweenPair) {
  EXPECT_EQ(Show("10.0.0.1", "10.0.0.2"), Report("10.0.0.1", "10.0.0.2"));
  EXPECT_EQ(Pane(), "\r\nREPORT 10.0.0.1>10.0.0.2\r\n") << "first report after an empty line";
  form->Edit7->setText("10.0.0.1");
  form->Edit8->setText("10.0.0.2");
  EXPECT_EQ(Show("10.0.0.2", "10.0.0.1"), Report("10.0.0.2", "10.0.0.1"));
}

TEST_F(ShowPacketTest, FilterModesTable) {
  struct Case {
    const char* name;
    int mode;  // 1, 2, 3, 5: the radio button
    const char *edit2, *edit3, *edit7, *edit8;
    const char *from, *to;
    enum { kHidden, kReport, kHeader } shown;
  };
  const Case cases[] = {
      {"outgoing from own address", 2, "", "", "", "", "10.0.0.1", "8.8.8.8", Case::kReport},
      {"outgoing from elsewhere", 2, "", "", "", "", "8.8.8.8", "10.0.0.1", Case::kHidden},
      {"from-to in its direction", 3, "1.2.3.4", "5.6.7.8", "", "", "1.2.3.4", "5.6.7.8",
       Case::kReport},
      {"from-to reversed", 3, "1.2.3.4", "5.6.7.8", "", "", "5.6.7.8", "1.2.3.4", Case::kHidden},
      {"from-to with blank destination", 3, "1.2.3.4", "", "", "", "1.2.3.4", "5.6.7.8",
       Case::kHidden},
      {"from-to typed with blanks", 3, "  1.2.3.4\t", " 5.6.7.8 ", "", "", "1.2.3.4", "5.6.7.8",
       Case::kReport},
      {"from-to with a leading zero", 3, "1.2.3.04", "5.6.7.8", "", "", "1.2.3.4", "5.6.7.8",
       Case::kHidden},
      {"from-to with a host name", 3, "localhost", "5.6.7.8", "", "", "127.0.0.1", "5.6.7.8",
       Case::kHidden},
      {"between forwards", 5, "", "", "1.2.3.4", "5.6.7.8", "1.2.3.4", "5.6.7.8", Case::kHeader},
      {"between backwards", 5, "", "", "1.2.3.4", "5.6.7.8", "5.6.7.8", "1.2.3.4", Case::kHeader},
      {"between others", 5, "", "", "1.2.3.4", "5.6.7.8", "1.2.3.4", "9.9.9.9", Case::kHidden},
      {"between one address twice", 5, "", "", "1.2.3.4", "1.2.3.4", "1.2.3.4", "1.2.3.4",
       Case::kHeader},
      {"from-to pair ignored in all", 1, "9.9.9.9", "9.9.9.9", "", "", "1.2.3.4", "5.6.7.8",
       Case::kReport},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QRadioButton* buttons[] = {nullptr, form->RadioButton1, form->RadioButton2, form->RadioButton3,
                               nullptr, form->RadioButton5};
    Mode(buttons[c.mode]);
    form->Edit2->setText(QString::fromUtf8(c.edit2));
    form->Edit3->setText(QString::fromUtf8(c.edit3));
    form->Edit7->setText(QString::fromUtf8(c.edit7));
    form->Edit8->setText(QString::fromUtf8(c.edit8));
    const std::string gained = Show(c.from, c.to);
    switch (c.shown) {
      case Case::kHidden:
        EXPECT_EQ(gained, "");
        break;
      case Case::kReport:
        EXPECT_EQ(gained, Report(c.from, c.to));
        break;
      case Case::kHeader:
        EXPECT_EQ(gained, HeaderAndReport(c.from, c.to));
        break;
    }
  }
}

TEST_F(ShowPacketTest, DisplayOffHidesEveryModeAndOnShowsAgain) {
  form->Edit2->setText("1.2.3.4");
  form->Edit3->setText("5.6.7.8");
  form->Edit7->setText("1.2.3.4");
  form->Edit8->setText("5.6.7.8");
  form->CheckBox2->setChecked(false);
  for (QRadioButton* button :
       {form->RadioButton1, form->RadioButton2, form->RadioButton3, form->RadioButton5}) {
    Mode(button);
    EXPECT_EQ(Show("1.2.3.4", "5.6.7.8"), "") << button->objectName().toStdString();
    EXPECT_EQ(Show("10.0.0.1", "5.6.7.8"), "") << button->objectName().toStdString();
  }
  form->CheckBox2->setChecked(true);
  EXPECT_EQ(Show("1.2.3.4", "5.6.7.8"), HeaderAndReport("1.2.3.4", "5.6.7.8"));
}

TEST_F(ShowPacketTest, ErrorReportFaresByModeAndBlankEdits) {
  const std::string message = "Ошибка: Operation not permitted";
  auto showError = [&] {
    thread_->texts = ReportTexts{};
    thread_->texts.FPacketText = message;
    const std::string before = Pane();
    ShowPacket(*form, *thread_);
    return Pane().substr(before.size());
  };
  EXPECT_EQ(showError(), "\r\n" + message);  // all packets

  Mode(form->RadioButton2);  // own address known: hidden
  EXPECT_EQ(showError(), "");

  Mode(form->RadioButton3);
  EXPECT_EQ(showError(), "\r\n" + message);  // both blank
  form->Edit2->setText(" ");
  EXPECT_EQ(showError(), "\r\n" + message) << "a blank-only box trims to empty";
  form->Edit3->setText("1.2.3.4");
  EXPECT_EQ(showError(), "");

  Mode(form->RadioButton5);
  EXPECT_EQ(showError(), "\r\n\r\n" + message) << "an empty line for the empty IP header";
  form->Edit8->setText("1.2.3.4");
  EXPECT_EQ(showError(), "");
}

TEST_F(ShowPacketTest, ReportFollowsTextTheUserTyped) {
  form->RichEdit1->setText("my notes");
  EXPECT_EQ(Show("1.2.3.4", "5.6.7.8"), Report("1.2.3.4", "5.6.7.8"));
  EXPECT_EQ(Pane(), "my notes\r\nREPORT 1.2.3.4>5.6.7.8\r\n");
}

class NoLocalAddress : public ShowPacketTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.getLocalIP = [] { return std::string(); };
    return env;
  }
};

TEST_F(NoLocalAddress, OutgoingModeShowsErrorReportWhenOwnAddressIsEmpty) {
  Mode(form->RadioButton2);
  thread_->texts.FPacketText = "Ошибка: x";
  ShowPacket(*form, *thread_);
  EXPECT_EQ(Pane(), "\r\nОшибка: x");
}

}  // namespace
}  // namespace tarvelin::test
