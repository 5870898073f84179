// SPDX-License-Identifier: GPL-2.0-or-later

#include "cli/report_printer.h"

#include <algorithm>
#include <cerrno>

#include "capture/pcap_file_writer.h"
#include "cli/output.h"
#include "platform/local_time.h"

namespace tarvelin::cli {

namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

ReportPrinter::ReportPrinter(const Options& options, std::FILE* out)
    : ipHeader_(options.ipHeader),
      tcpHeader_(options.tcpHeader),
      timestamps_(options.timestamps),
      crlf_(options.crlf),
      silent_(options.writeFile == kStandardOutputPath),
      unbuffered_(options.unbuffered),
      filter_(options.filter),
      programs_(options.programs),
      out_(out) {
  buffer_.reserve(kBufferSize + (1 << 19));
}

ReportPrinter::~ReportPrinter() { Flush(); }

bool ReportPrinter::Shows(const ReportTexts& texts, const CapturedFrame* frame) const {
  if (programs_.Active() && !programs_.Matches(frame != nullptr ? frame->process : "")) {
    return false;
  }
  return DecideShow(filter_, texts.FSourceIP, texts.FDestIP) != ShowDecision::kHide;
}

void ReportPrinter::Append(std::string_view text) {
  if (crlf_) {
    buffer_.append(text);
    return;
  }
  // The texts end every line with CR LF, and hold no other CR or LF.
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    buffer_.append(text.data() + start, end - start);
    buffer_ += '\n';
  }
  buffer_.append(text.substr(start));
}

bool ReportPrinter::Print(const ReportTexts& texts, const CapturedFrame* frame) {
  if (!Shows(texts, frame)) return false;
  if (error_ != 0 || silent_) return true;
  if (interrupted_) {
    ++unwritten_;
    return true;
  }
  if (timestamps_ && frame != nullptr) {
    buffer_ += FormatCaptureTime(frame->seconds, frame->microseconds);
    buffer_ += crlf_ ? "\r\n" : "\n";
  }
  if (ipHeader_) Append(texts.FIPHeaderText);
  if (tcpHeader_) Append(texts.FTCPHeaderText);
  // The dump's character column shows no control character to a terminal.
  const std::string_view packet = texts.FPacketText;
  const std::size_t dump = DumpStart(packet);
  if (dump == std::string_view::npos) {
    Append(packet);
  } else {
    Append(packet.substr(0, dump));
    const std::size_t mark = buffer_.size();
    Append(packet.substr(dump));
    HideDumpControls(buffer_.data() + mark, buffer_.size() - mark);
  }
  reportEnds_.push_back(buffer_.size());
  if (unbuffered_ || buffer_.size() >= kBufferSize) Flush();
  return true;
}

int ReportPrinter::Flush() {
  // Straight to the descriptor, past stdio, whose buffer holds nothing of ours.
  if (error_ == 0 && std::fflush(out_) != 0) error_ = errno ? errno : EIO;
  if (error_ == 0 && !interrupted_ && !buffer_.empty()) {
    std::size_t written = 0;
    const int error = WriteAll(fileno(out_), buffer_, &written);
    if (error == EINTR) {
      // Ctrl-C, and the reader took no more: the reports not written whole are counted.
      interrupted_ = true;
      unwritten_ += std::count_if(reportEnds_.begin(), reportEnds_.end(),
                                  [written](std::size_t end) { return end > written; });
    } else {
      error_ = error;
    }
  }
  buffer_.clear();
  reportEnds_.clear();
  return error_;
}

}  // namespace tarvelin::cli
