// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/statistics/statistics_window.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/traffic_counter.h"

namespace tarvelin {

namespace {

constexpr std::size_t Index(StatisticsWindow::Table table) {
  return static_cast<std::size_t>(table);
}

// Writes `bytes` to `path` whole, or not at all; the empty text or why not.
QString WriteFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return QString();
}

}  // namespace

StatisticsWindow::StatisticsWindow(const TrafficCounter& counter, HostNames::Resolve resolve,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      counter_(counter),
      names_(new HostNames(std::move(resolve), this)) {
  setObjectName(QStringLiteral("StatisticsWindow"));
  setWindowTitle(tr("Статистика"));
  dialogs_.chooseSaveFile = [](QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, QString(), filter);
  };
  dialogs_.showError = [](QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("Tarvelin"), text);
  };

  auto* layout = new QVBoxLayout(this);
  auto* what =
      new QLabel(tr("Считается каждая захваченная датаграмма IPv4 и IPv6, что бы ни выбрали фильтр "
                    "показа и флажок «Показывать пакеты в окне»."),
                 this);
  what->setObjectName(QStringLiteral("StatisticsScope"));
  what->setWordWrap(true);
  layout->addWidget(what);

  auto* bar = new QHBoxLayout();
  totals_ = new QLabel(this);
  totals_->setObjectName(QStringLiteral("StatisticsTotals"));
  bar->addWidget(totals_, 1);
  whole_ = new QCheckBox(tr("Весь захват"), this);
  whole_->setObjectName(QStringLiteral("WholeCaptureCheck"));
  whole_->setToolTip(
      tr("Весь захват на графиках; без отметки — последние 10 минут. Колесо мыши "
         "меняет масштаб времени."));
  bar->addWidget(whole_);
  auto button = [&](const char* name, const QString& caption, auto handler) {
    auto* made = new QPushButton(caption, this);
    made->setObjectName(QLatin1String(name));
    connect(made, &QPushButton::clicked, this, handler);
    bar->addWidget(made);
    return made;
  };
  button("SavePngButton", tr("График в PNG…"), [this] { exportChart(false); });
  button("SaveSvgButton", tr("График в SVG…"), [this] { exportChart(true); });
  button("SaveCsvButton", tr("Таблицу в CSV…"), [this] { exportTable(); });
  layout->addLayout(bar);

  auto* split = new QSplitter(Qt::Vertical, this);
  charts_ = new QWidget(split);
  charts_->setObjectName(QStringLiteral("StatisticsCharts"));
  auto* chartsLayout = new QVBoxLayout(charts_);
  chartsLayout->setContentsMargins(0, 0, 0, 0);
  for (const auto measure : {TrafficMeasure::kDatagrams, TrafficMeasure::kBytes}) {
    auto* view = new TrafficChartView(measure, charts_);
    view->setObjectName(measure == TrafficMeasure::kDatagrams ? QStringLiteral("DatagramsChart")
                                                              : QStringLiteral("BytesChart"));
    view->setMinimumHeight(180);
    chartsLayout->addWidget(view);
    chartViews_[static_cast<std::size_t>(measure)] = view;
    addExportActions(view, false);
  }
  connect(whole_, &QCheckBox::toggled, this, [this](bool whole) {
    for (TrafficChartView* view : chartViews_) view->setWholeCapture(whole);
  });

  tabs_ = new QTabWidget(split);
  tabs_->setObjectName(QStringLiteral("StatisticsTables"));
  const struct {
    Table table;
    TrafficTableModel::Kind kind;
    const char* name;
    QString title;
  } tables[] = {
      {Table::kHosts, TrafficTableModel::Kind::kHosts, "HostsTable", tr("Узлы")},
      {Table::kServices, TrafficTableModel::Kind::kServices, "ServicesTable",
       tr("Протоколы и порты")},
      {Table::kPrograms, TrafficTableModel::Kind::kPrograms, "ProgramsTable", tr("Программы")},
  };
  for (const auto& table : tables) {
    auto* model = new TrafficTableModel(table.kind, names_, this);
    auto* view = new QTableView(tabs_);
    view->setObjectName(QLatin1String(table.name));
    view->setAccessibleName(table.title);
    view->setModel(model);
    view->horizontalHeader()->setSortIndicator(model->sortColumn(), model->sortOrder());
    view->setSortingEnabled(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    models_[Index(table.table)] = model;
    views_[Index(table.table)] = view;
    addExportActions(view, true);
    if (table.table != Table::kPrograms) {
      tabs_->addTab(view, table.title);
    } else {
      view->hide();  // out of the tabs, and not drawn over them either
    }
  }
  connect(views_[Index(Table::kHosts)], &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) {
            const QString address = models_[Index(Table::kHosts)]->address(index.row());
            if (!address.isEmpty()) emit hostChosen(address);
          });
  split->addWidget(charts_);
  split->addWidget(tabs_);
  layout->addWidget(split, 1);

  timer_ = new QTimer(this);
  timer_->setInterval(kRefreshMilliseconds);
  connect(timer_, &QTimer::timeout, this, &StatisticsWindow::refreshIfChanged);
  resize(900, 700);
  refresh();
}

void StatisticsWindow::addExportActions(QWidget* widget, bool table) {
  widget->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto add = [&](const QString& caption, auto handler) {
    auto* action = new QAction(caption, widget);
    connect(action, &QAction::triggered, this, handler);
    widget->addAction(action);
  };
  if (table) {
    add(tr("Таблицу в CSV…"), [this] { exportTable(); });
  } else {
    add(tr("График в PNG…"), [this] { exportChart(false); });
    add(tr("График в SVG…"), [this] { exportChart(true); });
  }
}

void StatisticsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
  timer_->start();
}

void StatisticsWindow::hideEvent(QHideEvent* event) {
  timer_->stop();
  QWidget::hideEvent(event);
}

void StatisticsWindow::refreshIfChanged() {
  // Only the totals under the lock; a copy of everything when they moved.
  TrafficCount total;
  counter_.Read([&total](const TrafficStats& stats) { total = stats.Total(); });
  if (shownAny_ && total.datagrams == shownTotal_.datagrams && total.bytes == shownTotal_.bytes) {
    return;
  }
  refresh();
}

void StatisticsWindow::refresh() {
  auto stats = std::make_shared<const TrafficStats>(counter_.Snapshot());
  shownTotal_ = stats->Total();
  shownAny_ = true;
  if (shownTotal_.datagrams == 0) names_->clear();
  const auto buckets = stats->Buckets();
  for (TrafficChartView* view : chartViews_) view->setBuckets(buckets, stats->BucketSeconds());
  for (TrafficTableModel* model : models_) model->setStats(stats);
  totals_->setText(
      tr("Всего: %1 датаграмм, %2 байт").arg(shownTotal_.datagrams).arg(shownTotal_.bytes));
  setProgramsOffered(programsOffered_);
}

void StatisticsWindow::setProgramsOffered(bool offered) {
  programsOffered_ = offered;
  const bool show = offered || models_[Index(Table::kPrograms)]->rowCount() > 0;
  QTableView* programs = views_[Index(Table::kPrograms)];
  const int at = tabs_->indexOf(programs);
  if (show && at < 0) {
    tabs_->addTab(programs, tr("Программы"));
  } else if (!show && at >= 0) {
    tabs_->removeTab(at);
    programs->hide();
  }
}

bool StatisticsWindow::programsShown() const {
  return tabs_->indexOf(views_[Index(Table::kPrograms)]) >= 0;
}

void StatisticsWindow::setRowLimit(std::size_t rows) {
  for (TrafficTableModel* model : models_) model->setRowLimit(rows);
}

TrafficChartView* StatisticsWindow::chart(TrafficMeasure measure) const {
  return chartViews_[static_cast<std::size_t>(measure)];
}

TrafficTableModel* StatisticsWindow::model(Table table) const { return models_[Index(table)]; }

QTableView* StatisticsWindow::view(Table table) const { return views_[Index(table)]; }

StatisticsWindow::Table StatisticsWindow::currentTable() const {
  for (std::size_t i = 0; i < views_.size(); ++i) {
    if (tabs_->currentWidget() == views_[i]) return static_cast<Table>(i);
  }
  return Table::kHosts;
}

QString StatisticsWindow::saveChartPng(const QString& path) const {
  const QPixmap picture = charts_->grab();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
    return tr("не удалось нарисовать график");
  }
  return WriteFile(path, bytes);
}

QString StatisticsWindow::saveChartSvg(const QString& path) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return buffer.errorString();
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(charts_->size());
  svg.setViewBox(QRect(QPoint(0, 0), charts_->size()));
  svg.setTitle(windowTitle());
  svg.setDescription(chart(TrafficMeasure::kDatagrams)->accessibleDescription() +
                     QLatin1Char('\n') + chart(TrafficMeasure::kBytes)->accessibleDescription());
  QPainter painter;
  if (!painter.begin(&svg)) return tr("не удалось нарисовать график");
  charts_->render(&painter);
  painter.end();
  return WriteFile(path, bytes);
}

QString StatisticsWindow::saveTableCsv(Table table, const QString& path) const {
  return WriteFile(path, models_[Index(table)]->csv().toUtf8());
}

void StatisticsWindow::exportChart(bool svg) {
  const QString path = dialogs_.chooseSaveFile(
      this, svg ? tr("Сохранить график в SVG") : tr("Сохранить график в PNG"),
      svg ? tr("Рисунки SVG (*.svg)") : tr("Рисунки PNG (*.png)"));
  if (path.isEmpty()) return;
  const QString error = svg ? saveChartSvg(path) : saveChartPng(path);
  if (!error.isEmpty()) {
    dialogs_.showError(this, tr("График не сохранён в %1: %2").arg(path, error));
  }
}

void StatisticsWindow::exportTable() {
  const QString path =
      dialogs_.chooseSaveFile(this, tr("Сохранить таблицу в CSV"), tr("Таблицы CSV (*.csv)"));
  if (path.isEmpty()) return;
  if (const QString error = saveTableCsv(currentTable(), path); !error.isEmpty()) {
    dialogs_.showError(this, tr("Таблица не сохранена в %1: %2").arg(path, error));
  }
}

}  // namespace tarvelin
