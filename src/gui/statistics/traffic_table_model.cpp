// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/statistics/traffic_table_model.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "gui/statistics/host_names.h"
#include "platform/local_time.h"

namespace tarvelin {

namespace {

// The columns after the key's.
enum Count { kDatagrams, kBytes, kShare, kFirstSeen, kLastSeen, kCounts };

QString Time(std::int64_t microseconds) {
  std::int64_t seconds = microseconds / 1000000;
  std::int64_t rest = microseconds % 1000000;
  if (rest < 0) {
    --seconds;
    rest += 1000000;
  }
  return QString::fromStdString(FormatIsoTime(seconds, static_cast<std::uint32_t>(rest)));
}

// "37.5%": the share of `bytes` in `total`, to a tenth of a percent, as
// tarvelin-cli --stats writes it.
QString Share(std::uint64_t bytes, std::uint64_t total) {
  if (total == 0) return QStringLiteral("0.0%");
  const auto tenths = static_cast<std::uint64_t>(
      (static_cast<long double>(bytes) * 1000 + static_cast<long double>(total) / 2) /
      static_cast<long double>(total));
  return QStringLiteral("%1.%2%").arg(tenths / 10).arg(tenths % 10);
}

QString CsvField(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
      !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) {
    return text;
  }
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// All of `table`'s rows (none summed yet) sorted by `less` on their places
// (then by their order there), the first `first` of them kept and the others
// summed into the rest.
template <typename Key, typename Less>
TrafficTable<Key> SortAndCut(const TrafficTable<Key>& table, std::size_t first, bool descending,
                             Less less) {
  std::vector<std::size_t> places(table.rows.size());
  std::iota(places.begin(), places.end(), std::size_t{0});
  std::stable_sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) {
    return descending ? less(b, a) : less(a, b);
  });
  TrafficTable<Key> out;
  out.other = table.other;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto& row = table.rows[places[i]];
    if (i < first) {
      out.rows.push_back(row);
    } else {
      out.rest.Merge(row.tally);
      ++out.restRows;
    }
  }
  return out;
}

}  // namespace

TrafficTableModel::TrafficTableModel(Kind kind, HostNames* names, QObject* parent)
    : QAbstractTableModel(parent),
      kind_(kind),
      names_(kind == Kind::kHosts ? names : nullptr),
      sortColumn_(keyColumns() + kBytes) {
  if (names_ != nullptr) {
    connect(names_, &HostNames::nameFound, this,
            [this](const QString& address, const QString&) { nameFound(address); });
  }
}

void TrafficTableModel::setStats(std::shared_ptr<const TrafficStats> stats) {
  stats_ = std::move(stats);
  rebuild();
}

void TrafficTableModel::setRowLimit(std::size_t rows) {
  rowLimit_ = rows;
  rebuild();
}

void TrafficTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  sortColumn_ = column;
  sortOrder_ = order;
  rebuild();
}

void TrafficTableModel::rebuild() {
  // A row the views hold on to (the selection, the current row) follows its
  // key to where it is now, or is let go when it is gone: a live table keeps
  // the user's choice across its refreshes.
  emit layoutAboutToBeChanged();
  const QModelIndexList held = persistentIndexList();
  std::vector<std::pair<QString, QString>> heldKeys;
  heldKeys.reserve(static_cast<std::size_t>(held.size()));
  for (const QModelIndex& index : held) {
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    heldKeys.emplace_back(row.key[0], row.key[1]);
  }
  rebuildRows();
  QModelIndexList moved;
  moved.reserve(held.size());
  for (qsizetype i = 0; i < held.size(); ++i) {
    const std::pair<QString, QString>& key = heldKeys[static_cast<std::size_t>(i)];
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&key](const Row& row) {
      return row.key[0] == key.first && row.key[1] == key.second;
    });
    moved.append(found == rows_.end()
                     ? QModelIndex()
                     : index(static_cast<int>(found - rows_.begin()), held[i].column()));
  }
  changePersistentIndexList(held, moved);
  emit layoutChanged();
}

void TrafficTableModel::rebuildRows() {
  rows_.clear();
  totalBytes_ = 0;
  if (!stats_) return;
  const TrafficStats& stats = *stats_;
  totalBytes_ = stats.Total().bytes;
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  TrafficOrder order{TrafficColumn::kKey, descending};
  // The host name and the port alone are sorted here, over every row taken
  // in the order of their keys; the other columns by the statistics.
  bool ownSort = false;
  switch (sortColumn_ - keyColumns()) {
    case kDatagrams:
      order.column = TrafficColumn::kDatagrams;
      break;
    case kBytes:
    case kShare:
      order.column = TrafficColumn::kBytes;
      break;
    case kFirstSeen:
      order.column = TrafficColumn::kFirstSeen;
      break;
    case kLastSeen:
      order.column = TrafficColumn::kLastSeen;
      break;
    default:
      ownSort = sortColumn_ == 1;
      break;
  }
  if (ownSort) order = {TrafficColumn::kKey, false};
  const std::size_t first = ownSort ? std::numeric_limits<std::size_t>::max() : rowLimit_;

  auto add = [this](const auto& table, auto keys) {
    for (const auto& row : table.rows) {
      Row shown;
      keys(row.key, shown);
      shown.tally = row.tally;
      rows_.push_back(std::move(shown));
    }
    if (table.restRows > 0) {
      Row rest;
      rest.key[0] = tr("остальные (%1)").arg(table.restRows);
      rest.tally = table.rest;
      rows_.push_back(std::move(rest));
    }
    if (table.other.datagrams > 0) {
      Row other;
      other.key[0] = tr("сверх %1").arg(TrafficStats::kMaxRows);
      other.tally = table.other;
      rows_.push_back(std::move(other));
    }
  };
  switch (kind_) {
    case Kind::kHosts: {
      auto table = stats.Hosts(order, first);
      if (ownSort) {
        // By the names known now; hosts without one after those with one.
        std::vector<QString> known;
        known.reserve(table.rows.size());
        for (const auto& row : table.rows) {
          known.push_back(names_ != nullptr
                              ? names_->known(QString::fromStdString(TrafficHostText(row.key)))
                              : QString());
        }
        table = SortAndCut(table, rowLimit_, descending, [&](std::size_t a, std::size_t b) {
          if (known[a].isEmpty() != known[b].isEmpty()) return !known[a].isEmpty();
          return known[a] < known[b];
        });
      }
      add(table, [](const Ipv6Address& key, Row& row) {
        row.key[0] = QString::fromStdString(TrafficHostText(key));
        row.host = true;
      });
      break;
    }
    case Kind::kServices: {
      auto table = stats.Services(order, first);
      if (ownSort) {
        table = SortAndCut(table, rowLimit_, descending, [&](std::size_t a, std::size_t b) {
          return table.rows[a].key.port < table.rows[b].key.port;
        });
      }
      add(table, [](const TrafficService& key, Row& row) {
        row.key[0] = QString::fromStdString(TrafficProtocolText(key.protocol));
        row.key[1] = key.port >= 0 ? QString::number(key.port) : QString();
      });
      break;
    }
    case Kind::kPrograms:
      add(stats.Programs(order, first),
          [](const std::string& key, Row& row) { row.key[0] = QString::fromStdString(key); });
      break;
  }
}

int TrafficTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrafficTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : keyColumns() + kCounts;
}

QString TrafficTableModel::cell(const Row& row, int column, bool askName) const {
  if (column < keyColumns()) {
    if (kind_ == Kind::kHosts && column == 1) {
      if (!row.host || names_ == nullptr) return QString();
      return askName ? names_->name(row.key[0]) : names_->known(row.key[0]);
    }
    return row.key[column];
  }
  switch (column - keyColumns()) {
    case kDatagrams:
      return QString::number(row.tally.datagrams);
    case kBytes:
      return QString::number(row.tally.bytes);
    case kShare:
      return Share(row.tally.bytes, totalBytes_);
    case kFirstSeen:
      return Time(row.tally.firstSeen);
    case kLastSeen:
      return Time(row.tally.lastSeen);
    default:
      return QString();
  }
}

QVariant TrafficTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
    return QVariant();
  }
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return cell(row, index.column(), true);
    case Qt::TextAlignmentRole: {
      const int counts = index.column() - keyColumns();
      const bool number = counts == kDatagrams || counts == kBytes || counts == kShare ||
                          (kind_ == Kind::kServices && index.column() == 1);
      return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
      return QVariant();
  }
}

QVariant TrafficTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (section < keyColumns()) {
    switch (kind_) {
      case Kind::kHosts:
        return section == 0 ? tr("Адрес") : tr("Имя узла");
      case Kind::kServices:
        return section == 0 ? tr("Протокол") : tr("Порт");
      case Kind::kPrograms:
        return tr("Программа");
    }
  }
  switch (section - keyColumns()) {
    case kDatagrams:
      return tr("Датаграммы");
    case kBytes:
      return tr("Байты");
    case kShare:
      return tr("Доля байт");
    case kFirstSeen:
      return tr("Впервые");
    case kLastSeen:
      return tr("В последний раз");
    default:
      return QVariant();
  }
}

QString TrafficTableModel::address(int row) const {
  if (row < 0 || row >= rowCount()) return QString();
  const Row& shown = rows_[static_cast<std::size_t>(row)];
  return shown.host ? shown.key[0] : QString();
}

QString TrafficTableModel::csv() const {
  QString out;
  const auto line = [&out, this](auto field) {
    for (int column = 0; column < columnCount(); ++column) {
      if (column > 0) out += QLatin1Char(',');
      out += CsvField(field(column));
    }
    out += QStringLiteral("\r\n");
  };
  line([this](int column) { return headerData(column, Qt::Horizontal).toString(); });
  for (const Row& row : rows_) line([&](int column) { return cell(row, column, false); });
  return out;
}

void TrafficTableModel::nameFound(const QString& address) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].host && rows_[i].key[0] == address) {
      const QModelIndex name = index(static_cast<int>(i), 1);
      emit dataChanged(name, name, {Qt::DisplayRole, Qt::AccessibleTextRole});
      return;
    }
  }
}

}  // namespace tarvelin
