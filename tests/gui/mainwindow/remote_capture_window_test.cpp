// SPDX-License-Identifier: GPL-2.0-or-later
// A capture on another computer in the window: "Удалённый захват…" and
// tarvelin -i ssh://… start it, the status bar and the connection list say
// where it runs, program attribution is off for it, and Stop returns to this
// computer's captures.
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "gui/command_line.h"
#include "gui/packet_pane/text_pane.h"
#include "gui/windows/remote_capture_dialog.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

class RemoteCaptureWindow : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.remoteSourceFactory = [this, local = env.sourceFactory](
                                  const RemoteTarget& target,
                                  std::function<void(const std::vector<std::string>&)>) {
      asked.push_back(RemoteTargetText(target));
      return local();
    };
    env.chooseRemoteTarget = [this](const QStringList& recent) {
      offered = recent;
      return chosen;
    };
    env.loadRemoteTargets = [this] { return remembered; };
    env.saveRemoteTargets = [this](const QStringList& targets) {
      saved.push_back(targets);
      remembered = targets;
    };
    env.loadShowProcesses = [] { return true; };  // the Process line asked for
    if (!commandLineTarget.empty()) {
      problem = ApplyCaptureTarget(env, commandLineTarget, {});
    }
    return env;
  }

  // The window's own capture source is the scripted one: a local capture's
  // factory call leaves `asked` alone.
  std::optional<RemoteTarget> chosen;
  QStringList remembered = {QStringLiteral("ssh://10.0.0.7"), QStringLiteral("ssh://old")};
  std::vector<QStringList> saved;
  QStringList offered;
  std::vector<std::string> asked;
  std::string commandLineTarget;
  std::string problem;
};

TEST_F(RemoteCaptureWindow, TheDialogsChoiceCapturesThereAndIsRememberedFirst) {
  Open();
  chosen = ParseRemoteTarget("ssh://admin@router.example.net:2222/eth1");
  ASSERT_TRUE(form->RemoteCaptureAction->isEnabled());
  form->RemoteCaptureAction->trigger();
  EXPECT_EQ(offered, (QStringList{QStringLiteral("ssh://10.0.0.7"), QStringLiteral("ssh://old")}));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (QStringList{QStringLiteral("ssh://admin@router.example.net:2222/eth1"),
                                   QStringLiteral("ssh://10.0.0.7"), QStringLiteral("ssh://old")}));
  EXPECT_EQ(asked, std::vector<std::string>{"ssh://admin@router.example.net:2222/eth1"});
  ASSERT_NE(form->FSniffer, nullptr);
  EXPECT_FALSE(form->RemoteCaptureAction->isEnabled());

  // Where it runs, in the status bar; whose the connection list is, above it.
  EXPECT_TRUE(form->RemotePanel->isVisibleTo(form.get()));
  EXPECT_TRUE(
      form->RemotePanel->text().contains(QStringLiteral("ssh://admin@router.example.net:2222")));
  EXPECT_TRUE(form->RemotePanel->text().contains(QStringLiteral("eth1")));
  EXPECT_TRUE(form->RemoteListNote->isVisibleTo(form.get()));
  EXPECT_TRUE(form->RemoteListNote->text().contains(QStringLiteral("router.example.net")));

  // The sockets are the other computer's: no Process line, no program filter.
  EXPECT_FALSE(form->ProcessesAction->isEnabled());
  EXPECT_FALSE(form->ProgramPacketsAction->isEnabled());
  // Even a frame that names a program (as this computer's helper would) is
  // reported without it.
  script->PushFromProgram(Datagram("192.0.2.1", "192.0.2.2"), "curl (77)");
  script->Push(Datagram("192.0.2.2", "192.0.2.1"));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(form->shared.FPacketCount, 2);
  EXPECT_EQ(Pane().find("Process"), std::string::npos) << Pane();

  // Stop: back to this computer; Start captures here again.
  form->BitBtn6Click();
  EXPECT_EQ(form->FSniffer, nullptr);
  EXPECT_FALSE(form->RemotePanel->isVisibleTo(form.get()));
  EXPECT_FALSE(form->RemoteListNote->isVisibleTo(form.get()));
  EXPECT_TRUE(form->ProcessesAction->isEnabled());
  EXPECT_TRUE(form->RemoteCaptureAction->isEnabled());
  form->BitBtn6Click();
  ASSERT_NE(form->FSniffer, nullptr);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(form->RemotePanel->isVisibleTo(form.get()));
  form->BitBtn6Click();
}

TEST_F(RemoteCaptureWindow, ACancelledDialogStartsAndKeepsNothing) {
  Open();
  form->RemoteCaptureAction->trigger();
  EXPECT_EQ(offered, remembered);
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(form->FSniffer, nullptr);
}

// tarvelin -i ssh://…: every Start captures on that computer.
TEST_F(RemoteCaptureWindow, TheCommandLinesComputerIsWhereStartCaptures) {
  commandLineTarget = "ssh://[fe80::1%eth0]:2200";
  Open();
  ASSERT_EQ(problem, "");
  for (int run = 0; run < 2; ++run) {
    form->BitBtn6Click();
    ASSERT_NE(form->FSniffer, nullptr);
    EXPECT_TRUE(form->RemotePanel->text().contains(QStringLiteral("ssh://[fe80::1%eth0]:2200")))
        << form->RemotePanel->text().toStdString();
    EXPECT_FALSE(form->ProcessesAction->isEnabled());
    form->BitBtn6Click();
  }
  EXPECT_EQ(asked,
            (std::vector<std::string>{"ssh://[fe80::1%eth0]:2200", "ssh://[fe80::1%eth0]:2200"}));
}

}  // namespace
}  // namespace tarvelin::test
