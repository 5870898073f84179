// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ip_address.h"

namespace tarvelin {

// The rows a table shows; those past them are summed in one.
inline constexpr std::size_t kTrafficTableRows = 1000;

// The protocols that the time series tell apart.
enum class TrafficProtocol : std::uint8_t { kTcp, kUdp, kIcmp, kIcmpv6, kOther };
inline constexpr std::size_t kTrafficProtocols = 5;

// The series of an upper-layer protocol number (IPv4's protocol, IPv6's last
// next header): 6 TCP, 17 UDP, 1 ICMP, 58 ICMPv6, any other "other".
TrafficProtocol TrafficProtocolOf(int protocol);

struct TrafficCount {
  std::uint64_t datagrams = 0;
  std::uint64_t bytes = 0;
};

// A row's counts, and when it was seen first and last (capture time in
// microseconds since the epoch; both 0 while nothing was counted).
struct TrafficTally {
  std::uint64_t datagrams = 0;
  std::uint64_t bytes = 0;
  std::int64_t firstSeen = 0;
  std::int64_t lastSeen = 0;

  // Counts one datagram of `size` bytes seen at `when`.
  void Add(std::uint64_t size, std::int64_t when);
  // Adds the counts of `other`, and its times.
  void Merge(const TrafficTally& other);
};

// One time bucket: what was captured from `start` (seconds since the epoch, a
// multiple of the buckets' width) for the width's seconds, by protocol.
struct TrafficBucket {
  std::int64_t start = 0;
  std::array<TrafficCount, kTrafficProtocols> protocols{};
};

// The key of a row of the protocol and port table: the upper-layer protocol
// number and, for TCP and UDP, the service port (see TrafficStats), -1 where
// the datagram shows no port (ICMP and the others; a fragment that is not the
// first; ports not captured).
struct TrafficService {
  std::uint8_t protocol = 0;
  std::int32_t port = -1;
  bool operator==(const TrafficService&) const = default;
};

template <typename Key>
struct TrafficRow {
  Key key;
  TrafficTally tally;
};

// What a table is sorted by: its key (the address by its 16 bytes, the
// protocol then the port, the program's text by its bytes), the datagrams,
// the bytes (and so the share of the bytes), the time first or last seen.
// Rows that are equal there follow their keys, ascending.
enum class TrafficColumn { kKey, kDatagrams, kBytes, kFirstSeen, kLastSeen };

struct TrafficOrder {
  TrafficColumn column = TrafficColumn::kBytes;
  bool descending = true;
};

// A table as it is shown: its first rows in the order asked for, and the sum
// of the rows past them.
template <typename Key>
struct TrafficTable {
  std::vector<TrafficRow<Key>> rows;
  std::size_t restRows = 0;  // the rows past `rows`, summed in `rest`
  TrafficTally rest;
  // What came past the bound of kept rows (TrafficStats::kMaxRows): the
  // "other" row; for hosts, each datagram counted once for each such host.
  TrafficTally other;
};

// The statistics of a capture's traffic: every datagram given to Add() is
// counted once in the totals and in one time bucket, once for each of its two
// hosts (once where source and destination are one address), once in the
// protocol and port table, and once for its program when it names one. Not
// thread-safe; no allocation per datagram but for a new host, protocol and
// port, program or time bucket.
//
// - Bytes: the datagram's length as its IP header gives it (IPv4's total
//   length, IPv6's 40 bytes plus its payload length), which a capture's
//   snap length does not cut; the bytes captured where the header gives less
//   than a header (a segmentation offload's zero, a jumbogram) or is not
//   captured.
// - Time buckets: one second wide, aligned to the epoch, while the capture
//   time spans at most kMaxBuckets seconds (24 hours); past that their width
//   doubles (neighbouring pairs merge) as often as needed to keep at most
//   kMaxBuckets of them. Each datagram goes to the bucket of its own time
//   stamp, earlier ones (a file out of order) included; the clock's midnight
//   is nothing to them.
// - Hosts: the source and destination addresses, IPv4 as IPv4-mapped IPv6
//   (so an IPv6 datagram of ::ffff:10.0.0.1 counts for the host 10.0.0.1).
//   The first kMaxRows hosts are kept; the rest are counted together in the
//   table's `other`. A datagram too short for its addresses counts for no host.
// - Protocol and port: TCP and UDP by the lower of the datagram's two ports,
//   the service's side in the common case of a client's ephemeral port
//   talking to a server's (53, 443, 8080); ICMP, ICMPv6 and every other
//   protocol by its number alone, as are TCP and UDP datagrams without ports.
//   A datagram too short for its protocol counts under protocol 255. Every
//   protocol and port is kept (at most 256 + 2 * 65,536 rows).
// - Programs: the text the capture attributed the datagram to ("NAME (PID)",
//   "uid N", "?"); nothing where it is empty. At most kMaxRows kept.
class TrafficStats {
 public:
  static constexpr std::size_t kMaxRows = 100000;
  static constexpr std::size_t kMaxBuckets = 24 * 60 * 60;

  // Counts the IP datagram of which `captured` bytes are at `ip` (IPv4 or
  // IPv6), captured at `seconds` and `microseconds` since the epoch, by the
  // program `process` (empty: none named). Reads nothing past `captured`.
  void Add(const std::uint8_t* ip, std::size_t captured, std::int64_t seconds,
           std::uint32_t microseconds, std::string_view process = {});
  // Forgets everything counted, and the memory it took.
  void Clear();

  // Everything counted, and by protocol.
  TrafficCount Total() const { return total_; }
  TrafficCount Total(TrafficProtocol protocol) const;
  // The buckets' width in seconds: 1, 2, 4 ...
  std::int64_t BucketSeconds() const { return bucketSeconds_; }
  // Every bucket from the earliest to the latest datagram's, the empty ones
  // between them included.
  std::vector<TrafficBucket> Buckets() const;

  // The tables, their first `first` rows in `order`.
  TrafficTable<Ipv6Address> Hosts(TrafficOrder order, std::size_t first) const;
  TrafficTable<TrafficService> Services(TrafficOrder order, std::size_t first) const;
  TrafficTable<std::string> Programs(TrafficOrder order, std::size_t first) const;
  std::size_t HostCount() const { return hosts_.size(); }

  // About how much memory the statistics take, in bytes.
  std::size_t MemoryBytes() const;

 private:
  using Counts = std::array<TrafficCount, kTrafficProtocols>;
  void AddToBucket(std::int64_t seconds, TrafficProtocol protocol, std::uint64_t bytes);
  void Coarsen();
  void AddHost(const Ipv6Address& address, std::uint64_t bytes, std::int64_t when);
  // The tally of a service at `place`, its page made when new.
  TrafficTally& ServiceTally(std::size_t place);
  void AddProgram(std::string_view process, std::uint64_t bytes, std::int64_t when);

  TrafficCount total_;
  Counts totalByProtocol_{};

  std::int64_t bucketSeconds_ = 1;
  std::int64_t firstBucket_ = 0;  // the index (start / width) of buckets_.front()
  std::deque<Counts> buckets_;
  // The place + 1 in buckets_ of the bucket of lastSecond_; 0 for none.
  std::size_t lastBucket_ = 0;
  std::int64_t lastSecond_ = 0;

  // Open addressing: each slot holds a row's index + 1, 0 when free.
  std::vector<TrafficRow<Ipv6Address>> hosts_;
  std::vector<std::uint32_t> hostSlots_;
  TrafficTally otherHosts_;
  // Rows (index + 1) of the last two hosts met, 0 where none: a conversation's
  // two ends, whichever way its datagrams go.
  std::array<std::uint32_t, 2> recentHosts_{};

  // The counts of every protocol and port at its place (every protocol
  // without a port, then TCP's ports, then UDP's), in pages made when first
  // used: a service is counted once its datagrams are not 0.
  std::vector<std::vector<TrafficTally>> servicePages_;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
  };
  std::vector<TrafficRow<std::string>> programs_;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> programIndex_;
  // Rows (index + 1) of programs met lately, 0 where none.
  std::array<std::uint32_t, 4> recentPrograms_{};
  std::size_t nextRecent_ = 0;  // the entry that the next program met replaces
  TrafficTally otherPrograms_;
};

// A host's address as the tables write it: an IPv4-mapped address as dotted
// IPv4, any other in RFC 5952 text.
std::string TrafficHostText(const Ipv6Address& address);

// The protocol of a table row as written: "TCP", "UDP", "ICMP", "ICMPv6", or
// the number.
std::string TrafficProtocolText(std::uint8_t protocol);

}  // namespace tarvelin
