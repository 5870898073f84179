// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

#include "core/traffic_stats.h"
#include "gui/statistics/host_names.h"
#include "gui/statistics/traffic_chart.h"
#include "gui/statistics/traffic_table_model.h"

class QCheckBox;
class QLabel;
class QMenu;
class QTabWidget;
class QTableView;
class QTimer;

namespace tarvelin {

class TrafficCounter;

// The statistics window ("Статистика"): what a capture's thread counts in a
// TrafficCounter, read again at most twice a second while the window is
// shown: the datagrams and bytes per second by protocol, and the tables of
// hosts, protocols and ports, and programs. Exports the charts as PNG and SVG
// and the tables as CSV.
class StatisticsWindow : public QWidget {
  Q_OBJECT

 public:
  enum class Table { kHosts, kServices, kPrograms };
  static constexpr int kRefreshMilliseconds = 500;

  // Where the window asks for a file to save to (empty: cancelled), and shows
  // an error; tests replace them.
  struct Dialogs {
    std::function<QString(QWidget* parent, const QString& title, const QString& filter)>
        chooseSaveFile;
    std::function<void(QWidget* parent, const QString& text)> showError;
  };

  StatisticsWindow(const TrafficCounter& counter, HostNames::Resolve resolve,
                   QWidget* parent = nullptr);

  void setDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }
  // Reads the counter again now.
  void refresh();
  // The programs' table is offered while the capture attributes datagrams to
  // programs, or once it has counted any program.
  void setProgramsOffered(bool offered);
  // The rows each table shows before it sums the rest (kTrafficTableRows).
  void setRowLimit(std::size_t rows);

  TrafficChartView* chart(TrafficMeasure measure) const;
  TrafficTableModel* model(Table table) const;
  QTableView* view(Table table) const;
  bool programsShown() const;

  // The charts as one picture, and a table as CSV, written to `path`.
  // Return the empty text, or why the file was not written.
  QString saveChartPng(const QString& path) const;
  QString saveChartSvg(const QString& path) const;
  QString saveTableCsv(Table table, const QString& path) const;

 signals:
  // A host's row was double-clicked.
  void hostChosen(const QString& address);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refreshIfChanged();
  void exportChart(bool svg);
  void exportTable();
  Table currentTable() const;
  void addExportActions(QWidget* widget, bool table);

  const TrafficCounter& counter_;
  HostNames* names_;
  Dialogs dialogs_;
  QLabel* totals_ = nullptr;
  QCheckBox* whole_ = nullptr;
  QWidget* charts_ = nullptr;
  std::array<TrafficChartView*, 2> chartViews_{};
  QTabWidget* tabs_ = nullptr;
  std::array<TrafficTableModel*, 3> models_{};
  std::array<QTableView*, 3> views_{};
  QTimer* timer_ = nullptr;
  bool programsOffered_ = false;
  TrafficCount shownTotal_;
  bool shownAny_ = false;
};

}  // namespace tarvelin
