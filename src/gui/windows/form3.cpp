// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/windows/form3.h"

#include <QFont>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "gui/window_fonts.h"

namespace tarvelin {

TForm3* Form3 = nullptr;

QStringList TForm3::HelpLines() {
  // Blanks at the ends of the lines belong to the text.
  return {
      tr("Программа предназначена для отображения запущенных процессов на "),
      tr("компьютере и чтения пакетов этих процессов, проходящих через  "),
      tr("сетевой интерфейс. "),
      tr("Работа программы возможна при установленном сетевом интерфейсе "),
      tr("вашего компьютера в ОС Windows XP, при этом должна существовать "),
      tr("какая либо сеть - локальная (LAN) или Internet. Запуск программы "),
      tr("производите после подключения к сети."),
      QString(),
      tr("Назначение кнопок:"),
      tr(" «Выдать список» - позволяет отобразить список TCP процессов "),
      tr("вашего компьютера;"),
      tr("«Границы» - подставляет адреса помеченного процесса в "),
      tr("«параметры сканирования»;"),
      tr(" «Старт» - запускает процесс чтения пакетов, переключаясь в "),
      tr("кнопку «Стоп». "),
      tr("Перехваченные пакеты отобразятся в нижнем окне таблицы."),
      tr(" «Очистить» - очищает окно отображения пакетов;"),
      QString(),
      tr("Опции сохранения - позволяют сохранить пакеты в файле KVR.log c "),
      tr("возможной расшифровкой "),
      tr("заголовков IP и TCP"),
  };
}

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(tr("Помощь"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(SansFont(DesignPixels(14)));
  setModal(true);

  GroupBox1 = new QGroupBox(tr("Краткое руководство по работе с программой"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setFont(SansFont(DesignPixels(15), true));

  Memo1 = new QPlainTextEdit(GroupBox1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setFont(SansFont(DesignPixels(17)));
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setPlainText(HelpLines().join(QLatin1Char('\n')));
  // As wide as designed; as high as the window leaves it (424 as designed).
  Memo1->setFixedWidth(DesignPixels(621));
  Memo1->setMinimumHeight(DesignPixels(200));
  Memo1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

  BitBtn1 = new QPushButton(tr("Закрыть"), GroupBox1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setFont(SansFont(DesignPixels(17), true));
  BitBtn1->setFixedSize(DesignPixels(92), DesignPixels(31));
  connect(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);

  auto* inner = new QVBoxLayout(GroupBox1);
  inner->setContentsMargins(DesignPixels(10), DesignPixels(4), DesignPixels(10), DesignPixels(10));
  inner->setSpacing(DesignPixels(10));
  inner->addWidget(Memo1, 1, Qt::AlignHCenter);
  inner->addWidget(BitBtn1, 0, Qt::AlignHCenter);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  outer->addWidget(GroupBox1);
  setFixedSize(DesignPixels(644), DesignPixels(500));
}

void TForm3::BitBtn1Click() { close(); }

}  // namespace tarvelin
