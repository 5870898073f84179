// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "core/captured_frame.h"
#include "core/process_filter.h"
#include "core/report.h"

namespace tarvelin::cli {

// Prints the reports of decoded datagrams to one output stream: for each
// datagram the filters show (the address filter, and the program filter of
// --pid and --pname by the program its frame names), its capture time (-t), the IP header text
// (--ip-header), the TCP header text (--tcp-header), then the packet report,
// byte for byte as the window builds them but for the line ends (LF, or CR LF
// as the window holds them with --crlf) and for the dump's character column,
// which shows bytes 25 to 31 and 127 as '.' like every other control
// character (HideDumpControls). Output is buffered and written in whole
// reports (each as it is printed with -U); call Flush() where a reader must
// see it. Once Ctrl-C has ended a write that the reader did not take
// (WriteAll), nothing more is written: the reports left are counted in
// Unwritten(). Not thread-safe.
class ReportPrinter {
 public:
  ReportPrinter(const Options& options, std::FILE* out);
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;
  ~ReportPrinter();  // flushes

  // Whether the filters show `texts`, the report of the datagram of `frame`
  // (nullptr: none known, which no program filter shows).
  bool Shows(const ReportTexts& texts, const CapturedFrame* frame) const;
  // Prints `texts` when the filters show them, after the capture time of
  // `frame` with -t. Returns whether it did. Once a write has failed,
  // nothing more is printed.
  bool Print(const ReportTexts& texts, const CapturedFrame* frame);
  // Writes out what is buffered. Returns 0 or the errno value of the first
  // failed write (kept: later calls return it again).
  int Flush();
  int Error() const { return error_; }
  // Reports printed but not written whole, Ctrl-C having ended their writing.
  std::int64_t Unwritten() const { return unwritten_; }

 private:
  void Append(std::string_view text);

  bool ipHeader_;
  bool tcpHeader_;
  bool timestamps_;
  bool crlf_;
  bool silent_;      // -w -: standard output holds the capture, not the reports
  bool unbuffered_;  // -U: each report written as it is printed
  FilterSettings filter_;
  ProcessFilter programs_;
  std::FILE* out_;
  std::string buffer_;
  std::vector<std::size_t> reportEnds_;  // where each report in buffer_ ends
  int error_ = 0;
  bool interrupted_ = false;  // Ctrl-C ended a write
  std::int64_t unwritten_ = 0;
};

}  // namespace tarvelin::cli
