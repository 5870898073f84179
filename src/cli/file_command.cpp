// SPDX-License-Identifier: GPL-2.0-or-later

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "capture/capture_file.h"
#include "capture/capture_filter.h"
#include "capture/pcap_file_writer.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/report_printer.h"
#include "cli/stats_tables.h"
#include "core/pcap_format.h"
#include "core/report.h"
#include "core/translation.h"
#include "engine/report_loop.h"
#include "engine/traffic_counter.h"
#include "platform/interrupt_signal.h"
#include "platform/output_file.h"
#include "platform/system_error.h"
#include "platform/translation.h"

namespace tarvelin::cli {

namespace {

// Whether the file holds less of a datagram than its header says it has:
// the capture's snap length cut it.
bool CutShort(const std::uint8_t* datagram, int length) {
  return length < 4 || ((datagram[2] << 8) | datagram[3]) > length;
}

// -w FILE with -r: the frames of the datagrams reported, in one pcap file of
// the link type the capture file starts with, or in a pcapng file of every
// link type they come in.
class FrameSaver {
 public:
  FrameSaver(const std::string& path, bool unbuffered) : path_(path), unbuffered_(unbuffered) {}

  // Creates the file. False with Error() set when it cannot be.
  bool Create(const std::string& readPath, int linkType) {
    if (path_ != kStandardOutputPath &&
        IsSameFile(path_, readPath == "-" ? "/dev/stdin" : readPath)) {
      error_ = Substitute(
          Translate("tarvelin-cli", "%1: это читаемый файл захвата, его нельзя перезаписать"),
          {path_});
      return false;
    }
    linkType_ = linkType;
    return Check(writer_.Create(path_, linkType, static_cast<int>(kPcapMaxSnapLength)));
  }
  // Saves one frame. False with Error() set when it cannot be saved: nothing
  // more is saved then, and what was saved stays a readable file.
  bool Save(const CapturedFrame& frame) {
    // A pcapng file describes each link type as it comes; a pcap file has one.
    if (writer_.Format() == CaptureFileFormat::kPcap &&
        FileLinkType(frame.linkType) != FileLinkType(linkType_)) {
      error_ = Substitute(Translate("tarvelin-cli",
                                    "%1: кадр с типом канального уровня %2 идёт после кадров "
                                    "с типом %3, а файл pcap хранит кадры одного типа; кадры "
                                    "до него сохранены"),
                          {path_, std::to_string(frame.linkType), std::to_string(linkType_)});
      return false;
    }
    if (!Check(writer_.Write(frame))) return false;
    return !unbuffered_ || Check(writer_.Flush());
  }
  bool Close() { return Check(writer_.Close()); }
  const std::string& Error() const { return error_; }

 private:
  bool Check(int code) {
    if (code != 0 && error_.empty()) error_ = path_ + ": " + SystemErrorDescription(code);
    return code == 0;
  }

  std::string path_;
  bool unbuffered_;  // -U: each frame written out at once
  int linkType_ = -1;
  PcapFileWriter writer_;
  std::string error_;
};

// The reading of a capture file, as the report loop's hand-off: prints the
// reports that the filter shows (and saves their frames with -w) until -c's
// count, Ctrl-C or a failure ends it; with --stats=SECONDS, the tables of
// `counter` every so many seconds between the reports.
class FileReading : public ReportHandOff {
 public:
  FileReading(const Options& options, const DatagramSource& source, CaptureFilter* filter,
              FrameSaver* saver, const TrafficCounter* counter)
      : options_(options),
        source_(source),
        filter_(filter),
        saver_(saver),
        counter_(counter),
        printer_(options, stdout),
        nextStats_(std::chrono::steady_clock::now() + std::chrono::seconds(options.statsSeconds)) {}

  bool GoOn() override {
    if (saveFailed_ || printer_.Error() != 0 || statsError_ != 0) return false;
    if (counter_ != nullptr && options_.statsSeconds > 0 &&
        std::chrono::steady_clock::now() >= nextStats_) {
      nextStats_ = std::chrono::steady_clock::now() + std::chrono::seconds(options_.statsSeconds);
      if (printer_.Flush() != 0) return false;
      statsError_ = WriteStatsTables(options_, counter_->Snapshot());
      if (statsError_ != 0) return false;
    }
    if (options_.count >= 0 && reports_ >= options_.count) return false;
    // Asked also when the file has ended: a read that Ctrl-C broke off (a file
    // on a pipe) is no read error.
    if (InterruptSignalled()) {
      interrupted_ = true;
      return false;
    }
    if (TakeCountsRequest()) std::fputs(Counts().c_str(), stderr);
    return true;
  }
  // A filter that cannot be compiled for a link type met on the way ends the reading.
  bool UseReceived() override { return !(filter_ && filter_->Failure()); }
  void Unreported(const ReceiveBuffer& buffer, int length) override {
    ++datagrams_;
    cut_ += CutShort(buffer.data(), length);
  }
  void Report(const ReportTexts& texts, const CapturedFrame* frame, std::uint16_t) override {
    ++datagrams_;
    if (!printer_.Shows(texts, frame)) return;
    // A frame that cannot be saved ends the reading before its report: the
    // reports printed are those of the frames saved. A capture file's source
    // gives the frame of every datagram.
    if (saver_ && frame != nullptr && !saver_->Save(*frame)) {
      saveFailed_ = true;
      return;
    }
    printer_.Print(texts, frame);
    ++reports_;
  }

  // The counts so far, as the summary tells them.
  std::string Counts() const {
    return Substitute(Translate("tarvelin-cli", "прочитано датаграмм: %1\nпоказано отчётов: %2\n"),
                      {std::to_string(datagrams_), std::to_string(reports_)}) +
           UnwrittenLine(printer_.Unwritten()) +
           PassedOverLines(source_.PassedOverFrames(), options_.families);
  }

  ReportPrinter& Printer() { return printer_; }
  std::int64_t Reports() const { return reports_; }
  std::int64_t Datagrams() const { return datagrams_; }
  std::int64_t Cut() const { return cut_; }
  bool Interrupted() const { return interrupted_; }
  bool SaveFailed() const { return saveFailed_; }
  // 0, or the errno value of a write of the tables that failed.
  int StatsError() const { return statsError_; }

 private:
  const Options& options_;
  const DatagramSource& source_;
  CaptureFilter* filter_;          // nullptr: none
  FrameSaver* saver_;              // nullptr: no -w
  const TrafficCounter* counter_;  // nullptr: no --stats
  ReportPrinter printer_;
  std::chrono::steady_clock::time_point nextStats_;
  int statsError_ = 0;
  std::int64_t reports_ = 0;
  std::int64_t datagrams_ = 0;
  std::int64_t cut_ = 0;      // no report: cut below what a report needs
  bool interrupted_ = false;  // Ctrl-C
  bool saveFailed_ = false;
};

// Why --pid and --pname cannot read `path`: its first frame names no program.
std::string NamesNoProgramsProblem(const std::string& path) {
  // Standard input on a pipe cannot be read again for the frames' comments.
  if (path == "-" && lseek(STDIN_FILENO, 0, SEEK_CUR) < 0) {
    return Translate("tarvelin-cli",
                     "-: программы кадров читаются из комментариев файла pcapng, а не из канала; "
                     "--pid и --pname нужны они (-r ФАЙЛ или -r - < ФАЙЛ)");
  }
  return Substitute(Translate("tarvelin-cli",
                              "%1: файл не называет программ (он записан без --process); "
                              "--pid и --pname нужны они"),
                    {path});
}

}  // namespace

std::string FilterExpressionProblem(const std::string& expression, const std::string& why) {
  return Substitute(Translate("tarvelin-cli", "выражение фильтра '%1': %2"), {expression, why});
}

std::string PassedOverLines(const PassedOver& passed, IpFamilies families) {
  std::string lines;
  if (passed.notIp > 0) {
    lines += Substitute(Translate("tarvelin-cli", "кадров без датаграммы IPv4 или IPv6: %1\n"),
                        {std::to_string(passed.notIp)});
  }
  if (passed.otherVersion > 0) {
    lines += Substitute(families == IpFamilies::kIpv4Only
                            ? Translate("tarvelin-cli", "пропущено датаграмм IPv6 (-4): %1\n")
                            : Translate("tarvelin-cli", "пропущено датаграмм IPv4 (-6): %1\n"),
                        {std::to_string(passed.otherVersion)});
  }
  return lines;
}

std::string UnwrittenLine(std::int64_t unwritten) {
  if (unwritten == 0) return std::string();
  return Substitute(Translate("tarvelin-cli", "не записано отчётов: %1\n"),
                    {std::to_string(unwritten)});
}

int RunFile(const Options& options) {
  CaptureFileSource source(options.readFile);
  source.SetFamilies(options.families);
  // --pid and --pname take the programs from the file, which must name them.
  source.ReadProcesses(options.processes || options.programs.Active());
  source.RequirePrograms(options.programs.Active());
  if (const auto error = source.Open("")) {
    // Ctrl-C while it waited for a writer or for the file's first bytes: nothing was read.
    if (InterruptSignalled()) {
      std::fputs(
          Substitute(Translate("tarvelin-cli", "прочитано датаграмм: %1\nпоказано отчётов: %2\n"),
                     {"0", "0"})
              .c_str(),
          stderr);
      return 0;
    }
    Tell(error->description);
    return 1;
  }
  // The capture filter, compiled for the file's link type (and for each other
  // that a pcapng file's interfaces bring).
  std::unique_ptr<CaptureFilter> filter;
  if (!options.expression.empty()) {
    filter = std::make_unique<CaptureFilter>(options.expression);
    if (const auto why = filter->Prepare(source.LinkType())) {
      Tell(FilterExpressionProblem(options.expression, *why));
      return 2;
    }
    source.SetFrameFilter([&filter](const CapturedFrame& frame) { return filter->Matches(frame); });
  }
  std::unique_ptr<FrameSaver> saver;
  if (!options.writeFile.empty()) {
    saver = std::make_unique<FrameSaver>(options.writeFile, options.unbuffered);
    if (!saver->Create(options.readFile, source.LinkType())) {
      Tell(saver->Error());
      return 1;
    }
  }

  TrafficCounter counter;
  const bool stats = options.statsSeconds >= 0;
  FileReading reading(options, source, filter.get(), saver.get(), stats ? &counter : nullptr);
  ReportLoop loop;  // numbers the file's datagrams from 1
  loop.ShowProcesses(options.processes);
  if (stats) loop.CountTraffic(&counter);
  ReportTexts texts;
  // Read to the end of the file (or to a read error), unless the reading was
  // ended first: what it lacks is then told.
  const auto endFailure = loop.Run(source, texts, reading).failure;
  source.Close();

  if (source.NamesNoPrograms()) {
    // Refused at its first frame, before any report.
    if (saver && !saver->Close()) Tell(saver->Error());
    Tell(NamesNoProgramsProblem(options.readFile));
    return 2;
  }

  int status = 0;
  int writeError = reading.Printer().Flush();
  // The tables after the reports, of every datagram read.
  if (stats && writeError == 0) {
    writeError = reading.StatsError();
    if (writeError == 0) writeError = WriteStatsTables(options, counter.Snapshot());
  }
  const bool readerGone = writeError == EPIPE;
  if (writeError != 0 && !readerGone) {
    Tell(Substitute(Translate("tarvelin-cli", "не удаётся записать отчёты: %1"),
                    {SystemErrorDescription(writeError)}));
    status = 1;
  }
  if (saver) {
    const bool closed = saver->Close();
    if (reading.SaveFailed() || !closed) {
      Tell(saver->Error());
      status = 1;
    }
  }
  if (filter) {
    if (const auto why = filter->Failure()) {
      Tell(FilterExpressionProblem(options.expression, *why));
      status = 2;
    }
  }
  // The file was read as far as it goes; what it lacks is told, not an error.
  if (reading.Cut() > 0 && !readerGone) {
    Tell(Substitute(
        Translate("tarvelin-cli",
                  "%1: у %2 из %3 датаграмм нет отчёта: в файле меньше 21 байта каждой из них "
                  "(их обрезала длина захвата)"),
        {options.readFile, std::to_string(reading.Cut()), std::to_string(reading.Datagrams())}));
  }
  if (endFailure) {
    Tell(endFailure->description);
    // A file without a datagram is no error; one that could not be read is.
    if (!source.ReadError().empty()) status = 1;
  }
  if (reading.Interrupted()) std::fputs(reading.Counts().c_str(), stderr);
  if (readerGone && status == 0) return kReaderGone;
  return status;
}

}  // namespace tarvelin::cli
