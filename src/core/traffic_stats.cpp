// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/traffic_stats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

#include "core/ipv6_chain.h"

namespace tarvelin {
namespace {

constexpr int kIcmp = 1;
// Counts a datagram whose protocol could not be read.
constexpr std::uint8_t kUnknownProtocol = 255;
// The slots an index starts with: a power of two.
constexpr std::size_t kFirstSlots = 256;

std::uint16_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Multiplicative hashing: the index of a slot is the top bits of the key
// folded into 64 bits and multiplied by 2^64 / golden ratio, which spreads
// keys that differ in any of their bits, low or high. One multiplication:
// this is the hot path of counting.
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;

std::uint64_t HashOf(const Ipv6Address& address) {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::memcpy(&high, address.data(), 8);
  std::memcpy(&low, address.data() + 8, 8);
  std::uint64_t folded = high * kGolden ^ low;
  folded ^= folded >> 32;
  return folded * kGolden;
}

// The first slot of `hash` among `slots` (a power of two).
std::size_t SlotOf(std::uint64_t hash, std::size_t slots) {
  return static_cast<std::size_t>(hash >> (64 - std::countr_zero(slots)));
}

// Without a call to memcmp: this is the hot path of counting.
bool SameKey(const Ipv6Address& a, const Ipv6Address& b) {
  std::uint64_t a0 = 0;
  std::uint64_t a1 = 0;
  std::uint64_t b0 = 0;
  std::uint64_t b1 = 0;
  std::memcpy(&a0, a.data(), 8);
  std::memcpy(&a1, a.data() + 8, 8);
  std::memcpy(&b0, b.data(), 8);
  std::memcpy(&b1, b.data() + 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Counts one datagram in `tally` (TrafficTally::Add, here where the compiler
// sees it whole).
inline void Count(TrafficTally& tally, std::uint64_t size, std::int64_t when) {
  if (tally.datagrams == 0) {
    tally.firstSeen = tally.lastSeen = when;
  } else {
    tally.firstSeen = std::min(tally.firstSeen, when);
    tally.lastSeen = std::max(tally.lastSeen, when);
  }
  ++tally.datagrams;
  tally.bytes += size;
}

// Every protocol and port is kept: there are at most 256 + 2 * 65,536, few
// enough to count each at its place, without hashing: every protocol without a
// port, then TCP's ports, then UDP's; in pages of kServicePage places.
constexpr std::size_t kPorts = 65536;
constexpr std::size_t kServicePlaces = 256 + 2 * kPorts;
constexpr std::size_t kServicePage = 256;
static_assert(kServicePlaces % kServicePage == 0);

std::size_t ServicePlace(const TrafficService& service) {
  if (service.port < 0) return service.protocol;
  return 256 + static_cast<std::size_t>(service.port) +
         (service.protocol == next_header::kUdp ? kPorts : 0);
}

TrafficService ServiceAt(std::size_t place) {
  if (place < 256) return {static_cast<std::uint8_t>(place), -1};
  place -= 256;
  if (place < kPorts) return {next_header::kTcp, static_cast<std::int32_t>(place)};
  return {next_header::kUdp, static_cast<std::int32_t>(place - kPorts)};
}

// Doubles the slots of an open-addressed index of `rows` and puts each row in again.
template <typename Key>
void Grow(const std::vector<TrafficRow<Key>>& rows, std::vector<std::uint32_t>& slots) {
  slots.assign(slots.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    std::size_t at = SlotOf(HashOf(rows[row].key), slots.size());
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = static_cast<std::uint32_t>(row + 1);
  }
}

// The row (index + 1) of `key` in `rows`, indexed by `slots` (linear probing,
// at most half full), added when it is new and fewer than `bound` are kept; 0
// when it is new and they are.
template <typename Key>
std::uint32_t FindOrAdd(std::vector<TrafficRow<Key>>& rows, std::vector<std::uint32_t>& slots,
                        const Key& key, std::size_t bound) {
  if (slots.empty()) slots.assign(kFirstSlots, 0);
  const std::size_t mask = slots.size() - 1;
  std::size_t at = SlotOf(HashOf(key), slots.size());
  while (slots[at] != 0) {
    if (SameKey(rows[slots[at] - 1].key, key)) return slots[at];
    at = (at + 1) & mask;
  }
  if (rows.size() >= bound) return 0;
  rows.push_back({key, {}});
  const auto row = static_cast<std::uint32_t>(rows.size());
  slots[at] = row;
  if (rows.size() * 2 > slots.size()) Grow(rows, slots);
  return row;
}

bool KeyLess(const Ipv6Address& a, const Ipv6Address& b) { return a < b; }
bool KeyLess(const TrafficService& a, const TrafficService& b) {
  return std::tie(a.protocol, a.port) < std::tie(b.protocol, b.port);
}
bool KeyLess(const std::string& a, const std::string& b) { return a < b; }

template <typename Key>
TrafficTable<Key> MakeTable(const std::vector<TrafficRow<Key>>& all, TrafficOrder order,
                            std::size_t first, const TrafficTally& other) {
  auto value = [column = order.column](const TrafficRow<Key>& row) -> std::int64_t {
    switch (column) {
      case TrafficColumn::kDatagrams:
        return static_cast<std::int64_t>(row.tally.datagrams);
      case TrafficColumn::kBytes:
        return static_cast<std::int64_t>(row.tally.bytes);
      case TrafficColumn::kFirstSeen:
        return row.tally.firstSeen;
      case TrafficColumn::kLastSeen:
        return row.tally.lastSeen;
      case TrafficColumn::kKey:
        break;
    }
    return 0;
  };
  auto less = [&](const TrafficRow<Key>* a, const TrafficRow<Key>* b) {
    if (order.column == TrafficColumn::kKey) {
      return order.descending ? KeyLess(b->key, a->key) : KeyLess(a->key, b->key);
    }
    const std::int64_t x = value(*a);
    const std::int64_t y = value(*b);
    if (x != y) return order.descending ? x > y : x < y;
    return KeyLess(a->key, b->key);
  };
  std::vector<const TrafficRow<Key>*> sorted;
  sorted.reserve(all.size());
  for (const auto& row : all) sorted.push_back(&row);
  const std::size_t shown = std::min(first, sorted.size());
  std::partial_sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(shown),
                    sorted.end(), less);
  TrafficTable<Key> table;
  table.rows.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) table.rows.push_back(*sorted[i]);
  for (std::size_t i = shown; i < sorted.size(); ++i) table.rest.Merge(sorted[i]->tally);
  table.restRows = sorted.size() - shown;
  table.other = other;
  return table;
}

}  // namespace

TrafficProtocol TrafficProtocolOf(int protocol) {
  switch (protocol) {
    case next_header::kTcp:
      return TrafficProtocol::kTcp;
    case next_header::kUdp:
      return TrafficProtocol::kUdp;
    case kIcmp:
      return TrafficProtocol::kIcmp;
    case next_header::kIcmpv6:
      return TrafficProtocol::kIcmpv6;
    default:
      return TrafficProtocol::kOther;
  }
}

void TrafficTally::Add(std::uint64_t size, std::int64_t when) { Count(*this, size, when); }

void TrafficTally::Merge(const TrafficTally& other) {
  if (other.datagrams == 0) return;
  if (datagrams == 0) {
    firstSeen = other.firstSeen;
    lastSeen = other.lastSeen;
  } else {
    firstSeen = std::min(firstSeen, other.firstSeen);
    lastSeen = std::max(lastSeen, other.lastSeen);
  }
  datagrams += other.datagrams;
  bytes += other.bytes;
}

std::size_t TrafficStats::TextHash::operator()(std::string_view text) const noexcept {
  return std::hash<std::string_view>{}(text);
}

void TrafficStats::Add(const std::uint8_t* ip, std::size_t captured, std::int64_t seconds,
                       std::uint32_t microseconds, std::string_view process) {
  // In microseconds; a time stamp past what that holds (a damaged file) is held at its bound.
  constexpr std::int64_t kBound = std::numeric_limits<std::int64_t>::max() / 1000000 - 1;
  const std::int64_t when = std::clamp(seconds, -kBound, kBound) * 1000000 + microseconds % 1000000;
  std::uint64_t bytes = captured;
  TrafficService service{kUnknownProtocol, -1};
  const std::uint8_t* source = nullptr;  // 4 or 16 bytes, as `version` says
  const std::uint8_t* destination = nullptr;
  const int version = captured > 0 ? ip[0] >> 4 : 0;
  std::size_t upperAt = 0;
  bool portsShown = false;
  if (version == 4 && captured >= 20) {
    const std::uint16_t total = Read16(ip + 2);
    if (total >= 20) bytes = total;
    service.protocol = ip[9];
    source = ip + 12;
    destination = ip + 16;
    upperAt = std::size_t{ip[0] & 0x0fu} * 4;
    portsShown = upperAt >= 20 && (Read16(ip + 6) & 0x1fff) == 0;
  } else if (version == 6 && captured >= kIpv6HeaderSize) {
    const std::uint16_t payload = Read16(ip + 4);
    if (payload != 0) bytes = kIpv6HeaderSize + payload;
    source = ip + 8;
    destination = ip + 24;
    const Ipv6Chain chain = WalkChain(ip, captured);
    if (!chain.cutShort) service.protocol = static_cast<std::uint8_t>(chain.upper);
    upperAt = chain.upperAt;
    portsShown = chain.firstFragment && !chain.cutShort;
  }
  if (portsShown && upperAt + 4 <= captured &&
      (service.protocol == next_header::kTcp || service.protocol == next_header::kUdp)) {
    service.port = std::min(Read16(ip + upperAt), Read16(ip + upperAt + 2));
  }

  const TrafficProtocol protocol = TrafficProtocolOf(service.protocol);
  ++total_.datagrams;
  total_.bytes += bytes;
  auto& byProtocol = totalByProtocol_[static_cast<std::size_t>(protocol)];
  ++byProtocol.datagrams;
  byProtocol.bytes += bytes;
  // The service's tally, fetched while the rest is counted: in a capture of
  // many ports it is seldom in the cache.
  TrafficTally& serviceTally = ServiceTally(ServicePlace(service));
  __builtin_prefetch(&serviceTally);
  AddToBucket(seconds, protocol, bytes);

  if (source != nullptr) {
    // IPv4 as IPv4-mapped IPv6.
    Ipv6Address from{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    Ipv6Address to = from;
    if (version == 4) {
      std::memcpy(from.data() + 12, source, 4);
      std::memcpy(to.data() + 12, destination, 4);
    } else {
      std::memcpy(from.data(), source, 16);
      std::memcpy(to.data(), destination, 16);
    }
    AddHost(from, bytes, when);
    if (!SameKey(from, to)) AddHost(to, bytes, when);
  }
  Count(serviceTally, bytes, when);
  if (!process.empty()) AddProgram(process, bytes, when);
}

void TrafficStats::Clear() { *this = TrafficStats(); }

TrafficCount TrafficStats::Total(TrafficProtocol protocol) const {
  return totalByProtocol_[static_cast<std::size_t>(protocol)];
}

void TrafficStats::AddToBucket(std::int64_t seconds, TrafficProtocol protocol,
                               std::uint64_t bytes) {
  // Datagrams come in runs of the same second: their bucket is at hand.
  if (lastBucket_ != 0 && seconds == lastSecond_) {
    TrafficCount& count = buckets_[lastBucket_ - 1][static_cast<std::size_t>(protocol)];
    ++count.datagrams;
    count.bytes += bytes;
    return;
  }
  std::int64_t index = FloorDiv(seconds, bucketSeconds_);
  if (buckets_.empty()) {
    firstBucket_ = index;
    buckets_.emplace_back();
  } else {
    while (true) {
      const std::int64_t last = firstBucket_ + static_cast<std::int64_t>(buckets_.size()) - 1;
      // Unsigned: the span of two extreme time stamps does not fit in 63 bits.
      const auto span = static_cast<std::uint64_t>(std::max(index, last)) -
                        static_cast<std::uint64_t>(std::min(index, firstBucket_));
      if (span < kMaxBuckets) break;
      Coarsen();
      index = FloorDiv(seconds, bucketSeconds_);
    }
    if (index < firstBucket_) {
      buckets_.insert(buckets_.begin(), static_cast<std::size_t>(firstBucket_ - index), Counts{});
      firstBucket_ = index;
    } else if (index - firstBucket_ >= static_cast<std::int64_t>(buckets_.size())) {
      buckets_.resize(static_cast<std::size_t>(index - firstBucket_ + 1));
    }
  }
  lastBucket_ = static_cast<std::size_t>(index - firstBucket_) + 1;
  lastSecond_ = seconds;
  TrafficCount& count = buckets_[lastBucket_ - 1][static_cast<std::size_t>(protocol)];
  ++count.datagrams;
  count.bytes += bytes;
}

void TrafficStats::Coarsen() {
  const std::int64_t first = FloorDiv(firstBucket_, 2);
  const std::int64_t last =
      FloorDiv(firstBucket_ + static_cast<std::int64_t>(buckets_.size()) - 1, 2);
  std::deque<Counts> merged(static_cast<std::size_t>(last - first + 1));
  for (std::size_t i = 0; i < buckets_.size(); ++i) {
    Counts& into = merged[static_cast<std::size_t>(
        FloorDiv(firstBucket_ + static_cast<std::int64_t>(i), 2) - first)];
    for (std::size_t p = 0; p < kTrafficProtocols; ++p) {
      into[p].datagrams += buckets_[i][p].datagrams;
      into[p].bytes += buckets_[i][p].bytes;
    }
  }
  buckets_ = std::move(merged);
  lastBucket_ = 0;
  firstBucket_ = first;
  bucketSeconds_ *= 2;
}

std::vector<TrafficBucket> TrafficStats::Buckets() const {
  std::vector<TrafficBucket> out(buckets_.size());
  for (std::size_t i = 0; i < buckets_.size(); ++i) {
    out[i].start = (firstBucket_ + static_cast<std::int64_t>(i)) * bucketSeconds_;
    out[i].protocols = buckets_[i];
  }
  return out;
}

void TrafficStats::AddHost(const Ipv6Address& address, std::uint64_t bytes, std::int64_t when) {
  std::uint32_t row = 0;
  if (recentHosts_[0] != 0 && SameKey(hosts_[recentHosts_[0] - 1].key, address)) {
    row = recentHosts_[0];
  } else if (recentHosts_[1] != 0 && SameKey(hosts_[recentHosts_[1] - 1].key, address)) {
    row = recentHosts_[1];
  } else {
    row = FindOrAdd(hosts_, hostSlots_, address, kMaxRows);
    if (row == 0) {
      Count(otherHosts_, bytes, when);
      return;
    }
    recentHosts_[1] = recentHosts_[0];
    recentHosts_[0] = row;
  }
  Count(hosts_[row - 1].tally, bytes, when);
}

TrafficTally& TrafficStats::ServiceTally(std::size_t place) {
  if (servicePages_.empty()) servicePages_.resize(kServicePlaces / kServicePage);
  std::vector<TrafficTally>& page = servicePages_[place / kServicePage];
  if (page.empty()) page.resize(kServicePage);
  return page[place % kServicePage];
}

void TrafficStats::AddProgram(std::string_view process, std::uint64_t bytes, std::int64_t when) {
  // The programs of the last datagrams first: a few programs make most traffic.
  std::uint32_t row = 0;
  for (const std::uint32_t recent : recentPrograms_) {
    if (recent != 0 && programs_[recent - 1].key == process) {
      row = recent;
      break;
    }
  }
  if (row == 0) {
    const auto found = programIndex_.find(process);
    if (found != programIndex_.end()) {
      row = found->second + 1;
    } else if (programs_.size() < kMaxRows) {
      programs_.push_back({std::string(process), {}});
      programIndex_.emplace(std::string(process), static_cast<std::uint32_t>(programs_.size() - 1));
      row = static_cast<std::uint32_t>(programs_.size());
    } else {
      Count(otherPrograms_, bytes, when);
      return;
    }
    recentPrograms_[nextRecent_] = row;
    nextRecent_ = (nextRecent_ + 1) % recentPrograms_.size();
  }
  Count(programs_[row - 1].tally, bytes, when);
}

TrafficTable<Ipv6Address> TrafficStats::Hosts(TrafficOrder order, std::size_t first) const {
  return MakeTable(hosts_, order, first, otherHosts_);
}

TrafficTable<TrafficService> TrafficStats::Services(TrafficOrder order, std::size_t first) const {
  std::vector<TrafficRow<TrafficService>> rows;
  for (std::size_t p = 0; p < servicePages_.size(); ++p) {
    for (std::size_t i = 0; i < servicePages_[p].size(); ++i) {
      const TrafficTally& tally = servicePages_[p][i];
      if (tally.datagrams != 0) rows.push_back({ServiceAt(p * kServicePage + i), tally});
    }
  }
  return MakeTable(rows, order, first, TrafficTally{});
}

TrafficTable<std::string> TrafficStats::Programs(TrafficOrder order, std::size_t first) const {
  return MakeTable(programs_, order, first, otherPrograms_);
}

std::size_t TrafficStats::MemoryBytes() const {
  std::size_t bytes = sizeof *this;
  bytes += buckets_.size() * sizeof(Counts);
  bytes += hosts_.capacity() * sizeof(TrafficRow<Ipv6Address>);
  bytes += hostSlots_.capacity() * sizeof(std::uint32_t);
  bytes += servicePages_.capacity() * sizeof(std::vector<TrafficTally>);
  for (const auto& page : servicePages_) bytes += page.capacity() * sizeof(TrafficTally);
  bytes += programs_.capacity() * sizeof(TrafficRow<std::string>);
  bytes += programIndex_.bucket_count() * sizeof(void*);
  for (const auto& row : programs_) {
    // The row's text and the index's node with its own copy.
    bytes += 2 * row.key.capacity() + 4 * sizeof(void*) + sizeof(std::string);
  }
  return bytes;
}

std::string TrafficHostText(const Ipv6Address& address) {
  static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(address.data(), kMappedPrefix, sizeof kMappedPrefix) == 0) {
    char text[16];
    const char* end = WriteIpv4(address.data() + 12, text);
    return std::string(text, static_cast<std::size_t>(end - text));
  }
  return Ipv6Text(address);
}

std::string TrafficProtocolText(std::uint8_t protocol) {
  switch (protocol) {
    case next_header::kTcp:
      return "TCP";
    case next_header::kUdp:
      return "UDP";
    case kIcmp:
      return "ICMP";
    case next_header::kIcmpv6:
      return "ICMPv6";
    default:
      return std::to_string(protocol);
  }
}

}  // namespace tarvelin
