// SPDX-License-Identifier: GPL-2.0-or-later
// The main window after start-up: controls, captions, states, status bar,
// interface list, and the small handlers.
#include "gui/mainwindow/form1.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "gui/packet_pane/text_pane.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

using StartUp = WindowTest;

TEST_F(StartUp, EveryControlCarriesItsNameCaptionAndState) {
  TForm1& f = Open();
  EXPECT_EQ(Form1, &f);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Tarvelin"));

  struct Caption {
    QWidget* widget;
    const char* name;
    QString text;
  };
  auto textOf = [](QWidget* w) -> QString {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
  };
  const Caption captions[] = {
      {f.StaticText1, "StaticText1", QStringLiteral("Tarvelin")},
      {f.Button1, "Button1",
       QString::fromUtf8("C\xd0\xbf\xd0\xb8\xd1\x81\xd0\xbe\xd0\xba "
                         "\xd0\xbf\xd1\x80\xd0\xbe\xd1\x86\xd0\xb5\xd1\x81"
                         "\xd1\x81\xd0\xbe\xd0\xb2")},  // Latin C first
      {f.BitBtn10, "BitBtn10", QStringLiteral("Помощь")},
      {f.BitBtn11, "BitBtn11", QStringLiteral("Информация")},
      {f.BitBtn12, "BitBtn12", QStringLiteral("&Выход")},
      {f.GroupBox1, "GroupBox1", QStringLiteral("Параметры сканирования")},
      {f.RadioButton1, "RadioButton1", QStringLiteral("Все пакеты")},
      {f.RadioButton2, "RadioButton2", QStringLiteral("Мои исходящие пакеты ")},
      {f.RadioButton3, "RadioButton3", QStringLiteral("Пакеты с  IP ")},
      {f.RadioButton5, "RadioButton5", QStringLiteral("Пакеты между ")},
      {f.Label2, "Label2", QStringLiteral("на IP ")},
      {f.Label6, "Label6", QStringLiteral("и")},
      {f.GroupBox4, "GroupBox4", QStringLiteral("Сохранение")},
      {f.CheckBox1, "CheckBox1", QStringLiteral("Писать пакеты в ~/KVR.log")},
      {f.CheckBox3, "CheckBox3", QStringLiteral("Заголовок IP")},
      // Т, С and Р of "ТСР" are Cyrillic.
      {f.CheckBox4, "CheckBox4",
       QString::fromUtf8("\xd0\x97\xd0\xb0\xd0\xb3\xd0\xbe\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xbe\xd0\xba "
                         "\xd0\xa2\xd0\xa1\xd0\xa0")},
      {f.GroupBox5, "GroupBox5", QStringLiteral("Отображение")},
      {f.CheckBox2, "CheckBox2", QStringLiteral("Показывать пакеты в окне")},
      {f.GroupBox2, "GroupBox2", QStringLiteral("Общие итоги")},
      {f.Label3, "Label3", QStringLiteral("Время скан-я (сек)")},
      {f.Label4, "Label4", QStringLiteral("Общий трафик (байт)")},
      {f.BitBtn6, "BitBtn6", QStringLiteral("Старт")},
      {f.BitBtn8, "BitBtn8", QStringLiteral("Границы")},
      {f.BitBtn9, "BitBtn9", QStringLiteral("Очистить")},
  };
  for (const auto& c : captions) {
    ASSERT_NE(c.widget, nullptr) << c.name;
    EXPECT_EQ(c.widget->objectName(), QString::fromLatin1(c.name));
    EXPECT_EQ(textOf(c.widget), c.text) << c.name;
    EXPECT_EQ(f.findChild<QWidget*>(QString::fromLatin1(c.name)), c.widget) << c.name;
  }
  const char* named[] = {"Panel1", "ListView1", "Panel3",    "cbInterfaces", "Edit1",
                         "Edit2",  "Edit3",     "Edit4",     "Edit5",        "Edit7",
                         "Edit8",  "Panel2",    "RichEdit1", "StatusBar1"};
  for (const char* name : named) {
    EXPECT_NE(f.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  }
  EXPECT_EQ(f.RichEdit1->widget()->objectName(), QStringLiteral("RichEdit1"));
  EXPECT_EQ(f.Timer1->objectName(), QStringLiteral("Timer1"));

  // Initial states.
  EXPECT_TRUE(f.RadioButton1->isChecked());
  EXPECT_FALSE(f.RadioButton2->isChecked() || f.RadioButton3->isChecked() ||
               f.RadioButton5->isChecked());
  EXPECT_TRUE(f.CheckBox2->isChecked());
  EXPECT_FALSE(f.CheckBox1->isChecked());
  EXPECT_TRUE(f.CheckBox1->isEnabled());
  for (QCheckBox* box : {f.CheckBox3, f.CheckBox4}) {
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
  }
  EXPECT_TRUE(f.cbInterfaces->isHidden());
  EXPECT_FALSE(f.cbInterfaces->isEditable());
  EXPECT_TRUE(f.Edit1->isHidden());
  EXPECT_FALSE(f.Edit1->isEnabled());
  for (QLineEdit* box : {f.Edit2, f.Edit3, f.Edit7, f.Edit8}) {
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_GT(box->maxLength(), 1000000) << "no length limit";
  }
  EXPECT_TRUE(f.Edit4->isReadOnly());
  EXPECT_TRUE(f.Edit5->isReadOnly());
  EXPECT_TRUE(f.Edit4->text().isEmpty());
  EXPECT_TRUE(f.Edit5->text().isEmpty());
  EXPECT_FALSE(f.Timer1->isActive());
  EXPECT_EQ(f.Timer1->interval(), 1000);
  EXPECT_TRUE(f.BitBtn6->isEnabled());
  EXPECT_EQ(f.FSniffer, nullptr);
  EXPECT_EQ(f.FLogOpened, 0);
  EXPECT_EQ(f.shared.FPacketCount.load(), 0);
  EXPECT_TRUE(f.RichEdit1->text().isEmpty());

  // Connection list columns.
  ASSERT_EQ(f.ListView1->columnCount(), 6);
  const QString columns[] = {QStringLiteral("Процесс"),    QStringLiteral("Протокол"),
                             QStringLiteral("Локал.порт"), QStringLiteral("Удал.порт"),
                             QStringLiteral("Удал.адрес"), QStringLiteral("Состояние")};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.ListView1->headerItem()->text(i), columns[i]);
  EXPECT_EQ(f.ListView1->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(f.ListView1->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(f.ListView1->isSortingEnabled());
}

// Each address box is named by its own caption, not by the group around it.
TEST_F(StartUp, ScreenReadersTellTheAddressBoxesTheListAndThePaneApart) {
  TForm1& f = Open();
  const std::pair<QWidget*, const char*> names[] = {
      {f.Edit2, "Пакеты с IP"},          {f.Edit3, "на IP"},
      {f.Edit7, "Пакеты между"},         {f.Edit8, "и"},
      {f.ListView1, "Список процессов"}, {f.RichEdit1->widget(), "Пакеты"},
  };
  for (const auto& [widget, name] : names) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(iface, nullptr) << widget->objectName().toStdString();
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), name)
        << widget->objectName().toStdString();
  }
}

TEST_F(StartUp, WindowHasNoMaximizeButtonIsResizableAndKeepsItsBandsInOrder) {
  TForm1& f = Open();
  const Qt::WindowFlags flags = f.windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

  f.showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return f.isMaximized(); }));
  // Resizable, down to a minimum that the screen holds.
  EXPECT_LT(f.minimumWidth(), f.maximumWidth());
  EXPECT_LT(f.minimumHeight(), f.maximumHeight());
  EXPECT_TRUE(f.screen()->availableGeometry().size().expandedTo(f.minimumSize()) ==
              f.screen()->availableGeometry().size());

  // Bands from top to bottom.
  auto top = [&](QWidget* w) { return w->mapTo(&f, QPoint(0, 0)).y(); };
  EXPECT_LT(top(f.StaticText1), top(f.Panel1));
  EXPECT_LT(top(f.Panel1), top(f.ListView1));
  EXPECT_LT(top(f.ListView1), top(f.Panel3));
  EXPECT_LT(top(f.Panel3), top(f.StatusBar1));
  EXPECT_LT(top(f.GroupBox1), top(f.RichEdit1->widget()));
  // Design proportions: the list is as high as the scan parameters group.
  EXPECT_EQ(f.ListView1->height(), f.GroupBox1->height());
  EXPECT_NEAR(double(f.Button1->width()) / f.Button1->height(), 175.0 / 26, 0.4);
  // The save, display and totals groups form one column beside the filter rows.
  EXPECT_EQ(f.GroupBox4->x(), f.GroupBox5->x());
  EXPECT_EQ(f.GroupBox5->x(), f.GroupBox2->x());
  EXPECT_LT(f.GroupBox4->y(), f.GroupBox5->y());
  EXPECT_LT(f.GroupBox5->y(), f.GroupBox2->y());
  EXPECT_GT(f.GroupBox4->x(), f.Edit3->x() + f.Edit3->width());
  EXPECT_GT(f.Panel2->y(), f.RadioButton5->y());
  f.close();
}

TEST_F(StartUp, PaneFontIsFixedPitch) {
  TForm1& f = Open();
  EXPECT_TRUE(QFontInfo(f.RichEdit1->widget()->font()).fixedPitch());
}

// A reverse lookup that gets no answer for a while, as without a name server:
// it answers when the test opens the gate, or by itself after 10 seconds.
struct SlowNameServer {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool answered = false;
  std::thread::id askedOn;

  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool WaitAnswered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return answered; });
  }
};

class NoNameServer : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.resolveHostName = [server = server](const std::string& address) {
      std::unique_lock lock(server->mutex);
      server->askedOn = std::this_thread::get_id();
      server->changed.wait_for(lock, std::chrono::seconds(10), [&] { return server->open; });
      server->answered = true;
      server->changed.notify_all();
      return address == kLocalIP ? std::string("workstation.example") : std::string();
    };
    return env;
  }
  std::shared_ptr<SlowNameServer> server = std::make_shared<SlowNameServer>();
};

TEST_F(NoNameServer, WindowIsThereAtOnceAndTheNameComesWithTheAnswer) {
  TForm1& f = Open();
  // The window is built while the lookup still waits, on another thread.
  EXPECT_TRUE(f.StatusPanels[1]->text().isEmpty());
  EXPECT_EQ(f.StatusPanels[3]->text(), QString::fromLatin1(kLocalIP));
  EXPECT_EQ(f.cbInterfaces->count(), 2);
  {
    std::lock_guard lock(server->mutex);
    EXPECT_FALSE(server->answered);
    EXPECT_NE(server->askedOn, std::this_thread::get_id());
  }
  server->Open();
  EXPECT_TRUE(WaitUntil([&] { return !f.StatusPanels[1]->text().isEmpty(); }));
  EXPECT_EQ(f.StatusPanels[1]->text(), QStringLiteral("workstation.example"));
}

TEST_F(NoNameServer, WindowClosedBeforeTheAnswerIsLeftAlone) {
  Open();
  form.reset();
  server->Open();
  ASSERT_TRUE(server->WaitAnswered());
  QCoreApplication::processEvents();  // nothing is delivered to the window that has gone
}

TEST_F(StartUp, StatusBarAndAddressFromFormCreate) {
  TForm1& f = Open();
  EXPECT_EQ(f.FLocalIP(), kLocalIP);
  EXPECT_EQ(f.Edit1->text(), QString::fromLatin1(kLocalIP));
  EXPECT_EQ(f.StatusPanels[0]->text(), QStringLiteral("Мой компьютер: "));
  EXPECT_TRUE(WaitUntil([&] { return !f.StatusPanels[1]->text().isEmpty(); }));
  EXPECT_EQ(f.StatusPanels[1]->text(), QStringLiteral("workstation.example"));
  EXPECT_EQ(f.StatusPanels[2]->text(), QStringLiteral("IP"));
  EXPECT_EQ(f.StatusPanels[3]->text(), QString::fromLatin1(kLocalIP));
  EXPECT_TRUE(f.StatusPanels[4]->text().isEmpty());
  for (QLabel* panel : f.StatusPanels) {
    EXPECT_EQ(panel->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  }

  // Interface list: "%s - [%s]", the first selected, also an address-less interface.
  ASSERT_EQ(f.cbInterfaces->count(), 2);
  EXPECT_EQ(f.cbInterfaces->itemText(0), QStringLiteral("10.0.0.1 - [eth0 (e1000e)]"));
  EXPECT_EQ(f.cbInterfaces->itemText(1), QStringLiteral("0.0.0.0 - [wlan0 (iwlwifi)]"));
  EXPECT_EQ(f.cbInterfaces->currentIndex(), 0);
}

class NoAddress : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.getLocalIP = [] { return std::string(); };
    env.resolveHostName = [](const std::string&) { return std::string(); };
    return env;
  }
};

TEST_F(NoAddress, LeavesAddressAndNamePanelsEmpty) {
  TForm1& f = Open();
  EXPECT_TRUE(f.FLocalIP().empty());
  EXPECT_TRUE(f.Edit1->text().isEmpty());
  EXPECT_TRUE(f.StatusPanels[1]->text().isEmpty());
  EXPECT_TRUE(f.StatusPanels[3]->text().isEmpty());
  EXPECT_EQ(f.StatusPanels[0]->text(), QStringLiteral("Мой компьютер: "));
  EXPECT_EQ(f.StatusPanels[2]->text(), QStringLiteral("IP"));
}

class NoInterfaces : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.listInterfaces = [] { return std::vector<InterfaceItem>{}; };
    return env;
  }
};

TEST_F(NoInterfaces, ShowsTheTwoLinesAndDisablesStartOnly) {
  TForm1& f = Open();
  EXPECT_EQ(f.RichEdit1->text(), QStringLiteral("Сетевые интерфейсы не обнаружены.\r\n"
                                                "Продолжение работы программы не возможно."));
  EXPECT_FALSE(f.BitBtn6->isEnabled());
  for (QWidget* w : std::initializer_list<QWidget*>{f.Button1, f.BitBtn8, f.BitBtn9, f.BitBtn10,
                                                    f.BitBtn11, f.BitBtn12, f.RadioButton2}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_EQ(f.cbInterfaces->count(), 0);
  f.BitBtn9->click();
  EXPECT_TRUE(f.RichEdit1->text().isEmpty());
  EXPECT_FALSE(f.BitBtn6->isEnabled());
}

TEST_F(StartUp, ClearEmptiesThePaneWhateverItHolds) {
  TForm1& f = Open();
  f.BitBtn9->click();  // empty pane: nothing happens
  EXPECT_TRUE(f.RichEdit1->text().isEmpty());
  f.RichEdit1->setText(QStringLiteral("typed\r\nby the user"));
  f.BitBtn9->click();
  EXPECT_TRUE(f.RichEdit1->text().isEmpty());
}

TEST_F(StartUp, ExitClosesTheWindow) {
  TForm1& f = Open();
  f.show();
  ASSERT_TRUE(f.isVisible());
  f.BitBtn12->click();
  EXPECT_FALSE(f.isVisible());
}

TEST_F(StartUp, LogCheckBoxEnablesAndClearsTheHeaderOptions) {
  TForm1& f = Open();
  f.CheckBox1->click();
  EXPECT_TRUE(f.CheckBox3->isEnabled());
  EXPECT_TRUE(f.CheckBox4->isEnabled());
  EXPECT_FALSE(f.CheckBox3->isChecked());
  f.CheckBox3->click();
  f.CheckBox4->click();
  f.CheckBox1->click();  // off: both disabled and unchecked
  for (QCheckBox* box : {f.CheckBox3, f.CheckBox4}) {
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
  }
  f.CheckBox1->setChecked(true);  // by the program: the handler runs too
  EXPECT_TRUE(f.CheckBox3->isEnabled());
  EXPECT_FALSE(f.CheckBox3->isChecked());
}

}  // namespace
}  // namespace tarvelin::test
