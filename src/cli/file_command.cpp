#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/report_printer.h"
#include "core/report.h"
#include "core/translation.h"
#include "platform/capture_file.h"
#include "platform/translation.h"

namespace tarvelin::cli {

namespace {

// Whether the file holds less of a datagram than its header says it has:
// the capture's snap length cut it.
bool CutShort(const std::uint8_t* datagram, int length) {
  return length < 4 || ((datagram[2] << 8) | datagram[3]) > length;
}

}  // namespace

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
  std::int64_t datagrams = 0;
  std::int64_t cut = 0;  // no report: cut below what a report needs
  while (options.count < 0 || reports < options.count) {
    const int received = source.Receive(*buffer);
    if (received == DatagramSource::kEndOfSource) break;
    if (received == DatagramSource::kReceiveFailed) continue;
    ++datagrams;
    const auto length = ReportedLength(received);
    if (!length) {
      cut += CutShort(buffer->data(), received);
      continue;
    }
    ++packetNumber;  // wraps like the window's 32-bit counter
    BuildReport(*buffer, *length, static_cast<std::int32_t>(packetNumber), texts);
    if (printer.Print(texts)) ++reports;
  }
  source.Close();

  int status = 0;
  if (const int error = printer.Flush()) {
    std::fprintf(stderr, "tarvelin-cli: %s\n",
                 Substitute(Translate("tarvelin-cli", "не удаётся записать отчёты: %1"),
                            {std::strerror(error)})
                     .c_str());
    status = 1;
  }
  // The file was read as far as it goes; what it lacks is told, not an error.
  if (cut > 0) {
    const std::string told = Substitute(
        Translate("tarvelin-cli",
                  "%1: у %2 из %3 датаграмм нет отчёта: в файле меньше 21 байта каждой из них "
                  "(их обрезала длина захвата)"),
        {options.readFile, std::to_string(cut), std::to_string(datagrams)});
    std::fprintf(stderr, "tarvelin-cli: %s\n", told.c_str());
  }
  if (!source.ReadError().empty()) {
    std::fprintf(stderr, "tarvelin-cli: %s\n", source.ReadError().c_str());
    status = 1;
  }
  return status;
}

}  // namespace tarvelin::cli
