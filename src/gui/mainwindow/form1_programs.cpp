// SPDX-License-Identifier: GPL-2.0-or-later
// The programs of the datagrams in the main window: the Process line of the
// reports ("Программы в отчётах"), and the program filter, which shows only
// the datagrams of one connection's process, on top of the address filter.
#include <string>
#include <utility>

#include <QAction>
#include <QByteArray>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>

#include "gui/mainwindow/form1.h"

namespace tarvelin {

void TForm1::BuildProgramControls(QMenu* captureMenu) {
  ProcessesAction = captureMenu->addAction(tr("&Программы в отчётах"));
  ProcessesAction->setObjectName(QStringLiteral("ProcessesAction"));
  ProcessesAction->setCheckable(true);
  ProcessesAction->setChecked(env_.loadShowProcesses && env_.loadShowProcesses());
  ProcessesAction->setToolTip(
      tr("Называть в отчёте каждой датаграммы её программу (строка «Process»); действует со "
         "следующего отчёта"));
  connect(ProcessesAction, &QAction::toggled, this, [this](bool on) {
    // The running capture's next report already; a stopped one reports no more.
    for (TSnifferThread* thread : live_) thread->ShowProcesses(on);
    if (env_.saveShowProcesses) env_.saveShowProcesses(on);
  });
  captureMenu->addSeparator();
  AllProgramsAction = captureMenu->addAction(tr("&Все программы"));
  AllProgramsAction->setObjectName(QStringLiteral("AllProgramsAction"));
  AllProgramsAction->setToolTip(
      tr("Снова показывать датаграммы всех программ, а не одной, выбранной в списке процессов"));
  AllProgramsAction->setEnabled(false);
  connect(AllProgramsAction, &QAction::triggered, this, &TForm1::ShowAllPrograms);

  // The connection list's menu, on the row under the pointer.
  ProgramPacketsAction = new QAction(tr("Пакеты программы"), this);
  ProgramPacketsAction->setObjectName(QStringLiteral("ProgramPacketsAction"));
  ProgramPacketsAction->setToolTip(
      tr("Показывать только датаграммы процесса этой строки, сверх фильтра адресов; со "
         "следующего отчёта"));
  ProgramPacketsAction->setEnabled(false);
  connect(ProgramPacketsAction, &QAction::triggered, this, &TForm1::ShowProgramPackets);
  connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
    // A remote capture's datagrams are none of this computer's programs'.
    ProgramPacketsAction->setEnabled(SelectedProgram().has_value() && !captureRemote_);
  });
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView1, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QTreeWidgetItem* row = ListView1->itemAt(at)) ListView1->setCurrentItem(row);
    QMenu menu(ListView1);
    menu.setToolTipsVisible(true);
    menu.addAction(ProgramPacketsAction);
    menu.addAction(AllProgramsAction);
    menu.exec(ListView1->viewport()->mapToGlobal(at));
  });

  // The status panel, after every other one; shown while the filter is on.
  ProgramPanel = AddFilterPanel(QStringLiteral("Program"), ProgramLabel, ProgramClearButton,
                                tr("Все программы"));
  connect(ProgramClearButton, &QToolButton::clicked, this, &TForm1::ShowAllPrograms);
}

QFrame* TForm1::AddFilterPanel(const QString& name, QLabel*& label, QToolButton*& clear,
                               const QString& clearName) {
  auto* panel = new QFrame(StatusBar1);
  panel->setObjectName(name + QStringLiteral("Panel"));
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(Px(4), 0, 0, 0);
  row->setSpacing(Px(2));
  label = new QLabel(panel);
  label->setObjectName(name + QStringLiteral("Label"));
  label->setTextFormat(Qt::PlainText);  // a program's name is not markup
  row->addWidget(label);
  clear = new QToolButton(panel);
  clear->setObjectName(name + QStringLiteral("ClearButton"));
  clear->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  clear->setIconSize(QSize(Px(12), Px(12)));
  clear->setAutoRaise(true);
  clear->setAccessibleName(clearName);
  row->addWidget(clear);
  StatusBar1->addWidget(panel);
  panel->hide();
  return panel;
}

std::optional<ProcessFilter> TForm1::SelectedProgram() const {
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  const QTreeWidgetItem* row = selected.first();
  const int pid = row->data(0, kConnectionPidRole).toInt();
  // The name's bytes as the system gave them, as a datagram's program is named.
  const QByteArray name = row->data(0, kConnectionProgramRole).toByteArray();
  if (pid <= 0 || name.isEmpty()) return std::nullopt;
  ProcessFilter filter;
  filter.pid = pid;
  filter.name = name.toStdString();
  return filter;
}

void TForm1::ShowProgramPackets() {
  if (captureRemote_) return;
  if (auto program = SelectedProgram()) SetProgramFilter(std::move(*program));
}

void TForm1::ShowAllPrograms() { SetProgramFilter(ProcessFilter{}); }

void TForm1::SetProgramFilter(ProcessFilter filter) {
  programFilter_ = std::move(filter);
  AllProgramsAction->setEnabled(programFilter_.Active());
  if (!programFilter_.Active()) {
    ProgramPanel->hide();
    ProgramLabel->clear();
    return;
  }
  const std::string program = programFilter_.name.value_or(std::string()) + " (" +
                              std::to_string(programFilter_.pid.value_or(0)) + ")";
  ProgramLabel->setText(tr("Программа: %1").arg(QString::fromStdString(program)));
  ProgramPanel->show();
}

}  // namespace tarvelin
