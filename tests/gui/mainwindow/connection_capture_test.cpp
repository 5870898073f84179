// SPDX-License-Identifier: GPL-2.0-or-later
// The connection list and the bounds button while a capture runs: the
// capture goes on, and the bounds switch the running filter to the pair.
#include <arpa/inet.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "gui/packet_pane/text_pane.h"  // before the fixture, which reads the pane
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

class ListDuringCapture : public WindowTest {
 protected:
  Form1Environment Env() override {
    Form1Environment env = WindowTest::Env();
    env.readTcpTable = [] {
      TcpTable table;
      TcpRow row;
      row.state = 5;
      inet_pton(AF_INET, "10.0.0.1", &row.localAddr);
      row.localPort = 51000;
      inet_pton(AF_INET, "192.168.1.5", &row.remoteAddr);
      row.remotePort = 443;
      row.pid = 7;
      table.rows.push_back(row);
      row.state = 2;
      row.localPort = 22;
      row.remoteAddr = 0;
      row.remotePort = 0;
      table.rows.push_back(row);
      return table;
    };
    env.processImagePath = [](int) { return std::string("/usr/bin/browser"); };
    return env;
  }
};

TEST_F(ListDuringCapture, CaptureGoesOnAndBoundsFilterTheRunningCapture) {
  Open();
  form->BitBtn6->click();  // Start
  ASSERT_NE(form->FSniffer, nullptr);
  const auto before = Datagram("8.8.8.8", "10.0.0.1");
  ASSERT_TRUE(Play({before}));

  form->Button1->click();
  ASSERT_EQ(form->ListView1->topLevelItemCount(), 2);
  EXPECT_NE(form->FSniffer, nullptr) << "the capture still runs";
  EXPECT_EQ(form->BitBtn6->text(), QStringLiteral("Стоп"));

  const auto rows = form->ListView1->findItems(QStringLiteral("51000"), Qt::MatchExactly, 2);
  ASSERT_EQ(rows.size(), 1);
  form->ListView1->setCurrentItem(rows[0]);
  form->BitBtn8->click();  // "Границы"
  EXPECT_EQ(form->Edit7->text(), QStringLiteral("10.0.0.1"));
  EXPECT_EQ(form->Edit8->text(), QStringLiteral("192.168.1.5"));
  EXPECT_TRUE(form->RadioButton5->isChecked());
  EXPECT_TRUE(messages.empty());

  // From now on only the packets between the two addresses are shown.
  const auto other = Datagram("8.8.8.8", "10.0.0.1");
  const auto in = Datagram("192.168.1.5", "10.0.0.1", 6);
  const auto out = Datagram("10.0.0.1", "192.168.1.5");
  ASSERT_TRUE(Play({other, in, out}));
  // (The mode "Пакеты между " also shows each report's IP header text.)
  const std::string pane = Pane();
  EXPECT_TRUE(pane.starts_with("\r\n" + ReportOf(before, 1).FPacketText)) << pane;
  EXPECT_EQ(pane.find(ReportOf(other, 2).FPacketText), std::string::npos) << pane;
  EXPECT_NE(pane.find(ReportOf(in, 3).FPacketText), std::string::npos) << pane;
  EXPECT_TRUE(pane.ends_with(ReportOf(out, 4).FPacketText)) << pane;
  EXPECT_EQ(form->shared.FPacketCount.load(), 4);
}

}  // namespace
}  // namespace tarvelin::test
