// End to end on a real interface: the main window in a network namespace of
// its own captures on its veth address while the peer namespace sends pings.
// Root only; traffic stays inside the two namespaces made here.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "engine/sniffer_thread.h"
#include "support/netns.h"
#include "gui/packet_pane/text_pane.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

class WindowLive : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = Form1Environment::System();
    env.getLocalIP = [this] { return localIP_; };
    env.logPath = logPath;
    env.showMessage = [this](const QString& text) { messages.push_back(text); };
    env.showError = [this](const QString& text) { errors.push_back(text); };
    return env;
  }
  std::string localIP_;
};

TEST_F(WindowLive, ReportsPingsFromThePeerNamespaceInPaneAndLog) {
  if (!tarvelin::testing::IsRoot()) GTEST_SKIP() << "live capture needs root";
  tarvelin::testing::VethPair net("tvwin", 214);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  localIP_ = net.addressA();
  const std::string peer = net.addressB();

  net.InA([&] {
    Open();
    // The namespace's only interface besides loopback is listed first.
    ASSERT_GE(form->cbInterfaces->count(), 1);
    EXPECT_TRUE(
        form->cbInterfaces->itemText(0).startsWith(QString::fromStdString(localIP_ + " - [")));
    EXPECT_EQ(form->StatusPanels[3]->text(), QString::fromStdString(localIP_));

    form->CheckBox1->setChecked(true);
    form->BitBtn6->click();
    ASSERT_NE(form->FSniffer, nullptr);
    ASSERT_TRUE(errors.empty());

    // One ping at a time until a report from the peer arrives: at most 20.
    bool seen = false;
    for (int i = 0; i < 20 && !seen; ++i) {
      tarvelin::testing::Run("ip netns exec tvwinb ping -c 1 -W 1 " + localIP_);
      seen = WaitUntil([&] { return Pane().find(peer) != std::string::npos; },
                       std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(seen) << Pane();
    EXPECT_EQ(Pane().find("Ошибка"), std::string::npos) << "no error report";
    EXPECT_GE(form->shared.FPacketCount.load(), 1);

    form->BitBtn6->click();  // Stop; closing ends the thread that still waits
    form->close();
    EXPECT_EQ(TSnifferThread::LiveCount(), 0);
    const std::string log = ReadFileBytes(logPath);
    EXPECT_NE(log.find(peer), std::string::npos);
    EXPECT_NE(log.find(localIP_), std::string::npos);
    form.reset();
  });
}

}  // namespace
}  // namespace tarvelin::test
