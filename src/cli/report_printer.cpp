#include "cli/report_printer.h"

#include <cerrno>

namespace tarvelin::cli {

namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

ReportPrinter::ReportPrinter(const Options& options, std::FILE* out)
    : ipHeader_(options.ipHeader),
      tcpHeader_(options.tcpHeader),
      filter_(options.filter),
      out_(out) {
  buffer_.reserve(kBufferSize + (1 << 19));
}

ReportPrinter::~ReportPrinter() { Flush(); }

bool ReportPrinter::Print(const ReportTexts& texts) {
  if (DecideShow(filter_, texts.FSourceIP, texts.FDestIP) == ShowDecision::kHide) return false;
  if (ipHeader_) buffer_.append(texts.FIPHeaderText);
  if (tcpHeader_) buffer_.append(texts.FTCPHeaderText);
  buffer_.append(texts.FPacketText);
  if (buffer_.size() >= kBufferSize) Flush();
  return true;
}

int ReportPrinter::Flush() {
  if (!buffer_.empty() && error_ == 0) {
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) {
      error_ = errno ? errno : EIO;
    }
  }
  buffer_.clear();
  if (error_ == 0 && std::fflush(out_) != 0) error_ = errno ? errno : EIO;
  return error_;
}

}  // namespace tarvelin::cli
