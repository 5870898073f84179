// SPDX-License-Identifier: GPL-2.0-or-later
// "Удалённый захват…": the fields read as an ssh:// address, the reason a
// field is refused, and the last addresses remembered and offered.
#include "gui/windows/remote_capture_dialog.h"

#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace tarvelin::test {
namespace {

TEST(RemoteCaptureDialog, FieldsMakeAnAddressOrSayWhyNot) {
  struct Case {
    const char *host, *user, *port, *interface;
    RemoteTargetProblem problem;
    const char* address;  // RemoteTargetText of the target taken
  } cases[] = {
      {"router.example.net", "admin", "2222", "eth1", RemoteTargetProblem::kNone,
       "ssh://admin@router.example.net:2222/eth1"},
      {" 10.0.0.7 ", "", "", "", RemoteTargetProblem::kNone, "ssh://10.0.0.7"},
      {"fe80::1%eth0", "", "22", "192.0.2.1", RemoteTargetProblem::kNone,
       "ssh://[fe80::1%eth0]:22/192.0.2.1"},
      {"", "admin", "22", "eth0", RemoteTargetProblem::kNoHost, ""},
      {"-oProxyCommand=sh", "", "", "", RemoteTargetProblem::kBadHost, ""},
      {"a/b", "", "", "", RemoteTargetProblem::kBadHost, ""},
      {"user@host", "", "", "", RemoteTargetProblem::kBadHost, ""},
      {"host name", "", "", "", RemoteTargetProblem::kBadHost, ""},
      {"host", "-l", "", "", RemoteTargetProblem::kBadUser, ""},
      {"host", "a b", "", "", RemoteTargetProblem::kBadUser, ""},
      {"host", "a/b", "", "", RemoteTargetProblem::kBadUser, ""},
      {"host", "a@b", "", "", RemoteTargetProblem::kBadUser, ""},
      {"host", "", "0", "", RemoteTargetProblem::kBadPort, ""},
      {"host", "", "65536", "", RemoteTargetProblem::kBadPort, ""},
      {"host", "", "22x", "", RemoteTargetProblem::kBadPort, ""},
  };
  RemoteCaptureDialog dialog({});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.host << " | " << c.user << " | " << c.port << " | " << c.interface);
    dialog.HostEdit->setText(QString::fromUtf8(c.host));
    dialog.UserEdit->setText(QString::fromUtf8(c.user));
    dialog.PortEdit->setText(QString::fromUtf8(c.port));
    dialog.InterfaceEdit->setText(QString::fromUtf8(c.interface));
    RemoteTargetProblem problem = RemoteTargetProblem::kNone;
    const auto target = dialog.target(&problem);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(target ? RemoteTargetText(*target) : std::string(), c.address);
    EXPECT_EQ(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled(), target.has_value());
    // The reason in tarvelin-cli's words.
    const char* reason = RemoteTargetProblemReason(c.problem);
    EXPECT_EQ(dialog.ProblemLabel->text(),
              reason ? QCoreApplication::translate("tarvelin-cli", reason) : QString());
    EXPECT_EQ(dialog.ProblemLabel->text().isEmpty(), reason == nullptr);
  }
}

TEST(RemoteCaptureDialog, RemembersTheLastTenMostRecentFirstOnce) {
  QStringList ten;
  for (int i = 0; i < kRemoteTargetsKept; ++i) ten << QStringLiteral("ssh://h%1").arg(i);
  QStringList newFirst = ten.mid(0, kRemoteTargetsKept - 1);
  newFirst.prepend(QStringLiteral("ssh://new"));
  QStringList againFirst = ten;
  againFirst.move(5, 0);
  struct Case {
    QStringList recent;
    QString address;
    QStringList kept;
  } cases[] = {
      {{}, QStringLiteral("ssh://a"), {QStringLiteral("ssh://a")}},
      {{QStringLiteral("ssh://a"), QStringLiteral("ssh://b")},
       QStringLiteral("ssh://b"),
       {QStringLiteral("ssh://b"), QStringLiteral("ssh://a")}},
      {ten, QStringLiteral("ssh://new"), newFirst},
      {ten, QStringLiteral("ssh://h5"), againFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    EXPECT_EQ(RemoteCaptureDialog::Remember(c.recent, c.address), c.kept);
  }
}

TEST(RemoteCaptureDialog, OffersTheRememberedAddressesTheMostRecentFilledIn) {
  RemoteCaptureDialog dialog({QStringLiteral("ssh://admin@router.example.net:2222/eth1"),
                              QStringLiteral("ssh://10.0.0.7")});
  ASSERT_EQ(dialog.RecentTargets->count(), 2);
  EXPECT_EQ(dialog.RecentTargets->itemText(0),
            QStringLiteral("ssh://admin@router.example.net:2222/eth1"));
  EXPECT_EQ(dialog.HostEdit->text(), QStringLiteral("router.example.net"));
  EXPECT_EQ(dialog.UserEdit->text(), QStringLiteral("admin"));
  EXPECT_EQ(dialog.PortEdit->text(), QStringLiteral("2222"));
  EXPECT_EQ(dialog.InterfaceEdit->text(), QStringLiteral("eth1"));
  EXPECT_TRUE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
  // Choosing another fills every field from it, those it leaves out emptied.
  dialog.RecentTargets->setCurrentIndex(1);
  emit dialog.RecentTargets->activated(1);
  EXPECT_EQ(dialog.HostEdit->text(), QStringLiteral("10.0.0.7"));
  EXPECT_TRUE(dialog.UserEdit->text().isEmpty());
  EXPECT_TRUE(dialog.PortEdit->text().isEmpty());
  EXPECT_TRUE(dialog.InterfaceEdit->text().isEmpty());
  EXPECT_EQ(RemoteTargetText(*dialog.target()), "ssh://10.0.0.7");

  // Nothing remembered: nothing offered, the fields empty.
  RemoteCaptureDialog fresh({});
  EXPECT_FALSE(fresh.RecentTargets->isEnabled());
  EXPECT_TRUE(fresh.HostEdit->text().isEmpty());
  EXPECT_FALSE(fresh.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

}  // namespace
}  // namespace tarvelin::test
