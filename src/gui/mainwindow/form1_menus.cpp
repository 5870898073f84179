// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's menu bar, above the window's own controls: what they do
// not offer (capture files, the choice of IP versions) and a second way to
// what they do.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include "gui/mainwindow/form1.h"
#include "gui/statistics/statistics_window.h"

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
  // "Программы в отчётах" beside it; "Все программы" after them.
  BuildProgramControls(capture);
  capture->addSeparator();
  // A capture on another computer, after what is asked of every capture.
  RemoteCaptureAction = capture->addAction(tr("&Удалённый захват…"));
  RemoteCaptureAction->setObjectName(QStringLiteral("RemoteCaptureAction"));
  RemoteCaptureAction->setToolTip(
      tr("Захват на другом компьютере через ssh; список соединений остаётся этого компьютера"));
  RemoteCaptureAction->setEnabled(static_cast<bool>(env_.remoteSourceFactory));
  connect(RemoteCaptureAction, &QAction::triggered, this, &TForm1::RemoteCaptureClick);
  capture->addSeparator();
  // The interface list, as the combo box holds it: one checked item, the
  // combo's current one; either follows the other.
  InterfaceMenu = capture->addMenu(tr("&Интерфейс"));
  InterfaceMenu->setObjectName(QStringLiteral("InterfaceMenu"));
  InterfaceMenu->setToolTipsVisible(true);
  interfaceGroup_ = new QActionGroup(InterfaceMenu);
  interfaceGroup_->setExclusive(true);
  const auto refill = [this] { FillInterfaceMenu(); };
  connect(cbInterfaces->model(), &QAbstractItemModel::rowsInserted, this, refill);
  connect(cbInterfaces->model(), &QAbstractItemModel::rowsRemoved, this, refill);
  connect(cbInterfaces->model(), &QAbstractItemModel::dataChanged, this, refill);
  connect(cbInterfaces->model(), &QAbstractItemModel::modelReset, this, refill);
  connect(cbInterfaces, &QComboBox::currentIndexChanged, this, [this](int index) {
    const QList<QAction*> items = interfaceGroup_->actions();
    if (index >= 0 && index < items.size()) {
      items[index]->setChecked(true);
    } else if (QAction* checked = interfaceGroup_->checkedAction()) {
      checked->setChecked(false);
    }
  });
  FillInterfaceMenu();

  QMenu* view = bar->addMenu(tr("&Вид"));
  view->setObjectName(QStringLiteral("ViewMenu"));
  StatisticsAction = view->addAction(tr("&Статистика"));
  StatisticsAction->setObjectName(QStringLiteral("StatisticsAction"));
  StatisticsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  connect(StatisticsAction, &QAction::triggered, this, &TForm1::ShowStatistics);
  view->addSeparator();
  AllHostsAction = view->addAction(tr("Все &хосты"));
  AllHostsAction->setObjectName(QStringLiteral("AllHostsAction"));
  AllHostsAction->setToolTip(
      tr("Снова показывать датаграммы всех хостов, а не одного, выбранного в статистике"));
  AllHostsAction->setEnabled(false);
  connect(AllHostsAction, &QAction::triggered, this, &TForm1::ShowAllHosts);
  HostPanel = AddFilterPanel(QStringLiteral("Host"), HostLabel, HostClearButton, tr("Все хосты"));
  connect(HostClearButton, &QToolButton::clicked, this, &TForm1::ShowAllHosts);

  QMenu* help = bar->addMenu(tr("&Справка"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  HelpAction = help->addAction(tr("&Помощь"));
  HelpAction->setObjectName(QStringLiteral("HelpAction"));
  HelpAction->setShortcut(QKeySequence(Qt::Key_F1));
  connect(HelpAction, &QAction::triggered, this, &TForm1::BitBtn2Click);
  InformationAction = help->addAction(tr("&Информация"));
  InformationAction->setObjectName(QStringLiteral("InformationAction"));
  connect(InformationAction, &QAction::triggered, this, &TForm1::BitBtn3Click);
}

void TForm1::FillInterfaceMenu() {
  for (QAction* item : interfaceGroup_->actions()) {
    interfaceGroup_->removeAction(item);
    delete item;
  }
  for (int i = 0; i < cbInterfaces->count(); ++i) {
    QAction* item = InterfaceMenu->addAction(cbInterfaces->itemText(i));
    item->setCheckable(true);
    item->setChecked(i == cbInterfaces->currentIndex());
    interfaceGroup_->addAction(item);
    connect(item, &QAction::triggered, this, [this, i] { cbInterfaces->setCurrentIndex(i); });
  }
  InterfaceMenu->setEnabled(cbInterfaces->isEnabled() && cbInterfaces->count() > 0);
}

void TForm1::SetInterfaceChoiceEnabled(bool enabled) {
  cbInterfaces->setEnabled(enabled);
  InterfaceMenu->setEnabled(enabled && cbInterfaces->count() > 0);
}

void TForm1::ShowStatistics() {
  if (Statistics == nullptr) {
    Statistics = new StatisticsWindow(traffic_, env_.resolveHostName, this);
    // Closing the main window ends the program, this one open or not.
    Statistics->setAttribute(Qt::WA_QuitOnClose, false);
    connect(Statistics, &StatisticsWindow::hostChosen, this, &TForm1::ChooseHost);
    connect(ProcessesAction, &QAction::toggled, Statistics, &StatisticsWindow::setProgramsOffered);
  }
  Statistics->setProgramsOffered(ProcessesAction->isChecked());
  if (Statistics->isMinimized()) Statistics->showNormal();
  Statistics->show();
  Statistics->raise();
  Statistics->activateWindow();
}

void TForm1::ClearStatistics() {
  traffic_.Clear();
  if (Statistics != nullptr) Statistics->refresh();
}

void TForm1::ChooseHost(const QString& address) {
  // The datagrams from the host or to it, from the next report on; the
  // address filter's choice stays as the user left it.
  hostFilter_ = address.toStdString();
  AllHostsAction->setEnabled(true);
  HostLabel->setText(tr("Хост: %1").arg(address));
  HostPanel->show();
}

void TForm1::ShowAllHosts() {
  hostFilter_.clear();
  AllHostsAction->setEnabled(false);
  HostPanel->hide();
  HostLabel->clear();
}

IpFamilies TForm1::CaptureFamilies() const {
  return Ipv4OnlyAction != nullptr && Ipv4OnlyAction->isChecked() ? IpFamilies::kIpv4Only
                                                                  : IpFamilies::kBoth;
}

}  // namespace tarvelin
