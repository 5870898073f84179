// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/datagram_source.h"
#include "core/filter.h"
#include "core/ip_address.h"
#include "core/process_filter.h"

namespace tarvelin::cli {

struct Options {
  std::string readFile;      // -r FILE
  std::string liveTarget;    // -i ADDRESS|INTERFACE ("" with `live`: the address GetLocalIP finds)
                             // or ssh://[USER@]HOST[:PORT][/INTERFACE]
  std::string remoteHelper;  // --remote-helper PATH|tcpdump: the helper on the other computer
  bool live = false;
  std::string writeFile;       // -w FILE: the frames captured (-i) or reported (-r)
  int bufferKiB = 0;           // -B KiB: the kernel's capture buffer (live only); 0 for the default
  std::int64_t spoolMiB = -1;  // --spool MiB: the spool file's limit (live only); -1: default
  std::int64_t count = -1;     // -c N: stop after N reports; -1 for no limit
  bool timestamps = false;     // -t: each report after its capture time
  bool unbuffered = false;     // -U: each frame (-w) and report written out as it comes
  bool ipHeader = false;       // --ip-header
  bool tcpHeader = false;      // --tcp-header
  bool crlf = false;           // --crlf: CR LF line ends, as the window holds the reports
  bool processes = false;      // --process: each report names its datagram's program
  // --stats[=SECONDS]: the traffic tables at the end (0) and every SECONDS; -1: none
  std::int64_t statsSeconds = -1;
  FilterSettings filter;                    // --outgoing A, --from A --to B, --between A B
  ProcessFilter programs;                   // --pid PID, --pname NAME: the datagrams of one program
  std::string expression;                   // the capture filter (libpcap's language); "" for none
  bool connections = false;                 // --connections
  bool listInterfaces = false;              // -D
  bool promiscuous = true;                  // -p: false
  IpFamilies families = IpFamilies::kBoth;  // -4, -6: one IP version only
};

// What a command returns, besides an exit status, when the reader of its
// standard output has gone away: the program then ends as one killed by
// SIGPIPE, once everything it started has ended.
inline constexpr int kReaderGone = -1;

// Each returns the process exit status, or kReaderGone.
int RunFile(const Options& options);            // reports of a capture file
int RunLive(const Options& options);            // reports of a live capture
int RunConnections(const Options& options);     // the TCP connection table
int RunListInterfaces(const Options& options);  // -D: the numbered interfaces

// The name of interface number `text` of -D's list (-i N), or none when
// `text` is no number (or names an interface of digits). A number not in the
// list is told, with `status` set to 2; else `status` is 0.
std::optional<std::string> InterfaceOfNumber(const std::string& text, int& status);

// The lines of a capture's summary that count the frames passed over (see
// PassedOver); empty when there were none.
std::string PassedOverLines(const PassedOver& passed, IpFamilies families);

// The line of a capture's summary that counts the reports Ctrl-C kept from
// being written (ReportPrinter::Unwritten()); empty when there were none.
std::string UnwrittenLine(std::int64_t unwritten);

// The message for a capture filter expression that libpcap refuses: `why`
// is libpcap's own.
std::string FilterExpressionProblem(const std::string& expression, const std::string& why);

}  // namespace tarvelin::cli
