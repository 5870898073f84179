#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "cli/commands.h"
#include "cli/report_printer.h"
#include "core/report.h"
#include "engine/sniffer_thread.h"
#include "platform/capture_target.h"
#include "platform/helper_source.h"
#include "platform/interrupt_signal.h"
#include "platform/local_address.h"
#include "platform/system_error.h"
#include "platform/translation.h"

namespace tarvelin::cli {
namespace {

using namespace std::chrono_literals;

// How long printed reports may wait in the buffer while datagrams keep coming.
constexpr auto kFlushInterval = 100ms;

// The capture as the command sees it; touched by the main thread only, except
// `stats`, which the capture thread leaves when it closes the source.
struct LiveRun {
  explicit LiveRun(const Options& o) : options(o), printer(o, stdout) {}

  const Options& options;
  ReportPrinter printer;
  TSnifferThread* thread = nullptr;  // until it has ended
  bool ended = false;
  bool stopping = false;
  std::string errorReport;     // the set-up failure's report, if any
  int errorCode = 0;           // and its error number
  std::int64_t datagrams = 0;  // packet reports handed over
  std::int64_t printed = 0;
  int writeError = 0;

  std::string endFailure;  // why the capture ended before it was stopped, if it did

  std::mutex statsMutex;
  bool statsKnown = false;
  CaptureStats stats;

  void Stop() {
    if (stopping || !thread) return;
    stopping = true;
    thread->Interrupt();  // a waiting receive ends at once
  }

  void ShowPacket(TSnifferThread& t) {
    if (const auto& error = t.Failure()) {
      if (t.EndedByFailure()) {
        endFailure = error->description;
      } else {
        errorReport = t.texts.FPacketText;
        errorCode = error->code;
      }
      return;
    }
    ++datagrams;
    if (stopping) return;  // reported after the stop was asked for: not printed
    if (printer.Print(t.texts)) ++printed;
    if (options.count >= 0 && printed >= options.count) Stop();
  }
};

void PrintSetUpError(const LiveRun& run, const std::string& target, const std::string& helper) {
  // The error report, its prefix in the program's language, then what to do.
  std::string report = run.errorReport;
  if (report.starts_with(kErrorReportPrefix)) {
    report.replace(0, kErrorReportPrefix.size(), Translate("ErrorReport", "Ошибка: "));
  }
  std::string advice = CaptureTargetProblem(run.errorCode, target);
  if (!advice.empty()) {
    advice += '\n';
  } else if (run.errorCode == EPERM) {
    advice = Substitute(Translate("tarvelin-cli",
                                  "для захвата у %1 должно быть право cap_net_raw;\n"
                                  "дайте его один раз командой\n"
                                  "  sudo setcap cap_net_raw=ep %1\n"),
                        {helper});
  } else if (run.errorCode == EACCES) {
    advice = Substitute(Translate("tarvelin-cli",
                                  "запускать %2 могут только члены группы '%1';\n"
                                  "попросите root добавить вас (это действует со следующего "
                                  "входа в систему):\n"
                                  "  sudo usermod -aG %1 \"$USER\"\n"),
                        {TARVELIN_CAPTURE_GROUP, helper});
  }
  std::fprintf(stderr, "%s\n%s%s", report.c_str(),
               advice.empty() ? "" : "tarvelin-cli: ", advice.c_str());
}

}  // namespace

int RunLive(const Options& options) {
  // What to capture on: an address, an interface name, or the computer's own address.
  // The capture itself runs in tarvelin-capture, which holds the right to capture.
  HelperSource::Options sourceOptions;
  sourceOptions.helperPath = FindCaptureHelper();
  const std::string helper = sourceOptions.helperPath;
  sourceOptions.savePath = options.writeFile;
  if (options.bufferKiB > 0) sourceOptions.capture.bufferKiB = options.bufferKiB;
  if (options.spoolMiB >= 0) sourceOptions.spool.fileBytes = options.spoolMiB << 20;
  std::string bindAddress;
  std::string target = options.liveTarget;
  if (target.empty()) {
    bindAddress = GetLocalIP();
    if (bindAddress.empty()) {
      std::fprintf(stderr, "tarvelin-cli: %s",
                   Translate("tarvelin-cli",
                             "не удаётся найти адрес этого компьютера (его имя узла не "
                             "разрешается);\n"
                             "укажите адрес или интерфейс: -i АДРЕС или -i ИНТЕРФЕЙС\n")
                       .c_str());
      return 1;
    }
    target = bindAddress;
  } else {
    const CaptureTarget parsed = ParseCaptureTarget(target);
    bindAddress = parsed.bindAddress;
    sourceOptions.interfaceName = parsed.interfaceName;
  }

  CatchInterruptSignals();
  LiveRun run(options);
  // Told once the capture is ready: datagrams from now on are reported.
  const int bufferKiB = sourceOptions.capture.bufferKiB;
  sourceOptions.onReady = [bufferKiB](const std::string& interfaceName) {
    const std::string told = Substitute(Translate("tarvelin-cli", "захват на %1, буфер %2 КиБ\n"),
                                        {interfaceName, std::to_string(bufferKiB)});
    std::fputs(told.c_str(), stderr);
  };
  sourceOptions.onClose = [&run](const CaptureStats& stats) {
    std::lock_guard lock(run.statsMutex);
    run.stats = stats;
    run.statsKnown = true;
  };

  CaptureShared shared;
  shared.FLocalIP = bindAddress;
  MainThreadCalls calls;
  TSnifferThread::Hooks hooks;
  hooks.showPacket = [&run](TSnifferThread& t) { run.ShowPacket(t); };
  hooks.onTerminate = [&run](TSnifferThread&) {
    run.ended = true;
    run.thread = nullptr;
  };
  run.thread = TSnifferThread::CreateSuspended(
      shared, calls, std::make_unique<HelperSource>(std::move(sourceOptions)), std::move(hooks));
  run.thread->Resume();

  // Serve the capture's hand-offs until it has ended.
  auto lastFlush = std::chrono::steady_clock::now();
  while (!run.ended) {
    // Once a hand-off comes, serve the ones that follow it in a run.
    int ran = calls.WaitAndRunPending(20ms);
    if (ran > 0) ran += calls.RunFor(kFlushInterval, 2ms);
    if (InterruptSignalled()) run.Stop();
    const auto now = std::chrono::steady_clock::now();
    if (ran == 0 || now - lastFlush >= kFlushInterval) {
      if (!run.writeError) run.writeError = run.printer.Flush();
      if (run.writeError) run.Stop();
      lastFlush = now;
    }
  }
  calls.Close();
  TSnifferThread::WaitForAll();

  if (!run.writeError) run.writeError = run.printer.Flush();
  if (!run.errorReport.empty()) {
    PrintSetUpError(run, target, helper);
    return 1;
  }
  {
    std::lock_guard lock(run.statsMutex);
    std::string counts =
        Substitute(Translate("tarvelin-cli", "захвачено датаграмм: %1\nпоказано отчётов: %2\n"),
                   {std::to_string(run.datagrams), std::to_string(run.printed)});
    if (run.statsKnown) {
      counts +=
          Substitute(Translate("tarvelin-cli",
                               "принято фильтром датаграмм: %1\nотброшено ядром датаграмм: %2\n"),
                     {std::to_string(run.stats.received), std::to_string(run.stats.dropped)});
      counts += Substitute(Translate("tarvelin-cli", "отброшено очередью датаграмм: %1\n"),
                           {std::to_string(run.stats.spoolDropped)});
    }
    std::fputs(counts.c_str(), stderr);
    // The spool's file refused a write: what did not fit in memory since was dropped.
    if (!run.stats.spoolError.empty()) {
      std::fprintf(stderr, "tarvelin-cli: %s\n",
                   Substitute(Translate("tarvelin-cli",
                                        "файл очереди не принял запись (%1); кадры, "
                                        "не поместившиеся в память, отброшены"),
                              {run.stats.spoolError})
                       .c_str());
    }
  }
  if (run.writeError) {
    std::fprintf(stderr, "tarvelin-cli: %s\n",
                 Substitute(Translate("tarvelin-cli", "не удаётся записать отчёты: %1"),
                            {SystemErrorDescription(run.writeError)})
                     .c_str());
    return 1;
  }
  int status = 0;
  if (!run.endFailure.empty()) {
    std::fprintf(stderr, "tarvelin-cli: %s\n", run.endFailure.c_str());
    status = 1;
  }
  std::lock_guard lock(run.statsMutex);
  // A save that failed at its end, after the last frame had been taken.
  if (!run.stats.saveError.empty() && run.stats.saveError != run.endFailure) {
    std::fprintf(stderr, "tarvelin-cli: %s\n", run.stats.saveError.c_str());
    status = 1;
  }
  return status;
}

}  // namespace tarvelin::cli
