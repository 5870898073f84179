// SPDX-License-Identifier: GPL-2.0-or-later
// The connection list and the scan bounds of the main window.
#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>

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
  ConnectionItem(const QStringList& columns, QString local, bool ipv6)
      : QTreeWidgetItem(columns), local_(std::move(local)), ipv6_(ipv6) {}

  // The endpoint's local address, and whether it is an IPv6 one.
  const QString& Local() const { return local_; }
  bool Ipv6() const { return ipv6_; }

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

  QString local_;
  bool ipv6_ = false;
};

// The remote address column: its design width (120 dpi), as the window lays it out.
constexpr int kAddressColumn = 4;
constexpr int kAddressColumnWidth = 148;
// The width this list last gave the address column to fit IPv6 addresses.
constexpr char kWidenedProperty[] = "tarvelinAddressColumnWidened";

// Widens the address column to `needed` pixels when its addresses do not fit;
// a column this widened earlier comes back to what the rows need, not less
// than `designWidth`. A width the user chose is kept unless it is too narrow.
void FitAddressColumn(QTreeWidget* list, int designWidth, int needed) {
  const int current = list->columnWidth(kAddressColumn);
  const QVariant widened = list->property(kWidenedProperty);
  int width = current;
  if (needed > current) {
    width = needed;
  } else if (widened.isValid() && widened.toInt() == current) {
    width = std::max(designWidth, needed);
  }
  if (width == current) return;
  list->setColumnWidth(kAddressColumn, width);
  list->setProperty(kWidenedProperty, width > designWidth ? QVariant(width) : QVariant());
}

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
      // The widest IPv6 remote address: IPv4 ones fit the column as designed.
      const QFontMetrics metrics(ListView1->font());
      int widestIpv6 = 0;
      for (const TcpRow& row : table.rows) {
        std::string path;
        if (row.pid != 0 && Env().processImagePath) {
          auto found = paths.find(row.pid);
          if (found == paths.end()) {
            found = paths.emplace(row.pid, Env().processImagePath(row.pid)).first;
          }
          path = found->second;
        }
        const ConnectionRow texts = MakeConnectionRow(row, path);
        QStringList columns;
        for (const std::string& text : texts) columns << QString::fromStdString(text);
        // The state text in the window's language.
        columns.last() =
            QCoreApplication::translate("TcpState", columns.last().toUtf8().constData());
        if (row.ipv6) {
          widestIpv6 = std::max(widestIpv6, metrics.horizontalAdvance(columns[kAddressColumn]));
        }
        auto item = std::make_unique<ConnectionItem>(
            columns, QString::fromStdString(LocalAddressText(row)), row.ipv6);
        item->setData(0, kConnectionPidRole, row.pid);
        item->setData(0, kConnectionProgramRole, QByteArray::fromStdString(texts[0]));
        ListView1->addTopLevelItem(item.get());
        static_cast<void>(item.release());  // the list owns it now
      }
      // The item's text margins, as the style draws a cell.
      const int margin =
          ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListView1) + 1;
      FitAddressColumn(ListView1, Px(kAddressColumnWidth),
                       widestIpv6 > 0 ? widestIpv6 + 2 * margin + Px(4) : 0);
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

  // The interface's address, as ever, for a connection on it or on every
  // address, and while no interface address is chosen; a connection on
  // another address (loopback, another interface) has its own local address,
  // and an IPv6 endpoint always.
  const std::string item =
      cbInterfaces->currentIndex() >= 0 ? cbInterfaces->currentText().toStdString() : std::string();
  QString first = QString::fromStdString(InterfaceAddressFromItem(item));
  if (const auto* connection = dynamic_cast<const ConnectionItem*>(row)) {
    const QString& local = connection->Local();
    const auto specific = [](const QString& address) {
      return !address.isEmpty() && address != QStringLiteral("0.0.0.0");
    };
    if (connection->Ipv6() || (specific(local) && specific(first) && local != first)) {
      first = local;
    }
  }
  Edit7->setText(first);
  RadioButton5->setChecked(true);
}

}  // namespace tarvelin
