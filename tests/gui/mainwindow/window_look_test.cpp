// SPDX-License-Identifier: GPL-2.0-or-later
// The main window as a new user meets it: the menu bar's help menu and
// interface choice, the fixed colours under a dark desktop theme, and a tool
// tip on every control.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>

#include "gui/mainwindow/form1.h"
#include "gui/packet_pane/find_bar.h"
#include "gui/packet_pane/text_pane.h"
#include "gui/windows/form3.h"
#include "gui/windows/form4.h"
#include "support/modal.h"
#include "support/window_fixture.h"

namespace tarvelin::test {
namespace {

using WindowLook = WindowTest;

QStringList TextsOf(const QList<QAction*>& actions) {
  QStringList texts;
  for (const QAction* action : actions) texts << action->text();
  return texts;
}

TEST_F(WindowLook, HelpMenuOpensTheHelpAndInformationWindows) {
  TForm1& f = Open();
  f.show();
  QMenuBar* bar = f.menuBar();
  QStringList menus;
  for (const QAction* action : bar->actions()) menus << action->text();
  EXPECT_EQ(menus, QStringList({"&Файл", "&Захват", "&Вид", "&Справка"}));

  auto* help = f.findChild<QMenu*>(QStringLiteral("HelpMenu"));
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->actions(), QList<QAction*>({f.HelpAction, f.InformationAction}));
  EXPECT_EQ(f.HelpAction->shortcut(), QKeySequence(Qt::Key_F1));

  struct Item {
    QAction* action;
    QWidget** window;
  };
  for (const Item& item : {Item{f.HelpAction, reinterpret_cast<QWidget**>(&Form3)},
                           Item{f.InformationAction, reinterpret_cast<QWidget**>(&Form4)}}) {
    QWidget* seen = nullptr;
    WhenModalShown([&](QWidget* modal) { seen = modal; });
    item.action->trigger();
    ASSERT_NE(*item.window, nullptr) << item.action->text().toStdString();
    EXPECT_EQ(seen, *item.window) << item.action->text().toStdString();
  }
  delete Form3;
  delete Form4;
  Form3 = nullptr;
  Form4 = nullptr;
}

TEST_F(WindowLook, InterfaceMenuFollowsTheComboBoxBothWaysAndRestsWhileCapturing) {
  TForm1& f = Open();
  auto* capture = f.findChild<QMenu*>(QStringLiteral("CaptureMenu"));
  ASSERT_NE(capture, nullptr);
  ASSERT_NE(f.InterfaceMenu, nullptr);
  EXPECT_EQ(capture->actions().back(), f.InterfaceMenu->menuAction());
  const QList<QAction*> items = f.InterfaceMenu->actions();
  ASSERT_EQ(items.size(), f.cbInterfaces->count());
  EXPECT_EQ(TextsOf(items),
            QStringList({"10.0.0.1 - [eth0 (e1000e)]", "0.0.0.0 - [wlan0 (iwlwifi)]"}));
  auto checked = [&] {
    std::vector<bool> marks;
    for (const QAction* item : f.InterfaceMenu->actions()) {
      EXPECT_TRUE(item->isCheckable());
      marks.push_back(item->isChecked());
    }
    return marks;
  };
  EXPECT_EQ(checked(), std::vector<bool>({true, false}));

  items[1]->trigger();  // the menu moves the combo box
  EXPECT_EQ(f.cbInterfaces->currentIndex(), 1);
  EXPECT_EQ(checked(), std::vector<bool>({false, true}));
  f.cbInterfaces->setCurrentIndex(0);  // and the combo box the menu
  EXPECT_EQ(checked(), std::vector<bool>({true, false}));

  // An interface the combo box gains, the menu lists too.
  f.cbInterfaces->addItem(QStringLiteral("10.0.0.9 - [eth1]"));
  EXPECT_EQ(TextsOf(f.InterfaceMenu->actions()).back(), QStringLiteral("10.0.0.9 - [eth1]"));
  EXPECT_EQ(checked(), std::vector<bool>({true, false, false}));

  f.BitBtn6->click();  // Start
  ASSERT_NE(f.FSniffer, nullptr);
  EXPECT_FALSE(f.cbInterfaces->isEnabled());
  EXPECT_FALSE(f.InterfaceMenu->isEnabled());
  f.BitBtn6->click();  // Stop
  EXPECT_TRUE(f.cbInterfaces->isEnabled());
  EXPECT_TRUE(f.InterfaceMenu->isEnabled());
}

class NoInterfaceToChoose : public WindowTest {
 protected:
  Form1Environment Env() override {
    auto env = WindowTest::Env();
    env.listInterfaces = [] { return std::vector<InterfaceItem>{}; };
    return env;
  }
};

TEST_F(NoInterfaceToChoose, InterfaceMenuIsEmptyAndOff) {
  TForm1& f = Open();
  EXPECT_TRUE(f.InterfaceMenu->actions().isEmpty());
  EXPECT_FALSE(f.InterfaceMenu->isEnabled());
}

// WCAG's contrast ratio of two colours: 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme: light text on dark backgrounds, for the whole test.
class DarkTheme : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    saved_ = QApplication::palette();
    QPalette dark;
    const QColor background(0x2b, 0x2b, 0x2b), text(0xee, 0xee, 0xee);
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
      dark.setColor(role, background);
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      dark.setColor(role, text);
    }
    QApplication::setPalette(dark);
  }
  void TearDown() override {
    WindowTest::TearDown();
    QApplication::setPalette(saved_);
  }

 private:
  QPalette saved_;
};

TEST_F(DarkTheme, TextOnTheFixedBackgroundsStaysReadable) {
  TForm1& f = Open();
  f.show();
  // The controls with a background of their own colour, and the texts drawn
  // on it: theirs, their captions' and their labels'.
  QWidget* const filled[] = {f.Panel1,    f.GroupBox1, f.GroupBox5,
                             f.GroupBox2, f.Panel2,    f.StatusBar1};
  int texts = 0;
  for (QWidget* panel : filled) {
    SCOPED_TRACE(panel->objectName().toStdString());
    ASSERT_TRUE(panel->autoFillBackground());
    const QColor background = panel->palette().color(QPalette::Window);
    EXPECT_GE(Contrast(panel->palette().color(QPalette::WindowText), background), 4.5);
    QList<QWidget*> inside = panel->findChildren<QWidget*>();
    for (QWidget* widget : inside) {
      // Drawn on the panel's colour: labels, check and radio buttons, group captions
      // with no background of their own between them and the panel.
      const bool onPanel = qobject_cast<QLabel*>(widget) != nullptr ||
                           qobject_cast<QCheckBox*>(widget) != nullptr ||
                           qobject_cast<QRadioButton*>(widget) != nullptr ||
                           qobject_cast<QGroupBox*>(widget) != nullptr;
      if (!onPanel) continue;
      bool ownBackground = false;
      for (QWidget* w = widget; w != panel; w = w->parentWidget()) {
        ownBackground = ownBackground || w->autoFillBackground();
      }
      if (ownBackground) continue;  // checked as a panel of its own
      ++texts;
      EXPECT_GE(
          Contrast(widget->palette().color(QPalette::Active, QPalette::WindowText), background),
          4.5)
          << widget->objectName().toStdString();
    }
  }
  EXPECT_GT(texts, 15);
}

// The widgets of the window the user reads or works: buttons, fields, lists,
// labels that show a text, the pane; not the parts of a list or the pane.
std::vector<QWidget*> ControlsShown(QWidget& window) {
  std::vector<QWidget*> controls;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || widget->window() != &window) continue;
    bool part = false;
    for (QWidget* w = widget->parentWidget(); w != &window && w != nullptr; w = w->parentWidget()) {
      part = part || qobject_cast<QAbstractScrollArea*>(w) != nullptr ||
             qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QMenuBar*>(w) != nullptr;
    }
    if (part) continue;
    auto* label = qobject_cast<QLabel*>(widget);
    if (qobject_cast<QAbstractButton*>(widget) != nullptr ||
        qobject_cast<QLineEdit*>(widget) != nullptr ||
        qobject_cast<QComboBox*>(widget) != nullptr ||
        qobject_cast<QAbstractScrollArea*>(widget) != nullptr ||
        (label != nullptr && !label->text().isEmpty())) {
      controls.push_back(widget);
    }
  }
  return controls;
}

TEST_F(WindowLook, EveryControlTellsWhatItDoes) {
  TForm1& f = Open();
  f.show();
  const auto check = [](const std::vector<QWidget*>& controls) {
    for (QWidget* widget : controls) {
      EXPECT_FALSE(widget->toolTip().trimmed().isEmpty())
          << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " \""
          << widget->property("text").toString().toStdString() << "\"";
    }
  };
  const std::vector<QWidget*> controls = ControlsShown(f);
  EXPECT_GT(controls.size(), 25u);
  check(controls);
  // The hidden ones too, for when they show.
  check({f.cbInterfaces, f.Edit1, f.LossPanel, f.ProgramLabel, f.ProgramClearButton});
  // The find bar, once open.
  f.FindBar->open();
  ASSERT_TRUE(f.FindBar->isVisible());
  check(ControlsShown(*f.FindBar));
  // Shortcuts, as the menus have them.
  EXPECT_TRUE(f.BitBtn10->toolTip().contains(QStringLiteral("F1")));
  EXPECT_TRUE(f.BitBtn6->toolTip().contains(QStringLiteral("Ctrl+E")));
  // The quit key is the platform's, where it has one.
  const QString quit = QKeySequence(QKeySequence::Quit).toString(QKeySequence::NativeText);
  EXPECT_TRUE(quit.isEmpty() || f.BitBtn12->toolTip().contains(quit));
}

TEST_F(WindowLook, LogOptionsTellWhyTheyAreOffAfterStop) {
  TForm1& f = Open();
  const QString before = f.CheckBox1->toolTip();
  f.BitBtn6->click();  // Start
  ASSERT_NE(f.FSniffer, nullptr);
  EXPECT_EQ(f.CheckBox1->toolTip(), before);
  f.BitBtn6->click();  // Stop
  for (QCheckBox* box : {f.CheckBox1, f.CheckBox3, f.CheckBox4}) {
    SCOPED_TRACE(box->objectName().toStdString());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->toolTip().contains(QStringLiteral("только первый захват")))
        << box->toolTip().toStdString();
    EXPECT_TRUE(box->toolTip().contains(QStringLiteral("перезапустите")));
  }
}

}  // namespace
}  // namespace tarvelin::test
