// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "core/captured_frame.h"
#include "core/report.h"

namespace tarvelin::cli {

// Prints the reports of decoded datagrams to one output stream: for each
// datagram the filter shows, its capture time (-t), the IP header text
// (--ip-header), the TCP header text (--tcp-header), then the packet report,
// byte for byte as the window builds them but for the line ends (LF, or CR LF
// as the window holds them with --crlf) and for the dump's character column,
// which shows bytes 25 to 31 and 127 as '.' like every other control
// character (HideDumpControls). Output is buffered and written in whole
// reports; call Flush() where a reader must see it. Not thread-safe.
class ReportPrinter {
 public:
  ReportPrinter(const Options& options, std::FILE* out);
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;
  ~ReportPrinter();  // flushes

  // Whether the filter shows `texts`.
  bool Shows(const ReportTexts& texts) const;
  // Prints `texts` when the filter shows them, after the capture time of
  // `frame` with -t. Returns whether it did. Once a write has failed,
  // nothing more is printed.
  bool Print(const ReportTexts& texts, const CapturedFrame* frame);
  // Writes out what is buffered. Returns 0 or the errno value of the first
  // failed write (kept: later calls return it again).
  int Flush();
  int Error() const { return error_; }

 private:
  void Append(std::string_view text);

  bool ipHeader_;
  bool tcpHeader_;
  bool timestamps_;
  bool crlf_;
  bool silent_;  // -w -: standard output holds the capture, not the reports
  FilterSettings filter_;
  std::FILE* out_;
  std::string buffer_;
  int error_ = 0;
};

}  // namespace tarvelin::cli
