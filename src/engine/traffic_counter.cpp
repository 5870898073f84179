// SPDX-License-Identifier: GPL-2.0-or-later

#include "engine/traffic_counter.h"

namespace tarvelin {

void TrafficCounter::Add(const std::uint8_t* ip, std::size_t captured, std::int64_t seconds,
                         std::uint32_t microseconds, std::string_view process) {
  std::lock_guard lock(mutex_);
  stats_.Add(ip, captured, seconds, microseconds, process);
}

void TrafficCounter::Clear() {
  std::lock_guard lock(mutex_);
  stats_.Clear();
}

TrafficStats TrafficCounter::Snapshot() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void TrafficCounter::Read(const std::function<void(const TrafficStats&)>& read) const {
  std::lock_guard lock(mutex_);
  read(stats_);
}

}  // namespace tarvelin
