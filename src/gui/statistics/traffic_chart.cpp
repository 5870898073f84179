// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/statistics/traffic_chart.h"

#include <algorithm>
#include <cmath>

#include <QAreaSeries>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

namespace tarvelin {

namespace {

constexpr std::int64_t kMilliseconds = 1000;

QString TimeText(std::int64_t milliseconds) {
  return QDateTime::fromMSecsSinceEpoch(milliseconds)
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString Number(double value) {
  return value == std::floor(value) ? QString::number(static_cast<std::uint64_t>(value))
                                    : QString::number(value, 'f', 1);
}

}  // namespace

QString TrafficProtocolName(TrafficProtocol protocol) {
  switch (protocol) {
    case TrafficProtocol::kTcp:
      return QStringLiteral("TCP");
    case TrafficProtocol::kUdp:
      return QStringLiteral("UDP");
    case TrafficProtocol::kIcmp:
      return QStringLiteral("ICMP");
    case TrafficProtocol::kIcmpv6:
      return QStringLiteral("ICMPv6");
    case TrafficProtocol::kOther:
      break;
  }
  return TrafficChartView::tr("другие");
}

TrafficChartView::TrafficChartView(TrafficMeasure measure, QWidget* parent)
    : QChartView(parent), measure_(measure) {
  auto* shown = new QChart();
  shown->setTitle(measure == TrafficMeasure::kDatagrams ? tr("Датаграммы в секунду")
                                                        : tr("Байты в секунду"));
  shown->legend()->setAlignment(Qt::AlignRight);
  shown->setAnimationOptions(QChart::NoAnimation);
  time_ = new QDateTimeAxis(shown);
  time_->setFormat(QStringLiteral("HH:mm:ss"));
  time_->setTickCount(6);
  amount_ = new QValueAxis(shown);
  amount_->setLabelFormat(QStringLiteral("%.0f"));
  amount_->setMin(0);
  shown->addAxis(time_, Qt::AlignBottom);
  shown->addAxis(amount_, Qt::AlignLeft);
  for (std::size_t p = 0; p < kTrafficProtocols; ++p) {
    upper_[p] = new QLineSeries(shown);
    if (p > 0) lower_[p] = new QLineSeries(shown);
    areas_[p] = new QAreaSeries(upper_[p], lower_[p]);
    areas_[p]->setName(TrafficProtocolName(static_cast<TrafficProtocol>(p)));
    shown->addSeries(areas_[p]);
    areas_[p]->attachAxis(time_);
    areas_[p]->attachAxis(amount_);
    connect(areas_[p], &QAreaSeries::hovered, this, [this](const QPointF& point, bool state) {
      if (state) {
        QToolTip::showText(QCursor::pos(), valuesAt(static_cast<std::int64_t>(point.x())), this);
      } else {
        QToolTip::hideText();
      }
    });
  }
  // The chart the view made for itself is no longer the view's once replaced.
  QChart* const made = chart();
  setChart(shown);
  delete made;
  setRenderHint(QPainter::Antialiasing);
  // A change of the series, axes and layout reaches the scene in several
  // steps, each of which would repaint the view: redraw() repaints it once,
  // when all are made, and new buckets at most twice a second. Resizing and
  // exposing still repaint it as any widget.
  setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
  repaint_ = new QTimer(this);
  repaint_->setSingleShot(true);
  repaint_->setTimerType(Qt::PreciseTimer);  // never early
  connect(repaint_, &QTimer::timeout, this, [this] { repaintChart(true); });
  setAccessibleName(shown->title());
  redraw();
}

void TrafficChartView::setBuckets(std::vector<TrafficBucket> buckets, std::int64_t width) {
  buckets_ = std::move(buckets);
  width_ = std::max<std::int64_t>(width, 1);
  if (buckets_.empty()) zoomed_ = false;
  redraw(false);
}

void TrafficChartView::setWholeCapture(bool whole) {
  whole_ = whole;
  zoomed_ = false;
  redraw();
}

double TrafficChartView::value(const TrafficBucket& bucket, std::size_t protocol) const {
  const TrafficCount& count = bucket.protocols[protocol];
  const auto amount = measure_ == TrafficMeasure::kDatagrams ? count.datagrams : count.bytes;
  return static_cast<double>(amount) / static_cast<double>(width_);
}

QList<QPointF> TrafficChartView::values(TrafficProtocol protocol) const {
  QList<QPointF> out;
  for (const TrafficBucket& bucket : buckets_) {
    const std::int64_t start = bucket.start * kMilliseconds;
    if (start >= to_ || start + width_ * kMilliseconds <= from_) continue;
    out.append(
        QPointF(static_cast<double>(start), value(bucket, static_cast<std::size_t>(protocol))));
  }
  return out;
}

void TrafficChartView::zoomTime(double factor, std::int64_t centre) {
  if (buckets_.empty() || factor <= 0) return;
  const std::int64_t start = buckets_.front().start * kMilliseconds;
  const std::int64_t end = (buckets_.back().start + width_) * kMilliseconds;
  const auto span = std::max<std::int64_t>(
      kMilliseconds, static_cast<std::int64_t>(static_cast<double>(to_ - from_) * factor));
  centre = std::clamp(centre, from_, to_);
  from_ = centre - static_cast<std::int64_t>(static_cast<double>(centre - from_) * factor);
  to_ = from_ + span;
  if (to_ - from_ >= end - start) {
    from_ = start;
    to_ = end;
  } else if (from_ < start) {
    to_ += start - from_;
    from_ = start;
  } else if (to_ > end) {
    from_ -= to_ - end;
    to_ = end;
  }
  zoomed_ = true;
  redraw();
}

void TrafficChartView::wheelEvent(QWheelEvent* event) {
  const int angle = event->angleDelta().y();
  if (angle == 0 || buckets_.empty()) {
    event->ignore();
    return;
  }
  const QPointF at = chart()->mapToValue(event->position(), areas_[0]);
  zoomTime(angle > 0 ? 0.8 : 1.25, static_cast<std::int64_t>(at.x()));
  event->accept();
}

void TrafficChartView::repaintChart(bool now) {
  if (!now && sinceRepaint_.isValid() && sinceRepaint_.elapsed() < kRepaintMilliseconds) {
    if (!repaint_->isActive()) {
      repaint_->start(kRepaintMilliseconds - static_cast<int>(sinceRepaint_.elapsed()));
    }
    return;
  }
  repaint_->stop();
  sinceRepaint_.start();
  viewport()->update();
}

void TrafficChartView::redraw(bool now) {
  std::array<QList<QPointF>, kTrafficProtocols> points;
  double highest = 0;
  if (buckets_.empty()) {
    from_ = 0;
    to_ = 0;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    time_->setRange(QDateTime::fromMSecsSinceEpoch(now - kRecentSeconds * kMilliseconds),
                    QDateTime::fromMSecsSinceEpoch(now));
  } else {
    const std::int64_t start = buckets_.front().start * kMilliseconds;
    const std::int64_t end = (buckets_.back().start + width_) * kMilliseconds;
    if (!zoomed_) {
      to_ = end;
      from_ = whole_ ? start : std::max(start, end - kRecentSeconds * kMilliseconds);
    }
    // The buckets in range, drawn in groups of `group` as steps.
    std::size_t first = 0;
    while (first < buckets_.size() && (buckets_[first].start + width_) * kMilliseconds <= from_) {
      ++first;
    }
    std::size_t last = first;
    while (last < buckets_.size() && buckets_[last].start * kMilliseconds < to_) ++last;
    const std::size_t count = last - first;
    const std::size_t group = std::max<std::size_t>(1, (count + kMaxPoints - 1) / kMaxPoints);
    for (std::size_t at = first; at < last; at += group) {
      const std::size_t upTo = std::min(last, at + group);
      const auto left = static_cast<double>(buckets_[at].start * kMilliseconds);
      const auto right = static_cast<double>((buckets_[upTo - 1].start + width_) * kMilliseconds);
      double sum = 0;
      for (std::size_t p = 0; p < kTrafficProtocols; ++p) {
        double total = 0;
        for (std::size_t b = at; b < upTo; ++b) total += value(buckets_[b], p);
        sum += total / static_cast<double>(upTo - at);
        points[p].append({QPointF(left, sum), QPointF(right, sum)});
      }
      highest = std::max(highest, sum);
    }
    time_->setFormat(to_ - from_ > 24 * 3600 * kMilliseconds ? QStringLiteral("dd.MM HH:mm")
                                                             : QStringLiteral("HH:mm:ss"));
    time_->setRange(QDateTime::fromMSecsSinceEpoch(from_), QDateTime::fromMSecsSinceEpoch(to_));
    // A few seconds get a tick each, not six ticks that name the same second.
    time_->setTickCount(
        static_cast<int>(std::clamp<std::int64_t>((to_ - from_) / kMilliseconds + 1, 2, 6)));
  }
  for (std::size_t p = 0; p < kTrafficProtocols; ++p) {
    upper_[p]->replace(points[p]);
    if (p > 0) lower_[p]->replace(points[p - 1]);
  }
  amount_->setRange(0, highest > 0 ? highest * 1.1 : 1.0);
  amount_->applyNiceNumbers();
  describe();
  repaintChart(now);
}

QString TrafficChartView::valuesAt(std::int64_t at) const {
  const auto found = std::find_if(buckets_.begin(), buckets_.end(), [&](const TrafficBucket& b) {
    return b.start * kMilliseconds <= at && at < (b.start + width_) * kMilliseconds;
  });
  if (found == buckets_.end()) return QString();
  QString text = TimeText(found->start * kMilliseconds);
  if (width_ > 1) text += tr(" (%1 с)").arg(width_);
  double sum = 0;
  for (std::size_t p = 0; p < kTrafficProtocols; ++p) {
    const double shown = value(*found, p);
    sum += shown;
    text += QLatin1Char('\n') + TrafficProtocolName(static_cast<TrafficProtocol>(p)) +
            QStringLiteral(": ") + Number(shown);
  }
  text += QLatin1Char('\n') + tr("всего: %1 в секунду").arg(Number(sum));
  return text;
}

void TrafficChartView::describe() {
  if (buckets_.empty()) {
    setAccessibleDescription(tr("Пока ничего не захвачено."));
    return;
  }
  std::array<std::uint64_t, kTrafficProtocols> totals{};
  double highest = 0;
  for (const TrafficBucket& bucket : buckets_) {
    const std::int64_t start = bucket.start * kMilliseconds;
    if (start >= to_ || start + width_ * kMilliseconds <= from_) continue;
    double sum = 0;
    for (std::size_t p = 0; p < kTrafficProtocols; ++p) {
      const TrafficCount& count = bucket.protocols[p];
      totals[p] += measure_ == TrafficMeasure::kDatagrams ? count.datagrams : count.bytes;
      sum += value(bucket, p);
    }
    highest = std::max(highest, sum);
  }
  QStringList parts;
  for (std::size_t p = 0; p < kTrafficProtocols; ++p) {
    parts << TrafficProtocolName(static_cast<TrafficProtocol>(p)) + QStringLiteral(" ") +
                 QString::number(totals[p]);
  }
  setAccessibleDescription(
      tr("Сложенные по протоколам области, время с %1 по %2. За это время: %3. Наибольшее "
         "значение за секунду: %4.")
          .arg(TimeText(from_), TimeText(to_), parts.join(QStringLiteral(", ")), Number(highest)));
}

}  // namespace tarvelin
