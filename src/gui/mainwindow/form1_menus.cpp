// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's menu bar, above the window's own controls: what they do
// not offer (capture files, the choice of IP versions) and a second way to
// what they do.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "gui/mainwindow/form1.h"

namespace tarvelin {

void TForm1::BuildMenuBar() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));

  QMenu* file = bar->addMenu(tr("&Файл"));
  file->setObjectName(QStringLiteral("FileMenu"));
  file->addAction(OpenAction);
  file->addAction(SaveAction);
  file->addSeparator();
  auto* quit = file->addAction(tr("Вы&ход"));
  quit->setObjectName(QStringLiteral("QuitAction"));
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, this, &TForm1::BitBtn1Click);

  QMenu* capture = bar->addMenu(tr("&Захват"));
  capture->setObjectName(QStringLiteral("CaptureMenu"));
  StartStopAction = capture->addAction(tr("&Старт/Стоп"));
  StartStopAction->setObjectName(QStringLiteral("StartStopAction"));
  StartStopAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  connect(StartStopAction, &QAction::triggered, this, [this] {
    if (BitBtn6->isEnabled()) BitBtn6Click();
  });
  BitBtn6->setToolTip(tr("Начать или остановить захват (%1)")
                          .arg(StartStopAction->shortcut().toString(QKeySequence::NativeText)));
  capture->addSeparator();
  Ipv4OnlyAction = capture->addAction(tr("Только IPv&4"));
  Ipv4OnlyAction->setObjectName(QStringLiteral("Ipv4OnlyAction"));
  Ipv4OnlyAction->setCheckable(true);
  Ipv4OnlyAction->setChecked(env_.loadIpv4Only && env_.loadIpv4Only());
  Ipv4OnlyAction->setToolTip(
      tr("Только датаграммы IPv4, как у захвата без IPv6; действует со следующего «Старт» "
         "или открытого файла"));
  connect(Ipv4OnlyAction, &QAction::toggled, this, [this](bool on) {
    if (env_.saveIpv4Only) env_.saveIpv4Only(on);
  });
}

IpFamilies TForm1::CaptureFamilies() const {
  return Ipv4OnlyAction != nullptr && Ipv4OnlyAction->isChecked() ? IpFamilies::kIpv4Only
                                                                  : IpFamilies::kBoth;
}

}  // namespace tarvelin
