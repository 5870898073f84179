#include "cli/report_printer.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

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

bool ReportPrinter::Shows(const ReportTexts& texts) const {
  return DecideShow(filter_, texts.FSourceIP, texts.FDestIP) != ShowDecision::kHide;
}

bool ReportPrinter::Print(const ReportTexts& texts) {
  if (!Shows(texts)) return false;
  if (ipHeader_) buffer_.append(texts.FIPHeaderText);
  if (tcpHeader_) buffer_.append(texts.FTCPHeaderText);
  buffer_.append(texts.FPacketText);
  if (buffer_.size() >= kBufferSize) Flush();
  return true;
}

int ReportPrinter::Flush() {
  // Straight to the descriptor: a write that a signal interrupts, or that takes
  // part of the text only, goes on with the rest, which stdio would drop.
  if (error_ == 0 && std::fflush(out_) != 0) error_ = errno ? errno : EIO;
  const int fd = fileno(out_);
  std::size_t done = 0;
  while (error_ == 0 && done < buffer_.size()) {
    const ssize_t written = write(fd, buffer_.data() + done, buffer_.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};  // an output left non-blocking by whoever shares it
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) error_ = errno;
    } else {
      error_ = written < 0 ? errno : EIO;
    }
  }
  buffer_.clear();
  return error_;
}

}  // namespace tarvelin::cli
