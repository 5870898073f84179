// SPDX-License-Identifier: GPL-2.0-or-later
// The traffic statistics: what a small capture adds up to by host, by
// protocol and port, by program and by second, the tables' order and their
// summed rest, and the bounds of hosts and time buckets.
#include "core/traffic_stats.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/datagram.h"
#include "support/traffic_fixture.h"

namespace tarvelin {
namespace {

constexpr std::int64_t kMidnight = test::kTrafficMidnight;

// A time of the fixture in microseconds: `seconds` from midnight, and `micro`.
constexpr std::int64_t At(std::int64_t seconds, std::int64_t micro = 0) {
  return (kMidnight + seconds) * 1000000 + micro;
}

struct Row {
  std::string key;
  std::uint64_t datagrams;
  std::uint64_t bytes;
  std::int64_t firstSeen;
  std::int64_t lastSeen;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.key << " " << row.datagrams << " " << row.bytes << " " << row.firstSeen << " "
       << row.lastSeen;
}

template <typename Key, typename Text>
std::vector<Row> Rows(const TrafficTable<Key>& table, Text text) {
  std::vector<Row> rows;
  for (const auto& row : table.rows) {
    rows.push_back({text(row.key), row.tally.datagrams, row.tally.bytes, row.tally.firstSeen,
                    row.tally.lastSeen});
  }
  return rows;
}

std::vector<Row> HostRows(const TrafficStats& stats, TrafficOrder order, std::size_t first) {
  return Rows(stats.Hosts(order, first), TrafficHostText);
}

std::string ServiceText(const TrafficService& service) {
  return TrafficProtocolText(service.protocol) +
         (service.port >= 0 ? " " + std::to_string(service.port) : "");
}

TrafficStats FixtureStats() {
  TrafficStats stats;
  for (const auto& d : test::TrafficFixture()) {
    stats.Add(d.captured.data(), d.captured.size(), d.seconds, d.microseconds, d.process);
  }
  return stats;
}

TEST(TrafficStatsTest, CountsTheFixtureByHostProtocolPortProgramAndSecond) {
  const TrafficStats stats = FixtureStats();
  EXPECT_EQ(stats.Total().datagrams, 7u);
  EXPECT_EQ(stats.Total().bytes, 2114u);

  const TrafficOrder byBytes{TrafficColumn::kBytes, true};
  // Bytes as the IP header gives them: 1500 for the datagram cut at 54, 46
  // for the one with padding; a datagram to itself counts once for its host.
  EXPECT_EQ(HostRows(stats, byBytes, 1000),
            (std::vector<Row>{
                {"10.0.0.1", 5, 2006, At(-2, 900000), At(2, 500000)},
                {"10.0.0.3", 2, 1546, At(0), At(2, 500000)},
                {"10.0.0.2", 3, 460, At(-2, 900000), At(-1, 700000)},
                {"2001:db8::1", 1, 68, At(1), At(1)},
                {"2001:db8::2", 1, 68, At(1), At(1)},
                {"10.0.0.9", 1, 40, At(2), At(2)},
            }));
  // The lower port; past the hop-by-hop header; none for a later fragment.
  EXPECT_EQ(Rows(stats.Services(byBytes, 1000), ServiceText),
            (std::vector<Row>{
                {"TCP 443", 1, 1500, At(0), At(0)},
                {"UDP", 1, 300, At(-2, 900000), At(-2, 900000)},
                {"UDP 53", 3, 228, At(-1, 200000), At(1)},
                {"ICMP", 1, 46, At(2, 500000), At(2, 500000)},
                {"UDP 5000", 1, 40, At(2), At(2)},
            }));
  EXPECT_EQ(Rows(stats.Programs(byBytes, 1000), [](const std::string& s) { return s; }),
            (std::vector<Row>{
                {"curl (9)", 1, 1500, At(0), At(0)},
                {"dig (7)", 2, 160, At(-1, 200000), At(-1, 700000)},
                {"?", 1, 68, At(1), At(1)},
            }));

  // Each datagram in the second of its own time stamp, out of order or not,
  // on either side of midnight.
  EXPECT_EQ(stats.BucketSeconds(), 1);
  const auto buckets = stats.Buckets();
  ASSERT_EQ(buckets.size(), 5u);
  auto count = [&](std::size_t bucket, TrafficProtocol protocol) {
    const TrafficCount& c = buckets[bucket].protocols[static_cast<std::size_t>(protocol)];
    return std::pair(c.datagrams, c.bytes);
  };
  using P = std::pair<std::uint64_t, std::uint64_t>;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    EXPECT_EQ(buckets[i].start, kMidnight - 2 + static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(count(0, TrafficProtocol::kUdp), P(1, 300));
  EXPECT_EQ(count(1, TrafficProtocol::kUdp), P(2, 160));
  EXPECT_EQ(count(2, TrafficProtocol::kTcp), P(1, 1500));
  EXPECT_EQ(count(3, TrafficProtocol::kUdp), P(1, 68));
  EXPECT_EQ(count(4, TrafficProtocol::kIcmp), P(1, 46));
  EXPECT_EQ(count(4, TrafficProtocol::kUdp), P(1, 40));
  std::uint64_t inBuckets = 0;
  for (const auto& bucket : buckets) {
    for (const auto& c : bucket.protocols) inBuckets += c.datagrams;
  }
  EXPECT_EQ(inBuckets, 7u);
  EXPECT_EQ(stats.Total(TrafficProtocol::kUdp).bytes, 300u + 160u + 68u + 40u);

  TrafficStats cleared = stats;
  cleared.Clear();
  EXPECT_EQ(cleared.Total().datagrams, 0u);
  EXPECT_TRUE(cleared.Buckets().empty());
  EXPECT_TRUE(cleared.Hosts(byBytes, 1000).rows.empty());
}

TEST(TrafficStatsTest, TablesSortByAnyColumnAndSumTheRest) {
  const TrafficStats stats = FixtureStats();
  struct Case {
    TrafficOrder order;
    std::vector<std::string> first3;
  };
  const Case cases[] = {
      // Ties follow the key: IPv4 (IPv4-mapped) before 2001:db8::.
      {{TrafficColumn::kDatagrams, true}, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
      {{TrafficColumn::kDatagrams, false}, {"10.0.0.9", "2001:db8::1", "2001:db8::2"}},
      {{TrafficColumn::kKey, false}, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
      {{TrafficColumn::kKey, true}, {"2001:db8::2", "2001:db8::1", "10.0.0.9"}},
      {{TrafficColumn::kFirstSeen, false}, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
      {{TrafficColumn::kLastSeen, true}, {"10.0.0.1", "10.0.0.3", "10.0.0.9"}},
      {{TrafficColumn::kBytes, false}, {"10.0.0.9", "2001:db8::1", "2001:db8::2"}},
  };
  for (const Case& c : cases) {
    const auto table = stats.Hosts(c.order, 3);
    std::vector<std::string> keys;
    for (const auto& row : table.rows) keys.push_back(TrafficHostText(row.key));
    EXPECT_EQ(keys, c.first3) << static_cast<int>(c.order.column) << " " << c.order.descending;
    EXPECT_EQ(table.restRows, 3u);
  }
  const auto top2 = stats.Hosts({TrafficColumn::kBytes, true}, 2);
  EXPECT_EQ(top2.restRows, 4u);
  EXPECT_EQ(top2.rest.datagrams, 3u + 1 + 1 + 1);
  EXPECT_EQ(top2.rest.bytes, 460u + 68 + 68 + 40);
  EXPECT_EQ(top2.rest.firstSeen, At(-2, 900000));
  EXPECT_EQ(top2.rest.lastSeen, At(2));
  EXPECT_EQ(top2.other.datagrams, 0u);
}

// What cannot be read is counted all the same: a datagram too short for its
// addresses or protocol, and an IPv6 header chain cut short.
TEST(TrafficStatsTest, CountsDatagramsTooShortToRead) {
  TrafficStats stats;
  const auto v4 = test::BuildDatagram({.size = 60});
  stats.Add(v4.data(), 12, 1, 0);  // the 12 bytes captured
  auto v6 = test::BuildDatagram6(17, 1, 2, 12);
  v6[6] = 0;  // hop-by-hop, which the capture did not keep
  stats.Add(v6.data(), 40, 2, 0);
  EXPECT_EQ(stats.Total().datagrams, 2u);
  // 12 bytes captured, 60 by its header (unread: it is too short for one);
  // the IPv6 one's header is whole: 40 + 20.
  EXPECT_EQ(stats.Total().bytes, 12u + 60u);
  EXPECT_EQ(stats.Total(TrafficProtocol::kOther).datagrams, 2u);
  EXPECT_EQ(Rows(stats.Hosts({}, 10), TrafficHostText),
            (std::vector<Row>{{"2001:db8::1", 1, 60, 2000000, 2000000},
                              {"2001:db8::2", 1, 60, 2000000, 2000000}}));
  EXPECT_EQ(Rows(stats.Services({}, 10), ServiceText),
            (std::vector<Row>{{"255", 2, 72, 1000000, 2000000}}));
}

// The 100,001st host goes to "other"; hosts already kept go on counting.
TEST(TrafficStatsTest, KeepsAtMostTheBoundOfHosts) {
  TrafficStats stats;
  auto datagram = test::BuildDatagram({.size = 40});
  auto setHost = [&](std::size_t n) {
    const std::uint8_t address[4] = {10, static_cast<std::uint8_t>(n >> 16),
                                     static_cast<std::uint8_t>(n >> 8),
                                     static_cast<std::uint8_t>(n)};
    std::copy(address, address + 4, datagram.begin() + 12);  // source and destination alike
    std::copy(address, address + 4, datagram.begin() + 16);
  };
  for (std::size_t n = 0; n <= TrafficStats::kMaxRows; ++n) {
    setHost(n);
    stats.Add(datagram.data(), datagram.size(), static_cast<std::int64_t>(n % 100), 0);
  }
  setHost(7);
  stats.Add(datagram.data(), datagram.size(), 100, 0);
  EXPECT_EQ(stats.HostCount(), TrafficStats::kMaxRows);
  const auto table = stats.Hosts({TrafficColumn::kDatagrams, true}, 1);
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(TrafficHostText(table.rows[0].key), "10.0.0.7");
  EXPECT_EQ(table.rows[0].tally.datagrams, 2u);
  EXPECT_EQ(table.restRows, TrafficStats::kMaxRows - 1);
  EXPECT_EQ(table.other.datagrams, 1u);
  EXPECT_EQ(table.other.bytes, 40u);
  EXPECT_EQ(table.other.firstSeen, (TrafficStats::kMaxRows % 100) * 1000000);
  EXPECT_EQ(stats.Total().datagrams, TrafficStats::kMaxRows + 2);
}

// Protocols and ports are all kept, more of them than the bound of hosts.
TEST(TrafficStatsTest, KeepsEveryProtocolAndPort) {
  TrafficStats stats;
  for (const std::uint8_t protocol : {6, 17}) {
    for (std::uint32_t port = 0; port <= 65535; ++port) {
      const auto datagram = test::BuildDatagram({.protocol = protocol,
                                                 .sourcePort = static_cast<std::uint16_t>(port),
                                                 .destPort = static_cast<std::uint16_t>(port)});
      stats.Add(datagram.data(), datagram.size(), 1, 0);
    }
  }
  const auto table = stats.Services({}, 0);
  EXPECT_EQ(table.restRows, 2u * 65536);
  EXPECT_EQ(table.rest.datagrams, 2u * 65536);
  EXPECT_EQ(table.other.datagrams, 0u);
}

// One-second buckets for 24 hours of capture time, then pairs merge; a time
// stamp far out (a damaged file) coarsens them as far as it takes.
TEST(TrafficStatsTest, BucketsCoarsenPastADay) {
  const auto datagram = test::BuildDatagram({.size = 40});
  TrafficStats stats;
  const std::int64_t start = 1700000000;  // even
  stats.Add(datagram.data(), datagram.size(), start, 0);
  stats.Add(datagram.data(), datagram.size(), start + 86399, 0);
  EXPECT_EQ(stats.BucketSeconds(), 1);
  EXPECT_EQ(stats.Buckets().size(), TrafficStats::kMaxBuckets);

  // One second later, out of order below the first: one more second each way.
  stats.Add(datagram.data(), datagram.size(), start - 1, 0);
  EXPECT_EQ(stats.BucketSeconds(), 2);
  auto buckets = stats.Buckets();
  ASSERT_EQ(buckets.size(), 43201u);
  EXPECT_EQ(buckets.front().start, start - 2);
  EXPECT_EQ(buckets[1].start, start);
  EXPECT_EQ(buckets.back().start, start + 86398);
  auto udp = [](const TrafficBucket& b) {
    return b.protocols[static_cast<std::size_t>(TrafficProtocol::kUdp)].datagrams;
  };
  EXPECT_EQ(udp(buckets.front()), 1u);
  EXPECT_EQ(udp(buckets[1]), 1u);
  EXPECT_EQ(udp(buckets.back()), 1u);

  const std::int64_t far = std::numeric_limits<std::int64_t>::max() / 2;
  stats.Add(datagram.data(), datagram.size(), far, 0);
  stats.Add(datagram.data(), datagram.size(), -far, 0);
  EXPECT_LE(stats.Buckets().size(), TrafficStats::kMaxBuckets);
  std::uint64_t total = 0;
  for (const auto& bucket : stats.Buckets()) total += udp(bucket);
  EXPECT_EQ(total, 5u);
}

}  // namespace
}  // namespace tarvelin
