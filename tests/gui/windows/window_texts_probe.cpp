// SPDX-License-Identifier: GPL-2.0-or-later
// Prints what the windows say, set up as the program sets them up, for the
// language tests to run under chosen environments:
//   window_texts_probe language  the windows' language and tarvelin-cli's, for
//                                this environment: "window ru", "cli en"
//   window_texts_probe texts     every text of the windows, one per line:
//                                "WINDOW:NAME.PART<TAB>TEXT", line ends as \r
//                                and \n
#include <cstdio>
#include <cstring>
#include <string>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTreeWidget>

#include "core/report.h"
#include "gui/application.h"
#include "gui/mainwindow/form1.h"
#include "gui/mainwindow/show_packet.h"
#include "gui/packet_pane/packet_pane.h"
#include "gui/windows/form3.h"
#include "gui/windows/form4.h"
#include "platform/translation.h"

namespace {

using tarvelin::Language;

const char* Code(Language language) { return language == Language::kRussian ? "ru" : "en"; }

void Print(const QString& name, const QString& text) {
  if (text.isEmpty()) return;
  QString shown = text;
  shown.replace(QLatin1Char('\r'), QStringLiteral("\\r"))
      .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  std::printf("%s\t%s\n", name.toUtf8().constData(), shown.toUtf8().constData());
}

// A widget's name: its object name, else its parent's and its class with its
// place among the parent's children.
QString NameOf(const QObject* object) {
  if (!object->objectName().isEmpty()) return object->objectName();
  const QObject* parent = object->parent();
  if (parent == nullptr) return QString::fromLatin1(object->metaObject()->className());
  return NameOf(parent) + QLatin1Char('/') +
         QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('#') +
         QString::number(parent->children().indexOf(const_cast<QObject*>(object)));
}

void PrintWidget(const QString& window, const QWidget* widget) {
  const QString name = window + QLatin1Char(':') + NameOf(widget);
  Print(name + QStringLiteral(".windowTitle"),
        widget->isWindow() ? widget->windowTitle() : QString());
  Print(name + QStringLiteral(".toolTip"), widget->toolTip());
  Print(name + QStringLiteral(".accessibleName"), widget->accessibleName());
  Print(name + QStringLiteral(".accessibleDescription"), widget->accessibleDescription());
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    Print(name + QStringLiteral(".text"), button->text());
  } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    Print(name + QStringLiteral(".text"), label->text());
  } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
    Print(name + QStringLiteral(".title"), group->title());
  } else if (const auto* memo = qobject_cast<const QPlainTextEdit*>(widget)) {
    Print(name + QStringLiteral(".text"), memo->toPlainText());
  } else if (const auto* list = qobject_cast<const QTreeWidget*>(widget)) {
    for (int column = 0; column < list->columnCount(); ++column) {
      Print(name + QStringLiteral(".header%1").arg(column), list->headerItem()->text(column));
    }
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      for (int column = 0; column < list->columnCount(); ++column) {
        Print(name + QStringLiteral(".row%1.%2").arg(row).arg(column),
              list->topLevelItem(row)->text(column));
      }
    }
  }
}

// Every text of `window` and its widgets, named "WINDOW:NAME.PART".
void PrintWindow(const QWidget* window) {
  PrintWidget(window->objectName(), window);
  for (const QWidget* child : window->findChildren<QWidget*>()) {
    PrintWidget(window->objectName(), child);
  }
}

int PrintTexts() {
  using namespace tarvelin;
  QStringList messages;
  auto environment = [&messages](bool withInterface) {
    Form1Environment env;
    env.getLocalIP = [] { return std::string("10.0.0.1"); };
    if (withInterface) {
      env.listInterfaces = [] { return std::vector<InterfaceItem>{{"10.0.0.1", "eth0"}}; };
    }
    env.readTcpTable = [] {
      TcpTable table;
      table.rows.push_back(TcpRow{.state = 2, .localPort = 22});
      return table;
    };
    env.showMessage = [&messages](const QString& text) { messages << text; };
    env.showError = [&messages](const QString& text) { messages << text; };
    return env;
  };
  TForm1 form1(environment(true));
  form1.BitBtn5Click();  // no list yet: a message
  form1.BtnDopClick();   // the list, with its state texts
  form1.BitBtn5Click();  // no row selected: a message
  PrintWindow(&form1);
  if (auto* pane = qobject_cast<PacketPane*>(form1.RichEdit1->widget())) {
    std::unique_ptr<QMenu> menu(pane->createContextMenu());
    for (const QAction* action : menu->actions())
      Print(QStringLiteral("Form1:RichEdit1.menu"), action->text());
  }
  for (int i = 0; i < messages.size(); ++i)
    Print(QStringLiteral("Form1:message%1").arg(i), messages[i]);
  Print(QStringLiteral("Form1:ErrorReport"),
        QString::fromStdString(WindowErrorReport(ErrorReport("Operation not permitted"))));

  TForm1 alone(environment(false));  // no interface: the pane says so
  Print(QStringLiteral("Form1:noInterfaces"), alone.RichEdit1->text());

  TForm3 form3;
  PrintWindow(&form3);
  TForm4 form4;
  PrintWindow(&form4);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  QApplication application(argc, argv);
  tarvelin::SetUpApplication();
  if (std::strcmp(argv[1], "language") == 0) {
    std::printf("window %s\n", Code(tarvelin::WindowLanguage(QLocale::system().uiLanguages())));
    std::printf("cli %s\n",
                Code(tarvelin::LanguageOfLocale(tarvelin::UiLanguageFromEnvironment())));
    return 0;
  }
  if (std::strcmp(argv[1], "texts") == 0) return PrintTexts();
  return 2;
}
