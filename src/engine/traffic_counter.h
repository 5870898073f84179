// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "core/traffic_stats.h"

namespace tarvelin {

// The traffic statistics of a capture, counted by its thread and read by
// another (the window's, tarvelin-cli's main thread): every call holds a
// lock, briefly.
class TrafficCounter {
 public:
  // TrafficStats::Add, under the lock.
  void Add(const std::uint8_t* ip, std::size_t captured, std::int64_t seconds,
           std::uint32_t microseconds, std::string_view process);
  // Forgets what was counted (Очистить, a new Старт).
  void Clear();
  // A copy of the statistics as they are now, to read at leisure.
  TrafficStats Snapshot() const;
  // Runs `read` on the statistics under the lock: a table built there copies
  // only its rows, but the capture waits meanwhile.
  void Read(const std::function<void(const TrafficStats&)>& read) const;

 private:
  mutable std::mutex mutex_;
  TrafficStats stats_;
};

}  // namespace tarvelin
