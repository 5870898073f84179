#include <cstdio>
#include <cstring>
#include <memory>

#include "core/report.h"
#include "cli/commands.h"
#include "cli/report_printer.h"
#include "platform/capture_file.h"

namespace tarvelin::cli {

int RunFile(const Options& options) {
  CaptureFileSource source(options.readFile);
  if (const auto error = source.Open("")) {
    std::fprintf(stderr, "tarvelin-cli: %s\n", error->description.c_str());
    return 1;
  }

  // Like a capture thread's receive buffer: a datagram shorter than the
  // headers that are read for it shows what earlier ones left behind.
  const auto buffer = std::make_unique<ReceiveBuffer>();
  ReportPrinter printer(options, stdout);
  ReportTexts texts;
  std::uint32_t packetNumber = 0;
  std::int64_t reports = 0;
  while (options.count < 0 || reports < options.count) {
    const int received = source.Receive(*buffer);
    if (received == DatagramSource::kEndOfSource) break;
    const auto length = ReportedLength(received);
    if (!length) continue;
    ++packetNumber;  // wraps like the window's 32-bit counter
    BuildReport(*buffer, *length, static_cast<std::int32_t>(packetNumber), texts);
    if (printer.Print(texts)) ++reports;
  }
  source.Close();

  int status = 0;
  if (const int error = printer.Flush()) {
    std::fprintf(stderr, "tarvelin-cli: cannot write the reports: %s\n", std::strerror(error));
    status = 1;
  }
  if (!source.ReadError().empty()) {
    std::fprintf(stderr, "tarvelin-cli: %s\n", source.ReadError().c_str());
    status = 1;
  }
  return status;
}

}  // namespace tarvelin::cli
