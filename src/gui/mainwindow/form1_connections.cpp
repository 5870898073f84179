// The connection list and the scan bounds of the main window.
#include <exception>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "core/bounds.h"
#include "core/connection_rows.h"
#include "gui/mainwindow/form1.h"
#include "core/log_format.h"

namespace tarvelin {

void TForm1::BtnDopClick() {
  ListView1->clear();
  const TcpTable table = env().readTcpTable ? env().readTcpTable() : TcpTable{};
  switch (table.status) {
    case TcpTable::Status::kOk:
      break;
    case TcpTable::Status::kInvalidParameter:
      if (env().showError)
        env().showError(QString::fromStdString(ErrorBoxText("ERROR_INVALID_PARAMETER")));
      return;
    case TcpTable::Status::kFailed:
      return;
  }
  try {
    const std::vector<ConnectionRow> rows = BuildConnectionList(table.rows, env().processImagePath);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const ConnectionRow& row : rows) {
      QStringList columns;
      for (const std::string& text : row) columns << QString::fromStdString(text);
      items << new QTreeWidgetItem(columns);
    }
    // The rows come sorted by their first column; a list that sorts itself
    // keeps that order.
    ListView1->addTopLevelItems(items);
  } catch (const std::exception& error) {
    if (env().showError) env().showError(QString::fromStdString(ErrorBoxText(error.what())));
  }
  ListView1->clearSelection();
  ListView1->setCurrentItem(nullptr);
}

void TForm1::BitBtn5Click() {
  if (ListView1->topLevelItemCount() == 0) {
    env().showMessage(QString::fromUtf8("Нет списка процессов! Нажмите кнопку <Выдать>"));
    return;
  }
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) {
    env().showMessage(QString::fromUtf8("Нет помеченного процесса!"));
    return;
  }
  const QTreeWidgetItem* row = selected.first();
  std::vector<std::string> subItems;
  for (int column = 1; column < row->columnCount(); ++column) {
    subItems.push_back(row->text(column).toStdString());
  }
  Edit8->setText(QString::fromStdString(RemoteAddressFromRow(subItems)));

  const std::string item =
      cbInterfaces->currentIndex() >= 0 ? cbInterfaces->currentText().toStdString() : std::string();
  Edit7->setText(QString::fromStdString(InterfaceAddressFromItem(item)));
  RadioButton5->setChecked(true);
}

}  // namespace tarvelin
