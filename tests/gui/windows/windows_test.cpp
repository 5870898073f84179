// SPDX-License-Identifier: GPL-2.0-or-later

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include "gui/mainwindow/form1.h"
#include "gui/program_info.h"
#include "gui/windows/form3.h"
#include "gui/windows/form4.h"
#include "support/modal.h"

namespace tarvelin {
namespace {

using test::WhenModalShown;

// The help text, line by line; blanks at the line ends belong to it.
const char* const kHelpLines[] = {
    "Программа предназначена для отображения запущенных процессов на ",
    "компьютере и чтения пакетов этих процессов, проходящих через  ",
    "сетевой интерфейс. ",
    "Работа программы возможна при установленном сетевом интерфейсе ",
    "вашего компьютера в ОС Windows XP, при этом должна существовать ",
    "какая либо сеть - локальная (LAN) или Internet. Запуск программы ",
    "производите после подключения к сети.",
    "",
    "Назначение кнопок:",
    " «Выдать список» - позволяет отобразить список TCP процессов ",
    "вашего компьютера;",
    "«Границы» - подставляет адреса помеченного процесса в ",
    "«параметры сканирования»;",
    " «Старт» - запускает процесс чтения пакетов, переключаясь в ",
    "кнопку «Стоп». ",
    "Перехваченные пакеты отобразятся в нижнем окне таблицы.",
    " «Очистить» - очищает окно отображения пакетов;",
    "",
    "Опции сохранения - позволяют сохранить пакеты в файле KVR.log c ",
    "возможной расшифровкой ",
    "заголовков IP и TCP",
};

TEST(TForm3, CaptionControlsAndHelpTextLineByLine) {
  TForm3 form;
  EXPECT_EQ(form.objectName(), "Form3");
  EXPECT_EQ(form.windowTitle().toStdString(), "Помощь");
  EXPECT_EQ(form.GroupBox1->title().toStdString(), "Краткое руководство по работе с программой");
  EXPECT_EQ(form.BitBtn1->text().toStdString(), "Закрыть");
  EXPECT_EQ(form.findChild<QPlainTextEdit*>("Memo1"), form.Memo1);
  EXPECT_TRUE(form.Memo1->isReadOnly());
  EXPECT_TRUE(form.Memo1->textInteractionFlags() & Qt::TextSelectableByMouse);  // can be copied
  EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

  const QStringList lines = form.Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 21);
  for (int i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].toStdString(), kHelpLines[i]) << "line " << i + 1;
  }
  // In "KVR.log c" the c is Latin.
  EXPECT_TRUE(lines[18].contains(QStringLiteral("KVR.log c ")));
}

TEST(TForm4, CaptionLabelsAndLink) {
  TForm4 form;
  EXPECT_EQ(form.objectName(), "Form4");
  EXPECT_EQ(form.windowTitle().toStdString(), "Информация");
  EXPECT_EQ(form.GroupBox1->title(), "");
  EXPECT_EQ(form.Label1->text().toStdString(), "Tarvelin");
  EXPECT_TRUE(form.Label1->font().bold());
  EXPECT_EQ(form.Label2->text().toStdString(), "(tarvelin)");
  EXPECT_EQ(form.Label3->text().toStdString(), "Версия 1.1");
  EXPECT_EQ(form.Label7->text().toStdString(), "Сайт программы:");
  EXPECT_EQ(form.webAddress(), ProgramWebAddress());
  EXPECT_EQ(form.Label6->toolTip(), ProgramWebAddress());
  EXPECT_TRUE(form.Label6->font().underline());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);

  std::vector<QString> opened;
  form.setOpenUrl([&](const QString& url) { opened.push_back(url); });
  form.show();
  QTest::mouseClick(form.Label6, Qt::LeftButton);
  QTest::mouseClick(form.Label7, Qt::LeftButton);  // only the link opens the address
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], ProgramWebAddress());
  EXPECT_TRUE(form.isVisible());  // the window stays open
}

// An address too long for the window is cut in the middle, whole in the tool
// tip and for screen readers, and opened whole.
TEST(TForm4, ALongLinkIsCutInTheMiddleAndOpenedWhole) {
  TForm4 form;
  const QString address = QStringLiteral("file:///usr/local/share/doc/tarvelin/README.md");
  form.setWebAddress(address);
  std::vector<QString> opened;
  form.setOpenUrl([&](const QString& url) { opened.push_back(url); });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  const QString shown = form.Label6->text();
  EXPECT_NE(shown, address) << "the window is too narrow for the whole address";
  EXPECT_TRUE(shown.startsWith(QStringLiteral("file:///"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("README.md"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(form.Label6->fontMetrics().horizontalAdvance(shown), form.Label6->width());
  EXPECT_LE(form.Label6->mapTo(&form, QPoint(form.Label6->width(), 0)).x(), form.width());
  EXPECT_EQ(form.Label6->toolTip(), address);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.Label6)->text(QAccessible::Name), address);
  QTest::mouseClick(form.Label6, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QString>{address});

  // A short one shows whole.
  form.setWebAddress(QStringLiteral("https://t.example/"));
  QApplication::processEvents();
  EXPECT_EQ(form.Label6->text(), QStringLiteral("https://t.example/"));
}

// Both windows are designed at 120 dots per inch and scaled to the screen like
// the main window, fonts included.
TEST(SecondaryWindowSizes, ScaledFromTheirDesignSizes) {
  const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 120.0;
  const auto px = [scale](int design) { return qRound(design * scale); };
  TForm3 help;
  help.show();
  EXPECT_EQ(help.size(), QSize(px(644), px(500)));
  EXPECT_EQ(help.Memo1->width(), px(621));
  EXPECT_LE(help.Memo1->geometry().bottom(), help.GroupBox1->height());
  EXPECT_EQ(help.BitBtn1->size(), QSize(px(92), px(31)));
  EXPECT_EQ(help.font().pixelSize(), px(14));
  EXPECT_EQ(help.GroupBox1->font().pixelSize(), px(15));
  EXPECT_EQ(help.Memo1->font().pixelSize(), px(17));
  EXPECT_EQ(help.BitBtn1->font().pixelSize(), px(17));

  TForm4 information;
  information.show();
  EXPECT_EQ(information.size(), QSize(px(407), px(319)));
  EXPECT_EQ(information.font().pixelSize(), px(14));
  for (const QLabel* label : {information.Label1, information.Label2, information.Label3}) {
    EXPECT_EQ(label->font().pixelSize(), px(17)) << label->objectName().toStdString();
  }
  EXPECT_EQ(information.Label7->font().pixelSize(), px(14));
  EXPECT_EQ(information.Label6->font().pixelSize(), px(15));
}

TEST(ProgramWebAddress, TheReadmeOfTheBuildOrOfTheInstallationUnlessOneIsSet) {
  const QString configured = QString::fromUtf8(kWebAddressSetting);
  if (!configured.isEmpty()) {
    EXPECT_EQ(ProgramWebAddress(), configured);
    EXPECT_EQ(ProgramWebAddress(QStringLiteral("/usr/bin")), configured);
    return;
  }
  // This test runs from the build tree, as the program does after a build.
  const QUrl fromBuild(ProgramWebAddress());
  EXPECT_TRUE(fromBuild.isLocalFile()) << fromBuild.toString().toStdString();
  EXPECT_EQ(fromBuild.toLocalFile(), QStringLiteral(TARVELIN_SOURCE_DIR "/README.md"));
  EXPECT_TRUE(QFileInfo::exists(fromBuild.toLocalFile()));
  // Installed under a prefix, the README beside the program.
  EXPECT_EQ(ProgramWebAddress(QStringLiteral("/opt/tarvelin/bin")),
            QStringLiteral("file:///opt/tarvelin/share/doc/tarvelin/README.md"));
  EXPECT_EQ(ProgramWebAddress(QStringLiteral("/usr/bin")),
            QStringLiteral("file:///usr/share/doc/tarvelin/README.md"));
}

// The main window's tool-bar buttons "Помощь" and "Информация".
class SecondaryWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    Form1Environment env;
    env.getLocalIP = [] { return std::string("10.0.0.1"); };
    env.resolveHostName = [](const std::string&) { return std::string(); };
    env.listInterfaces = [] { return std::vector<InterfaceItem>{{"10.0.0.1", "eth0"}}; };
    env.showMessage = [](const QString&) {};
    env.showError = [](const QString&) {};
    env.openUrl = [this](const QString& url) { opened.push_back(url); };
    form = std::make_unique<TForm1>(std::move(env));
    form->show();
  }
  void TearDown() override {
    delete Form3;
    delete Form4;
    Form3 = nullptr;
    Form4 = nullptr;
    form.reset();
  }

  std::unique_ptr<TForm1> form;
  std::vector<QString> opened;
};

TEST_F(SecondaryWindows, HelpShownModallyTwiceIsTheSameWindowScrolledAsLeft) {
  QWidget* seen[2] = {};
  int scrolledTo = -1;
  int scrolledAgain = -2;
  WhenModalShown([&](QWidget* modal) {
    seen[0] = modal;
    EXPECT_EQ(modal->windowTitle().toStdString(), "Помощь");
    EXPECT_TRUE(modal->isModal());
    QScrollBar* bar = Form3->Memo1->verticalScrollBar();
    bar->setValue(bar->maximum());
    scrolledTo = bar->value();
    QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);  // "Закрыть"
  });
  form->BitBtn10->click();
  ASSERT_NE(Form3, nullptr);
  EXPECT_EQ(seen[0], Form3);
  QPointer<TForm3> first = Form3;
  EXPECT_FALSE(Form3->isVisible());  // hidden, not destroyed

  WhenModalShown([&](QWidget* modal) {
    seen[1] = modal;
    scrolledAgain = Form3->Memo1->verticalScrollBar()->value();
    modal->close();  // the close box
  });
  form->BitBtn10->click();
  EXPECT_EQ(seen[1], first.data());
  EXPECT_FALSE(first.isNull());
  EXPECT_GT(scrolledTo, 0);
  EXPECT_EQ(scrolledAgain, scrolledTo);
}

TEST_F(SecondaryWindows, InformationShownModallyTwiceLinkOpensTheAddress) {
  QWidget* seen[2] = {};
  WhenModalShown([&](QWidget* modal) {
    seen[0] = modal;
    EXPECT_EQ(modal->windowTitle().toStdString(), "Информация");
    QTest::mouseClick(Form4->Label6, Qt::LeftButton);
  });
  form->BitBtn11->click();
  ASSERT_NE(Form4, nullptr);
  EXPECT_EQ(seen[0], Form4);
  EXPECT_FALSE(Form4->isVisible());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], ProgramWebAddress());

  WhenModalShown([&](QWidget* modal) { seen[1] = modal; });
  form->BitBtn11->click();
  EXPECT_EQ(seen[1], seen[0]);
}

TEST_F(SecondaryWindows, WindowsCreatedAtStartAreTheOnesShown) {
  Form4 = new TForm4(form.get());
  Form3 = new TForm3(form.get());
  QWidget* seen = nullptr;
  WhenModalShown([&](QWidget* modal) { seen = modal; });
  form->BitBtn2Click();
  EXPECT_EQ(seen, Form3);
  WhenModalShown([&](QWidget* modal) { seen = modal; });
  form->BitBtn3Click();
  EXPECT_EQ(seen, Form4);
  // Owned by the main window: it frees them.
  form.reset();
  Form3 = nullptr;
  Form4 = nullptr;
}

}  // namespace
}  // namespace tarvelin
