// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <string>

#include "cli/commands.h"
#include "core/traffic_stats.h"

namespace tarvelin::cli {

// The tables that --stats prints: hosts, protocols and ports, and (with
// --process) programs. Each is a title line, a header line and its rows,
// tab-separated, the most bytes first, then a blank line: its first
// kTrafficTableRows rows, the rest summed in one row, and the hosts or
// programs past the kept bound in one more. Times are local, in ISO 8601;
// hosts are addresses; programs' names are escaped for the terminal. Each
// share is of all the bytes counted (a host's of the datagrams it sent or
// received, so that the hosts' shares add up to 200 %).
std::string StatsTables(const TrafficStats& stats, bool programs);

// Writes StatsTables() where --stats writes: to standard output after the
// reports, or to standard error when standard output holds the capture
// (-w -). Returns 0 or the errno value of the failed write.
int WriteStatsTables(const Options& options, const TrafficStats& stats);

}  // namespace tarvelin::cli
