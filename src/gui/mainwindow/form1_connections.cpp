// SPDX-License-Identifier: GPL-2.0-or-later
// The connection list and the scan bounds of the main window.
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "core/bounds.h"
#include "core/connection_rows.h"
#include "core/log_format.h"
#include "gui/mainwindow/form1.h"

namespace tarvelin {

namespace {

// A row of the connection list, ordered by its process name as a person reads
// it: by the user's locale, without regard to case.
class ConnectionItem : public QTreeWidgetItem {
 public:
  explicit ConnectionItem(const QStringList& columns) : QTreeWidgetItem(columns) {}

  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
    return Collator().compare(text(column), other.text(column)) < 0;
  }

 private:
  static const QCollator& Collator() {
    static const QCollator collator = [] {
      QCollator c;  // the default locale, the user's own
      c.setCaseSensitivity(Qt::CaseInsensitive);
      return c;
    }();
    return collator;
  }
};

}  // namespace

void TForm1::BtnDopClick() {
  ListView1->clear();
  // Rows are added one at a time, so a failure keeps those added so far; the
  // list keeps itself sorted.
  QString error;
  try {
    const TcpTable table = Env().readTcpTable ? Env().readTcpTable() : TcpTable{};
    if (table.status == TcpTable::Status::kInvalidParameter) {
      error = QStringLiteral("ERROR_INVALID_PARAMETER");
    } else if (table.status == TcpTable::Status::kOk) {
      std::unordered_map<int, std::string> paths;  // each process is asked once
      for (const TcpRow& row : table.rows) {
        std::string path;
        if (row.pid != 0 && Env().processImagePath) {
          auto found = paths.find(row.pid);
          if (found == paths.end()) {
            found = paths.emplace(row.pid, Env().processImagePath(row.pid)).first;
          }
          path = found->second;
        }
        QStringList columns;
        for (const std::string& text : MakeConnectionRow(row, path)) {
          columns << QString::fromStdString(text);
        }
        // The state text in the window's language.
        columns.last() =
            QCoreApplication::translate("TcpState", columns.last().toUtf8().constData());
        auto item = std::make_unique<ConnectionItem>(columns);
        ListView1->addTopLevelItem(item.get());
        static_cast<void>(item.release());  // the list owns it now
      }
    }
  } catch (const std::bad_alloc&) {
    error = QStringLiteral("Out of memory");
  } catch (const std::length_error&) {
    error = QStringLiteral("Out of memory");
  }
  ListView1->clearSelection();
  ListView1->setCurrentItem(nullptr);
  if (!error.isEmpty() && Env().showError) {
    Env().showError(QString::fromStdString(ErrorBoxText(error.toStdString())));
  }
}

void TForm1::BitBtn5Click() {
  if (ListView1->topLevelItemCount() == 0) {
    Env().showMessage(tr("Нет списка процессов! Нажмите кнопку <Выдать>"));
    return;
  }
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) {
    Env().showMessage(tr("Нет помеченного процесса!"));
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
