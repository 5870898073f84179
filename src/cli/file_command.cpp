#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/report_printer.h"
#include "core/pcap_format.h"
#include "core/report.h"
#include "core/translation.h"
#include "platform/capture_file.h"
#include "platform/pcap_file_writer.h"
#include "platform/system_error.h"
#include "platform/text_file.h"
#include "platform/translation.h"

namespace tarvelin::cli {

namespace {

// Whether the file holds less of a datagram than its header says it has:
// the capture's snap length cut it.
bool CutShort(const std::uint8_t* datagram, int length) {
  return length < 4 || ((datagram[2] << 8) | datagram[3]) > length;
}

// -w FILE with -r: the frames of the datagrams reported, in one pcap file of
// the link type the capture file starts with.
class FrameSaver {
 public:
  explicit FrameSaver(const std::string& path) : path_(path) {}

  // Creates the file. False with Error() set when it cannot be.
  bool Create(const std::string& readPath, int linkType) {
    if (IsSameFile(path_, readPath == "-" ? "/dev/stdin" : readPath)) {
      error_ = path_ + ": is the capture file being read, and cannot be written over";
      return false;
    }
    linkType_ = linkType;
    return Check(writer_.Create(path_, linkType, static_cast<int>(kPcapMaxSnapLength)));
  }
  // Saves one frame. False with Error() set when it cannot be saved: nothing
  // more is saved then, and what was saved stays a readable file.
  bool Save(const CapturedFrame& frame) {
    if (FileLinkType(frame.linkType) != FileLinkType(linkType_)) {
      error_ = path_ + ": a frame of link type " + std::to_string(frame.linkType) +
               " follows frames of link type " + std::to_string(linkType_) +
               ", and a pcap file holds frames of one link type; the frames before it are saved";
      return false;
    }
    return Check(writer_.Write(frame));
  }
  bool Close() { return Check(writer_.Close()); }
  const std::string& Error() const { return error_; }

 private:
  bool Check(int code) {
    if (code != 0 && error_.empty()) error_ = path_ + ": " + SystemErrorDescription(code);
    return code == 0;
  }

  std::string path_;
  int linkType_ = -1;
  PcapFileWriter writer_;
  std::string error_;
};

}  // namespace

int RunFile(const Options& options) {
  CaptureFileSource source(options.readFile);
  if (const auto error = source.Open("")) {
    std::fprintf(stderr, "tarvelin-cli: %s\n", error->description.c_str());
    return 1;
  }
  std::unique_ptr<FrameSaver> saver;
  if (!options.writeFile.empty()) {
    saver = std::make_unique<FrameSaver>(options.writeFile);
    if (!saver->Create(options.readFile, source.LinkType())) {
      std::fprintf(stderr, "tarvelin-cli: %s\n", saver->Error().c_str());
      return 1;
    }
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
  bool ended = false;    // read to the end of the file (or to a read error)
  bool saveFailed = false;
  while (options.count < 0 || reports < options.count) {
    const int received = source.Receive(*buffer);
    if (received == DatagramSource::kEndOfSource) {
      ended = true;
      break;
    }
    if (received == DatagramSource::kReceiveFailed) continue;
    ++datagrams;
    const auto length = ReportedLength(received);
    if (!length) {
      cut += CutShort(buffer->data(), received);
      continue;
    }
    ++packetNumber;  // wraps like the window's 32-bit counter
    BuildReport(*buffer, *length, static_cast<std::int32_t>(packetNumber), texts);
    if (!printer.Shows(texts)) continue;
    // A frame that cannot be saved ends the reading before its report: the
    // reports printed are those of the frames saved.
    if (saver && !saver->Save(*source.LastFrame())) {
      saveFailed = true;
      break;
    }
    printer.Print(texts);
    ++reports;
  }
  const auto endFailure = ended ? source.EndFailure() : std::nullopt;
  source.Close();

  int status = 0;
  if (const int error = printer.Flush()) {
    std::fprintf(stderr, "tarvelin-cli: %s\n",
                 Substitute(Translate("tarvelin-cli", "не удаётся записать отчёты: %1"),
                            {std::strerror(error)})
                     .c_str());
    status = 1;
  }
  if (saver) {
    const bool closed = saver->Close();
    if (saveFailed || !closed) {
      std::fprintf(stderr, "tarvelin-cli: %s\n", saver->Error().c_str());
      status = 1;
    }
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
  if (endFailure) {
    std::fprintf(stderr, "tarvelin-cli: %s\n", endFailure->description.c_str());
    // A file without a datagram is no error; one that could not be read is.
    if (!source.ReadError().empty()) status = 1;
  }
  return status;
}

}  // namespace tarvelin::cli
