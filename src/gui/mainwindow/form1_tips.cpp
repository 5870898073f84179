// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's tool tips: what each control does, and its shortcut.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include "gui/mainwindow/form1.h"
#include "gui/packet_pane/find_bar.h"
#include "gui/packet_pane/text_pane.h"

namespace tarvelin {

namespace {

QString KeysOf(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

// A tip, with the keys that do the same after it where the platform has any.
QString WithKeys(const QString& tip, const QKeySequence& keys) {
  return keys.isEmpty() ? tip : QStringLiteral("%1 (%2)").arg(tip, KeysOf(keys));
}

}  // namespace

void TForm1::SetToolTips() {
  StaticText1->setToolTip(tr("Tarvelin показывает каждую захваченную датаграмму IP отчётом"));
  Button1->setToolTip(tr("Показать соединения TCP этого компьютера и их процессы"));
  BitBtn10->setToolTip(WithKeys(tr("Открыть окно помощи"), HelpAction->shortcut()));
  BitBtn11->setToolTip(tr("Открыть окно сведений о программе"));
  BitBtn12->setToolTip(WithKeys(tr("Закрыть программу"), QKeySequence(QKeySequence::Quit)));
  ListView1->setToolTip(
      tr("Соединения TCP и их процессы; выберите строку и нажмите «Границы», чтобы взять её "
         "адреса в фильтр «Пакеты между»"));
  cbInterfaces->setToolTip(tr("Интерфейс, адрес которого «Границы» берут для фильтра"));
  Edit1->setToolTip(tr("Собственный адрес компьютера"));

  RadioButton1->setToolTip(tr("Показывать каждую захваченную датаграмму"));
  RadioButton2->setToolTip(tr("Показывать только датаграммы, отправленные этим компьютером"));
  RadioButton3->setToolTip(
      tr("Показывать только датаграммы с адреса в левом поле на адрес в правом"));
  Edit2->setToolTip(tr("Адрес отправителя для «Пакеты с IP»"));
  Label2->setToolTip(tr("Адрес получателя для «Пакеты с IP» — в поле справа"));
  Edit3->setToolTip(tr("Адрес получателя для «Пакеты с IP»"));
  RadioButton5->setToolTip(tr("Показывать только датаграммы между двумя адресами, в обе стороны"));
  Edit7->setToolTip(tr("Первый адрес для «Пакеты между»"));
  Label6->setToolTip(tr("Второй адрес для «Пакеты между» — в поле справа"));
  Edit8->setToolTip(tr("Второй адрес для «Пакеты между»"));

  CheckBox1->setToolTip(
      tr("Записывать отчёт каждой показанной датаграммы в файл ~/KVR.log; журнал пишет первый "
         "захват после запуска программы"));
  CheckBox3->setToolTip(tr("Писать в журнал и заголовок IP каждой датаграммы"));
  CheckBox4->setToolTip(tr("Писать в журнал и заголовок TCP каждой датаграммы"));
  CheckBox2->setToolTip(
      tr("Показывать отчёты в окне ниже; без отметки захват идёт, но окно не пополняется"));
  const QString seconds = tr("Сколько секунд идёт захват");
  Label3->setToolTip(seconds);
  Edit4->setToolTip(seconds);
  const QString bytes = tr("Сколько байт в захваченных датаграммах");
  Label4->setToolTip(bytes);
  Edit5->setToolTip(bytes);

  BitBtn8->setToolTip(
      tr("Взять адреса соединения, выбранного в списке процессов, в фильтр «Пакеты между»"));
  BitBtn9->setToolTip(tr("Очистить окно отчётов"));
  RichEdit1->widget()->setToolTip(
      WithKeys(tr("Отчёты захваченных датаграмм; найти в них"), QKeySequence(QKeySequence::Find)));

  // The last status panel is empty, and has nothing to tell.
  const QString name = tr("Имя этого компьютера");
  StatusPanels[0]->setToolTip(name);
  StatusPanels[1]->setToolTip(name);
  const QString address = tr("Адрес этого компьютера, на интерфейсе которого идёт захват");
  StatusPanels[2]->setToolTip(address);
  StatusPanels[3]->setToolTip(address);
  const QString program =
      tr("Окно показывает только датаграммы этой программы, сверх фильтра адресов; файл захвата, "
         "в котором программы не записаны, при этом не показывает ничего");
  ProgramPanel->setToolTip(program);
  ProgramLabel->setToolTip(program);
  ProgramClearButton->setToolTip(tr("Снова показывать датаграммы всех программ"));
  LossPanel->setToolTip(tr("Датаграммы, которые ядро потеряло в этом захвате, не успев передать"));
}

}  // namespace tarvelin
