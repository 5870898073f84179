// SPDX-License-Identifier: GPL-2.0-or-later

#include "cli/stats_tables.h"

#include <cstdio>

#include <unistd.h>

#include "capture/pcap_file_writer.h"
#include "cli/output.h"
#include "core/text.h"
#include "platform/local_time.h"
#include "platform/translation.h"

namespace tarvelin::cli {
namespace {

std::string Time(std::int64_t microseconds) {
  std::int64_t seconds = microseconds / 1000000;
  std::int64_t rest = microseconds % 1000000;
  if (rest < 0) {
    --seconds;
    rest += 1000000;
  }
  return FormatIsoTime(seconds, static_cast<std::uint32_t>(rest));
}

// "37.5%": the share of `bytes` in `total`, to a tenth of a percent.
std::string Share(std::uint64_t bytes, std::uint64_t total) {
  if (total == 0) return "0.0%";
  const auto tenths = static_cast<std::uint64_t>(
      (static_cast<long double>(bytes) * 1000 + static_cast<long double>(total) / 2) /
      static_cast<long double>(total));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// The columns after a row's key.
std::string Counts(const TrafficTally& tally, std::uint64_t total) {
  return "\t" + std::to_string(tally.datagrams) + "\t" + std::to_string(tally.bytes) + "\t" +
         Share(tally.bytes, total) + "\t" + Time(tally.firstSeen) + "\t" + Time(tally.lastSeen) +
         "\n";
}

std::string CountsHeader() {
  return Translate("tarvelin-cli", "датаграмм\tбайт\tдоля байт\tвпервые\tв последний раз");
}

// The rows of `table` after each's key (`keyText`, as many columns as
// `keyColumns`), then the rest and the other row.
template <typename Key, typename KeyText>
std::string Rows(const TrafficTable<Key>& table, std::uint64_t total, int keyColumns,
                 KeyText keyText) {
  std::string out;
  for (const auto& row : table.rows) out += keyText(row.key) + Counts(row.tally, total);
  const std::string blank(static_cast<std::size_t>(keyColumns - 1), '\t');
  if (table.restRows > 0) {
    out +=
        Substitute(Translate("tarvelin-cli", "остальные (%1)"), {std::to_string(table.restRows)}) +
        blank + Counts(table.rest, total);
  }
  if (table.other.datagrams > 0) {
    out += Substitute(Translate("tarvelin-cli", "сверх %1"),
                      {std::to_string(TrafficStats::kMaxRows)}) +
           blank + Counts(table.other, total);
  }
  return out;
}

}  // namespace

std::string StatsTables(const TrafficStats& stats, bool programs) {
  const TrafficOrder order{TrafficColumn::kBytes, true};
  const std::uint64_t total = stats.Total().bytes;
  std::string out;
  out += Translate("tarvelin-cli", "Узлы") + "\n" + Translate("tarvelin-cli", "узел") + "\t" +
         CountsHeader() + "\n";
  out += Rows(stats.Hosts(order, kTrafficTableRows), total, 1,
              [](const Ipv6Address& address) { return TrafficHostText(address); });
  out += "\n" + Translate("tarvelin-cli", "Протоколы и порты") + "\n" +
         Translate("tarvelin-cli", "протокол\tпорт") + "\t" + CountsHeader() + "\n";
  out +=
      Rows(stats.Services(order, kTrafficTableRows), total, 2, [](const TrafficService& service) {
        return TrafficProtocolText(service.protocol) + "\t" +
               (service.port >= 0 ? std::to_string(service.port) : std::string());
      });
  if (programs) {
    out += "\n" + Translate("tarvelin-cli", "Программы") + "\n" +
           Translate("tarvelin-cli", "программа") + "\t" + CountsHeader() + "\n";
    out += Rows(stats.Programs(order, kTrafficTableRows), total, 1,
                [](const std::string& program) { return EscapeForTerminal(program); });
  }
  return out + "\n";
}

int WriteStatsTables(const Options& options, const TrafficStats& stats) {
  const int fd = options.writeFile == kStandardOutputPath ? STDERR_FILENO : STDOUT_FILENO;
  return WriteAll(fd, StatsTables(stats, options.processes));
}

}  // namespace tarvelin::cli
