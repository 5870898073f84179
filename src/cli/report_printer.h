#pragma once

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "core/report.h"

namespace tarvelin::cli {

// Prints the reports of decoded datagrams to one output stream: for each
// datagram the filter shows, the IP header text (--ip-header), the TCP header
// text (--tcp-header), then the packet report, byte for byte. Output is
// buffered; call Flush() where a reader must see it (after each report of a
// live capture). Not thread-safe.
class ReportPrinter {
 public:
  ReportPrinter(const Options& options, std::FILE* out);
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;
  ~ReportPrinter();  // flushes

  // Whether the filter shows `texts`.
  bool Shows(const ReportTexts& texts) const;
  // Prints `texts` when the filter shows them. Returns whether it did.
  bool Print(const ReportTexts& texts);
  // Writes out what is buffered, resuming writes that a signal interrupts or
  // that take part of it only. Returns 0 or the errno value of the first
  // failed write (kept: later calls return it again).
  int Flush();

 private:
  bool ipHeader_;
  bool tcpHeader_;
  FilterSettings filter_;
  std::FILE* out_;
  std::string buffer_;
  int error_ = 0;
};

}  // namespace tarvelin::cli
