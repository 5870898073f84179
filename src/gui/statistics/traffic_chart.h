// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QChartView>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>

#include "core/traffic_stats.h"

class QAreaSeries;
class QDateTimeAxis;
class QLineSeries;
class QTimer;
class QValueAxis;

namespace tarvelin {

// What a chart counts per second.
enum class TrafficMeasure { kDatagrams, kBytes };

// A chart of the datagrams or bytes per second over a capture, one area per
// protocol (TCP, UDP, ICMP, ICMPv6, other) stacked, the time axis in the
// capture's time. It shows the last 10 minutes, or the whole capture; the
// mouse wheel zooms the time around the pointer; the tool tip gives the
// values under the pointer. Its accessible description says what it shows.
class TrafficChartView : public QChartView {
  Q_OBJECT

 public:
  static constexpr std::int64_t kRecentSeconds = 10 * 60;
  // At most this many points per series; past it neighbouring buckets are
  // drawn together.
  static constexpr std::size_t kMaxPoints = 1200;
  // New buckets repaint the chart at most once in this many milliseconds
  // (twice a second); what the user asks for (zoom, the whole capture) at once.
  static constexpr int kRepaintMilliseconds = 500;

  explicit TrafficChartView(TrafficMeasure measure, QWidget* parent = nullptr);

  // The capture's buckets (TrafficStats::Buckets) `width` seconds wide.
  void setBuckets(std::vector<TrafficBucket> buckets, std::int64_t width);
  // The whole capture, or its last kRecentSeconds; either forgets a zoom.
  void setWholeCapture(bool whole);
  bool wholeCapture() const { return whole_; }

  // The per-second values of `protocol` in the range shown, one per bucket
  // (its start in milliseconds since the epoch, its count / its width).
  QList<QPointF> values(TrafficProtocol protocol) const;
  // The times shown, in milliseconds since the epoch (both 0 with nothing counted).
  std::int64_t shownFrom() const { return from_; }
  std::int64_t shownTo() const { return to_; }
  // Zooms the time by `factor` (< 1: in) around `centre` (milliseconds since the epoch).
  void zoomTime(double factor, std::int64_t centre);
  // What is shown under the time `at` (milliseconds since the epoch), as the tool tip says it.
  QString valuesAt(std::int64_t at) const;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  double value(const TrafficBucket& bucket, std::size_t protocol) const;
  // `now`: repaint at once; otherwise no sooner than kRepaintMilliseconds
  // after the last repaint.
  void redraw(bool now = true);
  void describe();
  void repaintChart(bool now);

  TrafficMeasure measure_;
  std::vector<TrafficBucket> buckets_;
  std::int64_t width_ = 1;
  bool whole_ = false;
  bool zoomed_ = false;
  std::int64_t from_ = 0;
  std::int64_t to_ = 0;
  std::array<QLineSeries*, kTrafficProtocols> upper_{};
  std::array<QLineSeries*, kTrafficProtocols> lower_{};  // lower_[0]: none, the axis
  std::array<QAreaSeries*, kTrafficProtocols> areas_{};
  QDateTimeAxis* time_ = nullptr;
  QValueAxis* amount_ = nullptr;
  QElapsedTimer sinceRepaint_;  // invalid until the first repaint
  QTimer* repaint_ = nullptr;   // a repaint put off
};

// The name of a protocol's series: TCP, UDP, ICMP, ICMPv6, другие.
QString TrafficProtocolName(TrafficProtocol protocol);

}  // namespace tarvelin
