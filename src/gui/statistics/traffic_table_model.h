// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "core/traffic_stats.h"

namespace tarvelin {

class HostNames;

// One of the statistics window's tables as a model: the hosts (address, host
// name), the protocols and ports (protocol, port) or the programs (program),
// each followed by the datagrams, the bytes, the share of all the bytes, and
// the times first and last seen. Its first rowLimit() rows in the order
// sorted by, then one row that sums the rest, and one for what came past the
// bound of kept rows (TrafficStats::kMaxRows). Every cell is text, as shown.
class TrafficTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum class Kind { kHosts, kServices, kPrograms };
  // `names` (hosts only, may be null) gives the host names; the model follows its answers.
  TrafficTableModel(Kind kind, HostNames* names, QObject* parent = nullptr);

  Kind kind() const { return kind_; }
  // The statistics shown, read again in the order sorted by.
  void setStats(std::shared_ptr<const TrafficStats> stats);
  void setRowLimit(std::size_t rows);
  std::size_t rowLimit() const { return rowLimit_; }
  int sortColumn() const { return sortColumn_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // The row's host address (hosts' rows of one host only), or the empty text.
  QString address(int row) const;
  // The table as CSV (RFC 4180): the header, then every row as shown; fields
  // quoted where they hold a comma, a quote or a line end; lines end in CRLF.
  QString csv() const;

 private:
  struct Row {
    QString key[2];
    TrafficTally tally;
    bool host = false;  // key[0] is one host's address
  };
  int keyColumns() const { return kind_ == Kind::kPrograms ? 1 : 2; }
  QString cell(const Row& row, int column, bool askName) const;
  void rebuild();      // rebuildRows(), the rows held by views following their keys
  void rebuildRows();  // rows_ and totalBytes_ from stats_, in the order sorted by
  void nameFound(const QString& address);

  Kind kind_;
  HostNames* names_;
  std::shared_ptr<const TrafficStats> stats_;
  std::size_t rowLimit_ = kTrafficTableRows;
  int sortColumn_;
  Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
  std::vector<Row> rows_;
  std::uint64_t totalBytes_ = 0;
};

}  // namespace tarvelin
